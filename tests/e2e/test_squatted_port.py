"""A program of another user that listens on the backend's port first is never sent anything: the shell ends
at start-up with its message (on standard error and in its error dialog) and status 1, and builds no window of
its own."""
import os
import select
import socket
import subprocess
import unittest

import harness as h
from harness import SESSION

# Listens on the backend's port and reports, one line each, every connection and the bytes it received.
LISTENER = r"""
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 5115))
server.listen(8)
print("listening", flush=True)
while True:
    connection, _ = server.accept()
    connection.settimeout(2)
    received = b""
    try:
        while True:
            chunk = connection.recv(4096)
            if not chunk:
                break
            received += chunk
    except OSError:
        pass
    connection.close()
    print("connection %d bytes" % len(received), flush=True)
"""
NOBODY = 65534


class SquattedPort(unittest.TestCase):
    def start_listener(self):
        h.wait_port_free()
        proc = SESSION.spawn(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                              h.PYTHON, "-c", LISTENER], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(h.stop_process, SESSION, proc)
        self.assertEqual(proc.stdout.readline().strip(), "listening")
        return proc

    def reports(self, proc, timeout):
        """The listener's lines that arrive within `timeout` seconds."""
        lines = []
        while select.select([proc.stdout], [], [], timeout)[0]:
            line = proc.stdout.readline()
            if not line:
                break
            lines.append(line.strip())
            timeout = 0.2
        return lines

    @staticmethod
    def windows(pid):
        """The program's mapped top-level windows titled as the desktop window is (its error dialog is too)."""
        found = []
        for wid in h.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                          h.DESKTOP_TITLE], check=False).stdout.split():
            found.append(int(wid))
        return found

    @staticmethod
    def is_dialog(wid):
        return "_NET_WM_WINDOW_TYPE_DIALOG" in (h.prop(wid, "_NET_WM_WINDOW_TYPE") or "")

    def test_another_users_listener_ends_start_up_and_receives_nothing(self):
        if os.geteuid() == NOBODY:
            self.skipTest("the test runs as the user it would squat with")
        listener = self.start_listener()
        shell = SESSION.spawn([str(h.executable())], cwd=str(SESSION.tmp), stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: shell.poll() is None and h.stop_process(SESSION, shell))
        # The message is also shown in the program's error dialog; it is the only window the program makes, and
        # the program ends once the user closes it.
        dialog = h.wait_until(lambda: self.windows(shell.pid), timeout=30, what="the error dialog")
        self.assertEqual([self.is_dialog(wid) for wid in dialog], [True] * len(dialog))
        h.xdotool("windowactivate", "--sync", str(dialog[0]))
        h.xdotool("key", "Escape")
        _, errors = shell.communicate(timeout=30)
        self.assertEqual(shell.returncode, 1, errors)
        self.assertIn("port 5115 is held by another user's program", errors)
        self.assertEqual(self.reports(listener, 0.5), [], "the shell sent the listener nothing")

        # The listener does see what reaches it: a connection of the test itself is reported.
        with socket.create_connection(("127.0.0.1", 5115), timeout=5) as probe:
            probe.sendall(b"probe")
        self.assertEqual(self.reports(listener, 10), ["connection 5 bytes"])


if __name__ == "__main__":
    unittest.main()
