"""One run of the app for its shared web process: both pages come back, bridge and all, each time that process is
killed, windows untouched; the fourth kill within a minute is left alone."""
import os
import signal
import time
import unittest

import harness as h
from harness import SESSION

DESKTOP_AT_START = (280, 110, 1360, 860)
BAR = (710, 0, 500, 76)
EXPANDED = (600, 0, 720, 390)
RELOADS_PER_MINUTE = 3


class WebProcessRecovery(h.ShellTestCase):
    def web_processes(self):
        """The shell's running web processes."""
        return [p for p in h.children_of(self.app.pid)
                if h.pid_alive(p) and b"WebKitWebProcess" in (h.cmdline(p) or [b""])[0]]

    def the_shared_web_process(self):
        def single():
            found = self.web_processes()
            return found[0] if len(found) == 1 else None
        return h.wait_until(single, 20, "one web process serving both pages")

    def windows(self):
        return {"desktop": h.geometry(self.app.desktop), "island": h.geometry(self.app.island)}

    def test_pages_come_back_three_times_a_minute_then_stay_down(self):
        app, backend = self.app, self.backend
        backend.run_js("desktop", "QiranoHostBridge.toggleIsland()")
        app.wait_geometry(app.island, BAR)
        app.wait_geometry(app.desktop, DESKTOP_AT_START)
        windows = self.windows()

        # Every reload the shell grants comes after this point, so a fourth kill within the next minute, by
        # this clock, is within a minute of the first reload by the shell's.
        first_kill = time.monotonic()
        slowest = 0.0
        for _ in range(RELOADS_PER_MINUTE):
            web = self.the_shared_web_process()
            backend.mark()
            killed = time.monotonic()
            os.kill(web, signal.SIGKILL)
            for who in ("desktop", "island"):
                loaded = backend.wait_report(who, "loaded", 30)["data"]
                self.assertTrue(loaded["bridge"] and loaded["ipc"], loaded)
                self.assertEqual(loaded["source"], who)
            slowest = max(slowest, time.monotonic() - killed)
            self.assertEqual(self.windows(), windows, "a reload leaves the windows as they were")
            # A message from each page has its effect.
            backend.run_js("island", "QiranoHostBridge.setIslandExpanded(true)")
            app.wait_geometry(app.island, EXPANDED)
            backend.run_js("desktop", "QiranoHostBridge.setIslandExpanded(false)")
            app.wait_geometry(app.island, BAR)

        web = self.the_shared_web_process()
        backend.mark()
        os.kill(web, signal.SIGKILL)
        h.wait_until(lambda: not h.pid_alive(web), 10, "the killed web process to end")
        # A reload starts a web process at once and brings both pages back within about the slowest recovery
        # above; give it several times that to show up, and take what shows up as a fault only while the
        # minute, which would have renewed the budget, has not passed yet.
        settle = min(20.0, max(5.0, 3 * slowest))
        deadline = time.monotonic() + settle
        while time.monotonic() < deadline:
            came_back = self.web_processes() or backend.reports(kind="loaded", since=backend.seen)
            if came_back:
                if time.monotonic() - first_kill >= 60:
                    self.skipTest("this machine took more than a minute over four kills")
                self.fail("the fourth kill within a minute was reloaded: %r" % (came_back,))
            time.sleep(0.1)

        # The shell goes on: its loop still obeys the hot key, the windows are where they were, and the pages
        # stay down.
        h.xdotool("key", "alt+shift+m")
        app.wait_unmapped(app.desktop)
        h.xdotool("key", "alt+shift+m")
        app.wait_geometry(app.desktop, DESKTOP_AT_START)
        self.assertEqual(self.windows(), windows)
        self.assertEqual(self.web_processes(), [])
        self.assertEqual(backend.reports(kind="loaded", since=backend.seen), [])
        self.assertEqual(app.quit(), 0)


if __name__ == "__main__":
    unittest.main()
