"""A pending file that is a link, or a cut-short copy, is refused: nothing moves, the link's target keeps its
permissions, and the shell that was asked keeps running."""
import shutil

import harness as h
from harness import SESSION


class UpdateRefused(h.ShellTestCase):
    @classmethod
    def set_up_class(cls):
        cls.app_dir = SESSION.tmp / "refused update"
        cls.app_dir.mkdir()
        cls.exe = cls.app_dir / "qirano-ai-os"
        shutil.copy2(h.executable(), cls.exe)

    @classmethod
    def launch(cls):
        return h.App(SESSION, cls.exe)

    def ask_for_update(self):
        """Asks for the update, then for the island to toggle: once the island has changed, the loop has handled
        the update request before it."""
        was_mapped = bool(h.mapped(self.app.island))
        self.backend.send_js("desktop", "QiranoHostBridge.applyBinaryUpdate(); QiranoHostBridge.toggleIsland()")
        h.wait_until(lambda: bool(h.mapped(self.app.island)) != was_mapped, 20, "the island to toggle")

    def assert_nothing_moved(self, exe_bytes):
        self.assertIsNone(self.app.proc.poll(), "the shell keeps running")
        self.assertFalse(self.exe.is_symlink())
        self.assertEqual(self.exe.read_bytes(), exe_bytes)
        self.assertFalse(self.exe.with_name(self.exe.name + ".old").exists())

    def test_a_link_and_a_cut_short_copy_are_refused(self):
        exe_bytes = self.exe.read_bytes()
        pending = self.exe.with_name(self.exe.name + ".pending")

        # A link to a good executable: not followed, so its target is neither installed nor made executable.
        target = SESSION.tmp / "refused update target"
        shutil.copyfile(h.update_stand_in(), target)
        target.chmod(0o600)
        pending.symlink_to(target)
        self.ask_for_update()
        self.assert_nothing_moved(exe_bytes)
        self.assertTrue(pending.is_symlink())
        self.assertEqual(target.stat().st_mode & 0o777, 0o600)
        pending.unlink()

        # The first 100 bytes of the shell itself.
        pending.write_bytes(exe_bytes[:100])
        pending.chmod(0o600)
        self.ask_for_update()
        self.assert_nothing_moved(exe_bytes)
        self.assertEqual(pending.read_bytes(), exe_bytes[:100])

        # And the shell still answers its page.
        self.backend.mark()
        self.backend.send_js("desktop", "location.reload()")
        self.backend.wait_report("desktop", "loaded", 30)
