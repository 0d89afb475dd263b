"""A backend that is slow to start: the pages appear once it answers, with the plain desktop meanwhile; and a
backend that answers the app's page with an error status, which the page shows as it is."""
import os
import signal
import unittest

import harness as h
from harness import SESSION

BLACK, PAGE_BLUE = (0, 0, 0), (20, 40, 200)
# Seconds the pages may take to appear once the backend answers. Tries come every half second then (the
# schedule has a unit test); the rest is slack for a loaded machine.
PAGES_DEADLINE = 15


def _close(got, want, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(got, want))


def _inside(rect):
    """Points spread over a window's client area, away from its edges."""
    x, y, w, hh = rect
    return [(x + w * fx // 8, y + hh * fy // 8) for fx in (1, 4, 7) for fy in (1, 4, 7)]


def _stop_everything_from(directory, app):
    if app and app.proc.poll() is None:
        app.kill()
    for pid in h.all_pids():
        if any(str(directory).encode() in part for part in h.cmdline(pid)) and h.pid_alive(pid):
            os.kill(pid, signal.SIGKILL)


class SlowBackend(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gate = SESSION.tmp / "slow backend"
        cls.addClassCleanup(lambda: _stop_everything_from(cls.gate, getattr(cls, "app", None)))
        h.wait_port_free()
        cls.gate.mkdir()
        (cls.gate / "dashboard_server.py").write_text(
            "import runpy, sys\nsys.argv[1:] = ['--gate', %r]\nrunpy.run_path(%r, run_name='__main__')\n"
            % (str(cls.gate), str(h.HELPERS / "slow_backend.py")))
        # The shell launches it, finds it silent for its whole start-up wait, and shows its windows all the same.
        cls.app = h.App(SESSION, h.executable(), env={"QIRANO_BACKEND_DIR": str(cls.gate)})

    def attempts(self):
        path = self.gate / "attempts"
        return path.read_text().split() if path.exists() else []

    def test_01_pages_appear_once_the_backend_answers_with_the_plain_desktop_meanwhile(self):
        app = self.app
        h.wait_until(lambda: h.mapped(app.desktop), 20, "the desktop window")
        (self.gate / "listen").touch()
        # Turned away twice: each view took up its failure and tried again.
        h.wait_until(lambda: self.attempts().count("/app") >= 2 and self.attempts().count("/app?island=1") >= 2,
                     30, "both views to try their page again")
        shot = h.screenshot()
        for point in _inside(h.rect(app.desktop)):
            self.assertTrue(_close(h.pixel(shot, *point), BLACK),
                            "the desktop shows its background colour, not an error page, at %r" % (point,))

        (self.gate / "serve").touch()
        backend = h.Backend()
        for who in ("desktop", "island"):
            loaded = backend.wait_report(who, "loaded", PAGES_DEADLINE)["data"]
            self.assertTrue(loaded["bridge"] and loaded["ipc"], who)
        # The bridge works as on a first load.
        backend.run_js("desktop", "QiranoHostBridge.toggleIsland()")
        h.wait_until(lambda: h.mapped(app.island), 20, "the island shown at the desktop page's request")

    def test_99_quit(self):
        self.assertEqual(self.app.quit(), 0)


class ErrorStatusFromTheBackend(h.ShellTestCase):
    start_backend = False
    wait_for_pages = False

    @classmethod
    def set_up_class(cls):
        cls.app_log = SESSION.tmp / "app-requests-500"
        SESSION.spawn([h.PYTHON, str(h.HELPERS / "slow_backend.py"), "--app-status", "500"],
                      env=dict(os.environ, QIRANO_E2E_APP_LOG=str(cls.app_log)))
        h.wait_until(h.backend_answers, 10, "the test backend")

    def test_01_the_page_shows_what_the_backend_sent_and_is_not_tried_again(self):
        backend = h.Backend()
        backend.wait_report("desktop", "loaded", 30)
        backend.wait_report("island", "loaded", 30)
        desktop = _inside(h.rect(self.app.desktop))
        h.wait_until(lambda: all(_close(h.pixel(shot, *p), PAGE_BLUE) for shot in [h.screenshot()] for p in desktop),
                     10, "the desktop to show the page the backend sent")
        # The page outlives several retry periods of its own clock, in the same document, and nothing asked for
        # the page again meanwhile.
        token = backend.run_js("desktop", "new Promise((done) => setTimeout(() => done(performance.timeOrigin), 3000))")
        self.assertEqual(backend.run_js("desktop", "performance.timeOrigin"), token)
        self.assertEqual(sorted(self.app_log.read_text().split()), ["/app", "/app?island=1"])

    def test_99_quit(self):
        self.assertEqual(self.app.quit(), 0)
