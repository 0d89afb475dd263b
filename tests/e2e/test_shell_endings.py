"""However the shell ends (a termination signal, a lost display, SIGKILL, a crash), the backend it started ends
with it, the backend's child and grandchild included, within 2 s; a backend it found already running is left
alone. Every way of ending runs in one loop per case, sharing the session's display and bus."""
import os
import signal
import subprocess
import unittest
from pathlib import Path

import harness as h
from harness import SESSION

# The backend starts a child that starts a grandchild; all three stay in the group the shell gave the backend.
DASHBOARD = (
    "import runpy, subprocess, sys\n"
    "subprocess.Popen([sys.executable, '-c', 'import subprocess, sys, time\\n'\n"
    "                  'subprocess.Popen([sys.executable, \"-c\", \"import time; time.sleep(3600)\"])\\n'\n"
    "                  'time.sleep(3600)'])\n"
    "runpy.run_path(%r, run_name='__main__')\n")

ORDERLY = ("SIGTERM", "SIGINT", "SIGHUP")
ENDINGS = ORDERLY + ("display lost", "SIGKILL", "SIGSEGV")


def comm(pid):
    try:
        return Path("/proc/%d/comm" % pid).read_text().strip()
    except OSError:
        return ""


def all_gone(pids):
    return not any(h.pid_alive(pid) for pid in pids)


class ShellEndings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = SESSION.tmp / "endings"
        backend_dir = cls.root / "backend"
        backend_dir.mkdir(parents=True)
        (backend_dir / "dashboard_server.py").write_text(DASHBOARD % str(h.HELPERS / "test_backend.py"))
        cls.env = {"QIRANO_BACKEND_DIR": str(backend_dir)}
        cls.backend = h.Backend()

    def setUp(self):
        self.leftovers = []
        self.addCleanup(self.kill_leftovers)

    def kill_leftovers(self):
        for pid in self.leftovers:
            if h.pid_alive(pid):
                os.kill(pid, signal.SIGKILL)

    def private_display(self):
        """An X server only this shell uses, so it can be taken away without harm to the rest of the suite."""
        read_fd, write_fd = os.pipe()
        xvfb = SESSION.spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                              "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        self.assertTrue(number, "Xvfb did not start")
        return xvfb, ":" + number

    def start_shell(self, display=None):
        """The shell, once its desktop page has loaded: by then its loop runs and handles signals."""
        env = dict(os.environ, **self.env)
        if display:
            env["DISPLAY"] = display
        # No core file for the crash.
        shell = SESSION.spawn(["/bin/sh", "-c", 'ulimit -c 0; exec "$0"', str(h.executable())], env=env,
                              cwd=str(self.root), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.leftovers.append(shell.pid)
        h.wait_until(h.backend_answers, 30, "a backend to answer")
        self.backend.wait_report("desktop", "loaded", 60)
        return shell

    def end_shell(self, shell, how, xvfb):
        if how == "display lost":
            xvfb.kill()
        else:
            os.kill(shell.pid, getattr(signal, how))
        code = shell.wait(20)
        SESSION.procs.remove(shell)
        return code

    def launched_tree(self, shell):
        """The backend the shell launched, with its descendants, once the grandchild is there."""
        backend_pid = self.backend.state()["pid"]
        self.assertIn(backend_pid, h.children_of(shell.pid), "the shell launched the backend")

        def tree():
            below = h.descendants_of(backend_pid)
            grandchild = any(pid not in h.children_of(backend_pid) for pid in below)
            return [backend_pid] + below if grandchild else None
        return h.wait_until(tree, 10, "the backend's grandchild")

    def test_backend_the_shell_started_ends_with_it(self):
        for how in ENDINGS:
            with self.subTest(how):
                h.wait_port_free(20)
                self.backend.seen = 0
                xvfb, display = self.private_display() if how == "display lost" else (None, None)
                shell = self.start_shell(display)
                tree = self.launched_tree(shell)
                everything = h.descendants_of(shell.pid)  # the guardian and the web engine too
                self.leftovers += everything

                code = self.end_shell(shell, how, xvfb)
                h.wait_until(lambda: all_gone(tree), 2, "the backend, its child and grandchild to end (%s)" % how)
                if how in ORDERLY:
                    self.assertEqual(code, 0, "%s ends the shell as quitting does" % how)
                h.wait_until(lambda: all_gone(everything), 10, "nothing of the shell to be left (%s)" % how)
                if xvfb:
                    h.stop_process(SESSION, xvfb)

    def test_backend_already_running_is_left_alone(self):
        own = h.start_test_backend(SESSION, "--spawn-child")
        self.addCleanup(h.stop_process, SESSION, own)
        own_tree = [own.pid, self.backend.state()["child"]]
        for how in ENDINGS:
            with self.subTest(how):
                self.backend.mark()
                xvfb, display = self.private_display() if how == "display lost" else (None, None)
                shell = self.start_shell(display)
                everything = h.descendants_of(shell.pid)
                guardian = [pid for pid in everything if comm(pid) == "qirano-guardian"]
                self.assertEqual(len(guardian), 1, "one guardian watches the shell")
                self.leftovers += everything

                code = self.end_shell(shell, how, xvfb)
                if how in ORDERLY:
                    self.assertEqual(code, 0)
                # Once the guardian has gone it can do nothing more; whatever it did is done by then.
                h.wait_until(lambda: all_gone(everything), 10, "the guardian and the web engine to end (%s)" % how)
                self.assertTrue(all(h.pid_alive(pid) for pid in own_tree), "the running backend survives %s" % how)
                self.assertTrue(h.backend_answers())
                if xvfb:
                    h.stop_process(SESSION, xvfb)


if __name__ == "__main__":
    unittest.main()
