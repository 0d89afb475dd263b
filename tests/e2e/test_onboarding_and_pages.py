"""One run of the app for the onboarding overlay and its click-through, the sender check, opening external
addresses and the island's transparency."""
import json

import harness as h
from harness import SESSION

DESKTOP_AT_START = (280, 110, 1360, 860)
BAR = (710, 0, 500, 76)
OVERLAY = (0, 0, 1920, 1040)
GREEN, RED = (0, 255, 0), (230, 30, 30)


class OnboardingAndPages(h.ShellTestCase):
    def target(self, x, y, w, hh):
        return h.ClickTarget(SESSION, x, y, w, hh)

    def click_until(self, x, y, reached, what):
        """Clicks at (x, y) until reached() says the click arrived where it should."""
        def attempt():
            h.xdotool("mousemove", str(x), str(y), "click", "1")
            try:
                return h.wait_until(reached, 0.5, what)
            except AssertionError:
                return None
        return h.wait_until(attempt, 10, what, 0)

    def test_01_onboarding_overlay_and_click_through(self):
        app, backend = self.app, self.backend
        target = self.target(100, 300, 300, 200)
        backend.mark()
        backend.run_js("desktop", "QiranoHostBridge.setOnboardingStage(true, {startStep: 3, force: true})")
        app.wait_geometry(app.island, OVERLAY)
        app.wait_unmapped(app.desktop, what="the desktop to hide for the onboarding")
        start = backend.wait_report("island", "onboarding_start")["data"]
        self.assertEqual(start, {"request": {"startStep": 3, "force": True}, "pending": None})
        self.assertIn("_NET_WM_STATE_ABOVE", h.net_wm_state(app.island))

        x, y = target.centre()
        backend.mark()
        self.click_until(x, y, lambda: backend.reports("island", "mousedown", backend.seen), "the overlay to get a click")
        self.assertEqual(target.clicks, [], "the overlay catches clicks")

        backend.run_js("island", "QiranoHostBridge.setOnboardingClickThrough(true)")
        self.click_until(x, y, lambda: target.clicks, "a click through the overlay to reach the window beneath")

        backend.run_js("island", "QiranoHostBridge.setOnboardingClickThrough(false)")
        backend.mark()
        self.click_until(x, y, lambda: backend.reports("island", "mousedown", backend.seen),
                         "the overlay to catch clicks again")

    def test_02_hot_key_refused_during_onboarding(self):
        app, backend = self.app, self.backend
        h.xdotool("key", "alt+shift+m")
        # A refused key leaves no trace to wait for, and nothing orders the X server's key event against a page's
        # message: after a page round trip the state must still be the onboarding's, whenever the key arrived.
        backend.mark()
        backend.run_js("desktop", "QiranoHostBridge.setIslandConfig({probe: 1})")
        backend.wait_report("island", "sync_cfg")
        self.assertFalse(h.mapped(app.desktop))
        self.assertEqual(h.rect(app.island), OVERLAY)

    def test_03_close_request_on_island_ends_onboarding(self):
        app, backend = self.app, self.backend
        backend.mark()
        h.xdotool("windowactivate", "--sync", str(app.island))
        h.xdotool("key", "alt+F4")
        app.wait_geometry(app.island, BAR)
        app.wait_geometry(app.desktop, DESKTOP_AT_START)
        mode = backend.wait_report("island", "island_mode")["data"]
        self.assertEqual(mode, {"on": True, "overlay": False, "stage": False})
        hydrate = backend.wait_report("desktop", "hydrate")["data"]
        self.assertEqual(hydrate, {"onboardingDone": True, "islandActive": True})

    def test_04_island_transparent_where_page_paints_nothing(self):
        app = self.app
        target = self.target(600, 0, 720, 120)
        self.assertTrue(h.mapped(app.island))
        x, y, w, hh = h.rect(target.wid)
        self.assertTrue(x <= 700 and y <= 0 and x + w >= 1220 and y + hh >= 80, "backdrop under the bar")
        # The page paints a red bar inset 40 px left and right and 16 px top and bottom, nothing else.
        probes = {(715, 38): GREEN, (1205, 38): GREEN, (960, 5): GREEN, (960, 38): RED, (760, 30): RED}

        def looks_right():
            shot = h.screenshot()
            return all(_close(h.pixel(shot, px, py), want) for (px, py), want in probes.items())
        h.wait_until(looks_right, 10, "the backdrop to show through the island's unpainted margins")

    def test_05_sender_check(self):
        app, backend = self.app, self.backend
        backend.run_js("desktop", "QiranoHostBridge.toggleIsland()")
        app.wait_unmapped(app.island)
        # A frame of another origin inside the backend's page: the same page, served under another host name.
        backend.mark()
        backend.run_js("desktop", "const f = document.createElement('iframe'); f.id = 'foreign';"
                       "f.src = 'http://localhost:5115/app'; document.body.append(f); true")
        foreign = backend.wait_report("desktop@localhost", "loaded", 30)["data"]
        self.assertFalse(foreign["bridge"] or foreign["ipc"], "no bridge and no window.ipc in a foreign document")
        # Had these been obeyed, the island would now be up and expanded.
        backend.run_js("desktop@localhost", "try { window.top.QiranoHostBridge.setIslandExpanded(true) } catch (e) {}"
                       "try { window.top.ipc.postMessage(JSON.stringify({type: 'toggle_island'})) } catch (e) {}"
                       "window.ipc === undefined")
        backend.run_js("desktop", "document.getElementById('foreign').remove(); QiranoHostBridge.toggleIsland()")
        app.wait_geometry(app.island, BAR, what="the island shown collapsed by the same-origin page only")

    def test_06_open_external_reaches_default_handler_unchanged(self):
        log = SESSION.url_log
        url = "http://example.test/some%20path?q=a+b&x=1%202&y=%41&z=\"'"
        marker = "https://example.test/marker"
        before = len(log.read_text().splitlines()) if log.exists() else 0  # other classes share the log
        self.backend.run_js("desktop", "QiranoHostBridge.openExternal(%s)" % json.dumps(url))
        self.backend.run_js("desktop", "QiranoHostBridge.openExternal(%s)" % json.dumps(marker))
        # Anything but a web or mail address is dropped.
        self.backend.run_js("desktop", "QiranoHostBridge.openExternal('file:///etc/hostname')")
        lines = lambda: [json.loads(l) for l in log.read_text().splitlines()[before:]] if log.exists() else []  # noqa: E731
        # The two handlers run side by side, so their lines may come in either order.
        h.wait_until(lambda: [url] in lines() and [marker] in lines(), 15, "the default handler to be started")
        self.assertEqual(sorted(lines()), sorted([[url], [marker]]), "each address once, exactly as sent")

    def test_99_quit(self):
        self.assertEqual(self.app.quit(), 0)


def _close(got, want, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(got, want))
