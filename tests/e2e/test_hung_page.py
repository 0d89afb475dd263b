"""A page stuck in a script loop is ended once the engine has found it unresponsive for five seconds in a row, and
both pages come back with the bridge; a page that is busy for two seconds and then answers is never ended."""
import time

import harness as h

# A script loop that never ends, started after the command's answer has gone out.
HANG = "setTimeout(() => { for (;;) {} }, 50); true"
# Busy for two seconds, then answering again.
BUSY = "setTimeout(() => { const end = Date.now() + 2000; while (Date.now() < end) {} }, 50); true"
# The engine's own wait for an answer to input (about 3 s) plus the shell's five seconds, with room for a loaded
# machine.
WATCH = 15.0


class HungPage(h.ShellTestCase):
    def web_processes(self):
        return sorted(p for p in h.children_of(self.app.pid)
                      if h.pid_alive(p) and b"WebKitWebProcess" in (h.cmdline(p) or [b""])[0])

    def poke(self):
        """Input the page has to answer: a click and a key press in the desktop window."""
        x, y, w, hh = h.rect(self.app.desktop)
        h.xdotool("mousemove", str(x + w // 2), str(y + hh // 2), "click", "1", "key", "space")

    def test_1_a_page_busy_for_two_seconds_is_left_alone(self):
        backend = self.backend
        processes = self.web_processes()
        backend.run_js("desktop", "window.__mark = 'kept'; true")
        backend.mark()
        backend.run_js("desktop", BUSY)
        self.poke()
        # It answers again, as the same document.
        self.assertEqual(backend.run_js("desktop", "window.__mark"), "kept")
        # Nothing ends it afterwards either: no reload and the same web process for as long as a hung page
        # takes to be ended.
        deadline = time.monotonic() + WATCH
        while time.monotonic() < deadline:
            self.assertEqual(backend.reports(kind="loaded", since=backend.seen), [], "a page was reloaded")
            self.assertEqual(self.web_processes(), processes, "the web process was ended")
            time.sleep(0.2)
        self.assertEqual(backend.run_js("desktop", "window.__mark"), "kept")

    def test_2_a_page_that_hangs_is_ended_and_both_pages_come_back(self):
        app, backend = self.app, self.backend
        hung = self.web_processes()
        backend.mark()
        backend.run_js("desktop", HANG)
        # The engine notices only input the page does not answer.
        self.poke()
        for who in ("desktop", "island"):
            loaded = backend.wait_report(who, "loaded", 60)["data"]
            self.assertTrue(loaded["bridge"] and loaded["ipc"], loaded)
        h.wait_until(lambda: all(not h.pid_alive(p) for p in hung), 10, "the hung web process to be gone")
        # The shell goes on: a page message has its effect.
        backend.run_js("desktop", "QiranoHostBridge.toggleIsland()")
        app.wait_geometry(app.island, (710, 0, 500, 76))

    def test_99_quit(self):
        self.assertEqual(self.app.quit(), 0)
