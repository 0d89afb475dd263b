"""The shell launches the backend itself from a directory with a blank in its name, stops it with its children
on update and on quit, and an update replaces the executable and starts the new one after the old has gone."""
import os
import shutil
import signal

import harness as h
from harness import SESSION


class BackendLifecycleAndUpdate(h.ShellTestCase):
    start_backend = False  # the shell launches it
    wait_for_pages = False

    @classmethod
    def set_up_class(cls):
        root = SESSION.tmp / "lifecycle"
        cls.backend_dir, cls.app_dir = root / "back end", root / "app dir"
        cls.backend_dir.mkdir(parents=True)
        (cls.backend_dir / "dashboard_server.py").write_text(
            "import runpy, sys\nsys.argv.append('--spawn-child')\n"
            "runpy.run_path(%r, run_name='__main__')\n" % str(h.HELPERS / "test_backend.py"))
        cls.app_dir.mkdir()
        cls.exe = cls.app_dir / "qirano-ai-os"
        shutil.copy2(h.executable(), cls.exe)
        # The new version (a real executable) notes whether the old shell, whose id the test writes to
        # `old_pid_file`, was still there when it started, then becomes the shell.
        cls.old_pid_file = root / "old-pid"
        cls.env = {"QIRANO_BACKEND_DIR": str(cls.backend_dir), "QIRANO_STAND_IN_WATCH": "@%s" % cls.old_pid_file,
                   "QIRANO_STAND_IN_THEN": str(h.executable())}

    @classmethod
    def launch(cls):
        return h.App(SESSION, cls.exe, env=cls.env)

    @classmethod
    def clean_up(cls):
        # Whatever still runs from this class's own directories (a backend a failed step never got to record).
        dirs = [d for d in (getattr(cls, "backend_dir", None), getattr(cls, "app_dir", None)) if d]
        for pid in h.all_pids():
            if any(str(d).encode() in part for d in dirs for part in h.cmdline(pid)) and h.pid_alive(pid):
                os.kill(pid, signal.SIGKILL)

    def backend_of(self, shell_pid):
        """The backend's process id and its child's, after checking that the given shell started it."""
        self.backend.wait_report("desktop", "loaded", 30)
        state = self.backend.state()
        self.stray_pids += [state["pid"], state["child"]]
        self.assertIn(state["pid"], h.children_of(shell_pid), "the shell itself launched the backend")
        self.assertEqual(state["cwd"], str(self.backend_dir), "it runs in the backend directory")
        self.assertTrue(h.pid_alive(state["child"]))
        return state["pid"], state["child"]

    def test_01_backend_launched_then_update_applied(self):
        old = self.app
        backend_pids = self.backend_of(old.pid)

        self.old_pid_file.write_text(str(old.pid))
        marker = self.exe.with_name(self.exe.name + ".ran")
        pending = self.exe.with_name(self.exe.name + ".pending")
        shutil.copyfile(h.update_stand_in(), pending)
        pending.chmod(0o600)  # it takes the executable's bits
        new_bytes = pending.read_bytes()

        items_before = len(SESSION.items)
        self.backend.mark()
        self.backend.send_js("desktop", "QiranoHostBridge.applyBinaryUpdate()")  # the backend stops at once
        self.assertEqual(old.wait_exit(20), 0)
        for pid in backend_pids:
            h.wait_until(lambda: not h.pid_alive(pid), 10, "the backend and its child to stop on update")
        h.wait_until(lambda: marker.exists() and marker.read_text().endswith("\n"), 20, "the new version to start")
        new_pid, old_state = marker.read_text().split()
        new_pid = int(new_pid)
        self.stray_pids.append(new_pid)
        self.assertIn(old_state, ("gone", "Z"), "the new version starts only after the old one has exited")
        self.assertFalse(pending.exists())
        self.assertEqual(self.exe.read_bytes(), new_bytes, "the pending file took the executable's place")
        self.assertEqual(self.exe.stat().st_mode & 0o777, 0o755)

        # The new shell comes up and launches the backend again; quitting it stops the backend and its child.
        self.backend.seen = 0
        h.wait_until(h.backend_answers, 30, "the new shell to launch the backend")
        new_backend = self.backend_of(new_pid)
        tray = SESSION.wait_tray_item(items_before + 1, 15)
        h.wait_until(lambda: h.find_window(new_pid, h.DESKTOP_TITLE), 30, "the new shell's desktop window")
        entries = dict((label, cid) for cid, label in h.menu_items(tray))
        h.click_menu_item(tray, entries[h.TRAY_LABELS[3]])
        h.wait_until(lambda: not h.pid_alive(new_pid), 20, "the new shell to quit")
        for pid in new_backend:
            h.wait_until(lambda: not h.pid_alive(pid), 10, "quit to stop the backend and its child")
        self.assertFalse(h.backend_answers())
