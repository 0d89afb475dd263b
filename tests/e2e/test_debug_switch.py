"""QIRANO_DEBUG: with 1 the shell writes one stamped line per event on standard error (start-up, the backend's
readiness polls, dropped page messages with their reason or origin, icon, tunnel and stop outcomes) and never a
secret; without it the same session leaves no trace there; an odd value earns one hint, on a terminal only."""
import json
import os
import pty
import re
import select
import signal
import subprocess
import threading
import unittest

import harness as h
from harness import SESSION

LINE = re.compile(r"qirano: (\d+) ms (.*)")
# The per-view message secret is 32 lowercase hex characters; nothing of that shape may ever be written.
SECRET_SHAPE = re.compile(r"[0-9a-f]{32}")
TUNNEL_SECRET = "https://phone-only.example.test/t0k3n"

# A backend the shell launches itself that answers its first two status requests with 503, so polls before the
# one that succeeds are there whatever the machine's speed.
SLOW_BACKEND = """import importlib.util, os, sys
# The shell's standard error is under test: keep the backend's own complaints out of it.
os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
found = importlib.util.spec_from_file_location("test_backend", %r)
backend = importlib.util.module_from_spec(found)
found.loader.exec_module(backend)
refusals = [2]
answer = backend.Handler.do_GET
def do_GET(self):
    if self.path == "/api/status" and refusals[0] > 0:
        refusals[0] -= 1
        return self._json({"ok": False}, 503)
    return answer(self)
backend.Handler.do_GET = do_GET
backend.main()
"""


class StderrReader:
    """Collects the app's standard error, line by line, as it arrives."""

    def __init__(self, stream):
        self.lines = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        with stream:
            for raw in iter(stream.readline, b""):
                with self._lock:
                    self.lines.append(raw.decode("utf-8", "replace"))

    def all(self):
        with self._lock:
            return list(self.lines)

    def messages(self):
        """The messages of the stamped lines, after checking that every line is one."""
        out = []
        for line in self.all():
            match = LINE.fullmatch(line.rstrip("\n"))
            assert match and line.endswith("\n"), "not a debug line: %r" % line
            out.append(match.group(2))
        return out

    def wait_for(self, pattern, timeout=20):
        regex = re.compile(pattern)
        return h.wait_until(lambda: [m for m in self.messages() if regex.search(m)], timeout,
                            "a debug line matching %r" % pattern)

    def finish(self, timeout=10):
        self._thread.join(timeout)


def page_session(backend):
    """What a web developer gets wrong: a malformed text, a wrong value type, a page sent to another origin."""
    backend.run_js("desktop", "window.ipc.postMessage('{\"type\": \"toggle_island\",}')")
    backend.run_js("island", "window.ipc.postMessage(JSON.stringify({type: 'set_island_expanded', expanded: 1}))")
    backend.send_js("desktop", "location.href = 'http://localhost:5115/app?token=secret#x'")


