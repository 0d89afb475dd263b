"""A program of another user that listens on the backend's port first is never sent anything: the shell ends
at start-up with its message and status 1, and builds no window."""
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

    def test_another_users_listener_ends_start_up_and_receives_nothing(self):
        if os.geteuid() == NOBODY:
            self.skipTest("the test runs as the user it would squat with")
        listener = self.start_listener()
        shell = SESSION.spawn([str(h.executable())], cwd=str(SESSION.tmp), stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: shell.poll() is None and h.stop_process(SESSION, shell))
        _, errors = shell.communicate(timeout=30)
        self.assertEqual(shell.returncode, 1, errors)
        self.assertIn("port 5115 is held by another user's program", errors)
        self.assertFalse(h.find_window(shell.pid, h.DESKTOP_TITLE))
        self.assertEqual(self.reports(listener, 0.5), [], "the shell sent the listener nothing")

        # The listener does see what reaches it: a connection of the test itself is reported.
        with socket.create_connection(("127.0.0.1", 5115), timeout=5) as probe:
            probe.sendall(b"probe")
        self.assertEqual(self.reports(listener, 10), ["connection 5 bytes"])


if __name__ == "__main__":
    unittest.main()
