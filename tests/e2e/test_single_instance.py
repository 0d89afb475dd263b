"""One shell per user and display: a second start brings the running shell forward and exits; what a killed
shell leaves behind does not block the next start; a start that finds a shell on its way out becomes the one
running shell once the old one has gone, as an updated executable does."""
import os
import signal
import subprocess
import unittest
from pathlib import Path

import harness as h
from harness import SESSION


def visible_desktop_windows():
    out = h.run(["xdotool", "search", "--onlyvisible", "--name", h.DESKTOP_TITLE], check=False).stdout
    return out.split()


def holds_a_socket(pid):
    try:
        return any(os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith("socket:")
                   for fd in os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


class SingleInstance(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Every start finds this backend answering, so no shell here launches or stops one.
        cls.own_backend = h.start_test_backend(SESSION)
        cls.addClassCleanup(h.stop_process, SESSION, cls.own_backend)
        cls.backend = h.Backend()

    def start_app(self):
        self.backend.mark()
        app = h.App(SESSION, h.executable())
        self.addCleanup(lambda: app.proc.poll() is None and app.kill())
        self.backend.wait_report("desktop", "loaded", 60)
        return app

    def start_again(self):
        proc = SESSION.spawn([str(h.executable())], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and h.stop_process(SESSION, proc))
        return proc

    def test_a_second_start_brings_the_running_shell_forward(self):
        app = self.start_app()
        items = len(SESSION.items)
        self.backend.run_js("desktop", "QiranoHostBridge.closeWindow()")
        app.wait_unmapped(app.desktop, what="the desktop window hidden")

        second = self.start_again()
        self.assertEqual(second.wait(3), 0, "the second start exits at once")
        h.wait_until(lambda: h.mapped(app.desktop) and h.active_window() == app.desktop, 10,
                     "the running shell's desktop window shown and focused")
        self.assertEqual(len(SESSION.items), items, "still one tray item")
        self.assertEqual(visible_desktop_windows(), [str(app.desktop)], "still one desktop window")
        # The running shell still holds the hot key: it hides the desktop and brings up the island.
        h.xdotool("key", "alt+shift+m")
        app.wait_unmapped(app.desktop, what="the hot key to hide the desktop window")
        h.wait_until(lambda: h.mapped(app.island), 10, "the island shown")
        self.assertEqual(app.quit(), 0)

    def test_a_killed_shell_does_not_block_the_next_start(self):
        app = self.start_app()
        os.kill(app.pid, signal.SIGKILL)
        app.wait_exit()
        mine = "instance-%s." % os.environ["DISPLAY"].replace(":", "%3A")
        left = sorted(p.suffix for p in (Path(os.environ["XDG_RUNTIME_DIR"]) / "qirano-ai-os").iterdir()
                      if p.name.startswith(mine))
        self.assertEqual(left, [".lock", ".socket"], "the killed shell left its lock file and socket behind")

        again = h.App(SESSION, h.executable())  # a full start: windows and tray
        self.assertEqual(again.quit(), 0)

    def test_a_start_during_the_old_shells_exit_becomes_the_running_shell(self):
        old = self.start_app()
        items = len(SESSION.items)
        # Frozen, the old shell cannot answer; it is asked to end while the new start waits for it.
        os.kill(old.pid, signal.SIGSTOP)
        new = self.start_again()
        h.wait_until(lambda: holds_a_socket(new.pid), 10, "the new start to send its request")
        os.kill(old.pid, signal.SIGTERM)
        os.kill(old.pid, signal.SIGCONT)
        self.assertEqual(old.wait_exit(20), 0)

        h.wait_until(lambda: h.find_window(new.pid, h.DESKTOP_TITLE), 60, "the new shell's desktop window")
        tray = SESSION.wait_tray_item(items + 1, 30)
        entries = dict((label, cid) for cid, label in h.menu_items(tray))
        h.click_menu_item(tray, entries[h.TRAY_LABELS[3]])
        self.assertEqual(new.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