class DebugSwitchOn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        root = SESSION.tmp / "debug-on"
        cls.backend_dir = root / "backend"
        cls.addClassCleanup(cls.clean_up)
        h.wait_port_free()
        cls.backend_dir.mkdir(parents=True)
        (cls.backend_dir / "dashboard_server.py").write_text(SLOW_BACKEND % str(h.HELPERS / "test_backend.py"))
        cls.backend = h.Backend()
        cls.app = h.App(SESSION, h.executable(),
                        env={"QIRANO_DEBUG": "1", "QIRANO_BACKEND_DIR": str(cls.backend_dir)})
        cls.err = StderrReader(cls.app.proc.stderr)
        cls.backend.wait_report("desktop", "loaded", 30)
        cls.backend.wait_report("island", "loaded", 30)

    @classmethod
    def clean_up(cls):
        app = getattr(cls, "app", None)
        if app and app.proc.poll() is None:
            app.kill()
        # A backend a failed step left behind: whatever runs from this test's directory.
        for pid in h.all_pids():
            if any(str(cls.backend_dir).encode() in part for part in h.cmdline(pid)) and h.pid_alive(pid):
                os.kill(pid, signal.SIGKILL)

    def test_01_start_up_and_readiness_polls(self):
        self.err.wait_for(r"^start-up: running the event loop$")
        messages = self.err.messages()
        self.assertTrue(messages[0].startswith("start-up: removing leftovers"), messages[:3])
        # Nothing listens yet: the port's owner is looked up, and no request is made.
        self.assertEqual(messages[1], "backend check: nothing listens on the port")
        found = [m for m in messages if m.startswith("backend found in ")]
        self.assertEqual(len(found), 1, messages)
        interpreter = re.fullmatch(r'backend found in "%s"; interpreter (".+")' % re.escape(str(self.backend_dir)),
                                   found[0]).group(1)
        started = [m for m in messages if m.startswith("backend started: pid ")]
        self.assertEqual(started, ['backend started: pid %d, %s "%s"' % (
            self.backend.state()["pid"], interpreter, self.backend_dir / "dashboard_server.py")])
        polls = [m for m in messages if m.startswith("backend readiness poll ")]
        seen = [re.fullmatch(r"backend readiness poll (\d+) of 24: (.*)", m).groups() for m in polls]
        self.assertEqual([int(n) for n, _ in seen], list(range(1, len(seen) + 1)), polls)
        outcomes = [o for _, o in seen]
        # The backend refuses its first two status requests, so the third poll is the earliest that can succeed.
        self.assertGreaterEqual(len(outcomes), 3, polls)
        self.assertEqual(outcomes[-1], "status 200", polls)
        self.assertTrue(all(o.startswith("no answer: ") or o in ("status 503", "nothing listens on the port")
                            for o in outcomes[:-1]), polls)
        self.assertIn("start-up: both web views built, developer tools on", messages)
        stamps = [int(LINE.fullmatch(line.rstrip("\n")).group(1)) for line in self.err.all()]
        self.assertEqual(stamps, sorted(stamps), "the time runs on from the start")

    def test_02_dropped_page_messages_name_their_reason_or_origin(self):
        page_session(self.backend)
        malformed = self.err.wait_for(r"^page message dropped: malformed JSON")[0]
        self.assertTrue(malformed.endswith('; page "http://127.0.0.1:5115/app"; '
                                           'text "{\\"type\\": \\"toggle_island\\",}"'), malformed)
        wrong_type = self.err.wait_for(r"^page message dropped: value of the wrong type")[0]
        # The page's origin and path only: its query and fragment may carry what a page would not want printed.
        self.assertTrue(wrong_type.endswith('; page "http://127.0.0.1:5115/app"; '
                                            'text "{\\"type\\":\\"set_island_expanded\\",\\"expanded\\":1}"'),
                        wrong_type)
        # The page's address without its query or fragment.
        refused = self.err.wait_for(r"^navigation refused")[0]
        self.assertEqual(refused, 'navigation refused: the top-level document would be of another origin, '
                                  '"http://localhost:5115/app"')

    def test_03_icon_and_tunnel_outcomes_without_the_reply(self):
        self.backend.config(tunnel_body=json.dumps({"url": TUNNEL_SECRET}))
        self.backend.mark()
        self.backend.run_js("desktop", "QiranoHostBridge.startTunnel()")
        self.backend.wait_report("island", "tunnel")
        self.err.wait_for(r"^tunnel request: status 200, reply is one JSON value$")
        self.err.wait_for(r"^tunnel: reply handed to both pages$")
        self.backend.run_js("desktop", "QiranoHostBridge.setAppIcon('any')")
        self.err.wait_for(r"^icon request \(size 64\): status 200, 16384 bytes \(16384 expected\), used$")
        self.err.wait_for(r"^app icon: windows show the backend's image$")
        self.err.wait_for(r"^app icon: tray shows the backend's image$")

    def test_99_quit_stops_the_backend_and_no_secret_was_written(self):
        pid = self.backend.state()["pid"]
        self.assertEqual(self.app.quit(), 0)
        self.err.finish()
        messages = self.err.messages()
        self.assertIn("backend: stopping pid %d with everything it started" % pid, messages)
        self.assertIn("process %d and its group killed with SIGKILL (killed by signal 9); reaped" % pid, messages)
        text = "".join(self.err.all())
        self.assertNotIn("phone-only", text, "the tunnel reply's content is never written")
        self.assertIsNone(SECRET_SHAPE.search(text), "nothing shaped like the message secret is written")


class DebugSwitchOff(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.addClassCleanup(cls.clean_up)
        cls.backend_proc = h.start_test_backend(SESSION)
        cls.backend = h.Backend()
        # Unset, as for every user (the suite itself never sets it).
        saved = os.environ.pop("QIRANO_DEBUG", None)
        try:
            cls.app = h.App(SESSION, h.executable())
        finally:
            if saved is not None:
                os.environ["QIRANO_DEBUG"] = saved
        cls.err = StderrReader(cls.app.proc.stderr)
        cls.backend.wait_report("desktop", "loaded", 30)
        cls.backend.wait_report("island", "loaded", 30)

    @classmethod
    def clean_up(cls):
        app = getattr(cls, "app", None)
        if app and app.proc.poll() is None:
            app.kill()
        if getattr(cls, "backend_proc", None):
            h.stop_process(SESSION, cls.backend_proc)

    def test_same_session_writes_nothing(self):
        page_session(self.backend)
        self.backend.config(tunnel_body=json.dumps({"url": TUNNEL_SECRET}))
        self.backend.mark()
        self.backend.run_js("desktop", "QiranoHostBridge.startTunnel(); QiranoHostBridge.setAppIcon('any')")
        self.backend.wait_report("island", "tunnel")
        self.assertEqual(self.app.quit(), 0)
        self.err.finish()
        self.assertEqual(self.err.all(), [])


class DebugSwitchNotUnderstood(unittest.TestCase):
    def test_odd_value_earns_one_hint_on_a_terminal(self):
        master, slave = pty.openpty()
        env = dict(os.environ, QIRANO_DEBUG="yes", QIRANO_BACKEND_DIR=str(SESSION.tmp / "no-backend-here"))
        proc = SESSION.spawn([str(h.executable())], env=env, cwd=str(SESSION.tmp), stdout=subprocess.DEVNULL,
                             stderr=slave)
        os.close(slave)
        written = b""
        try:
            def first_line():
                nonlocal written
                if select.select([master], [], [], 0.1)[0]:
                    try:
                        written += os.read(master, 4096)
                    except OSError:  # the terminal's other end closed: everything has been read
                        return True
                return b"\n" in written
            h.wait_until(first_line, 20, "a line on the terminal")
        finally:
            os.close(master)
            h.stop_process(SESSION, proc)
        first = written.decode().split("\n")[0]
        self.assertEqual(first.rstrip("\r"), 'qirano: QIRANO_DEBUG="yes" is not understood, so debug output '
                                               'stays off; 1 turns it on, 0 or nothing keeps it off')


if __name__ == "__main__":
    unittest.main()
