"""One run of the app against a backend that already answers: start-up, the island's road, the hot key, close
requests, the tray menu, the tunnel reply, the window icons, and quitting."""
import json

import harness as h
from harness import SESSION, TRAY_LABELS

DESKTOP_AT_START = (280, 110, 1360, 860)
BAR = (710, 0, 500, 76)
EXPANDED = (600, 0, 720, 390)


class WindowsTrayTunnel(h.ShellTestCase):
    def desktop_js(self, script):
        return self.backend.run_js("desktop", script)

    def island_js(self, script):
        return self.backend.run_js("island", script)

    def test_01_start_up(self):
        app = self.app
        self.assertEqual(h.rect(app.desktop), DESKTOP_AT_START)
        self.assertTrue(h.mapped(app.desktop))
        self.assertEqual(h.frame_extents(app.desktop), (0, 0, 0, 0), "the desktop window has no frame")
        self.assertFalse(h.mapped(app.island), "the island starts hidden")
        self.assertEqual(h.active_window(), app.desktop, "the desktop window has the focus")
        # The backend already answered, so the shell started none: no Python below it, and ours still serves.
        below = [h.cmdline(pid) for pid in h.descendants_of(app.pid)]
        self.assertFalse([c for c in below if c and b"python" in c[0]], below)
        self.assertEqual(self.backend.state()["pid"], self.backend_proc.pid)
        for who in ("desktop", "island"):
            loaded = self.backend.reports(who, "loaded")[0]["data"]
            self.assertEqual((loaded["bridge"], loaded["source"], loaded["ipc"]), (True, who, True), who)
        self.__class__.start_icons = {w: h.window_icons(w) for w in (app.desktop, app.island)}
        self.assertTrue(all(self.start_icons.values()), "both windows carry the default icon from the start")

    def test_02_island_road(self):
        app = self.app
        self.backend.mark()
        self.desktop_js("QiranoHostBridge.toggleIsland()")
        app.wait_geometry(app.island, BAR)
        emit = self.backend.wait_report("desktop", "emit")["data"]
        self.assertEqual(emit, {"name": "island", "payload": {"probe": "cfg"}, "islandActive": True})
        h.wait_until(lambda: h.active_window() == app.island, 10, "the island to take the focus")

        self.island_js("QiranoHostBridge.setIslandExpanded(true)")
        app.wait_geometry(app.island, EXPANDED)
        state = h.net_wm_state(app.island)
        for atom in ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            self.assertIn(atom, state)
        self.assertEqual(h.frame_extents(app.island), (0, 0, 0, 0))
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", h.net_wm_state(app.desktop))

    def test_03_island_config_reaches_page_and_geometry(self):
        app = self.app
        self.backend.mark()
        cfg = {"position": "bottom", "islandShape": "pill", "width_pct": 120, "height_pct": 50, "extra": [1, "x"]}
        self.island_js("QiranoHostBridge.setIslandExpanded(false)")
        self.desktop_js("QiranoHostBridge.setIslandConfig(%s)" % json.dumps(cfg))
        self.assertEqual(self.backend.wait_report("island", "sync_cfg")["data"], cfg)
        # 600 x 57 at the bottom centre, 18 above the edge for a shape other than classic.
        app.wait_geometry(app.island, (660, 1080 - 57 - 18, 600, 57))
        self.desktop_js("QiranoHostBridge.setIslandConfig({position: 'top-center', islandShape: 'classic', "
                        "width_pct: 100, height_pct: 100})")
        app.wait_geometry(app.island, BAR)

    def test_04_hot_key_swaps_desktop_and_island(self):
        app = self.app
        self.desktop_js("QiranoHostBridge.toggleIsland()")
        app.wait_unmapped(app.island)
        self.assertFalse(h.numlock_on())
        try:
            for numlock in (False, True):
                if numlock:
                    h.xdotool("key", "Num_Lock")
                    self.assertTrue(h.numlock_on())
                h.xdotool("key", "alt+shift+m")
                app.wait_unmapped(app.desktop, what="the hot key to hide the desktop (NumLock %s)" % numlock)
                app.wait_geometry(app.island, BAR)
                h.xdotool("key", "alt+shift+m")
                app.wait_geometry(app.desktop, DESKTOP_AT_START)
                self.assertTrue(h.mapped(app.island), "showing the desktop leaves the island up")
        finally:
            if h.numlock_on():
                h.xdotool("key", "Num_Lock")

    def test_05_close_request_hides_desktop_and_tray_brings_it_back(self):
        app = self.app
        h.xdotool("windowactivate", "--sync", str(app.desktop))
        h.xdotool("key", "alt+F4")
        app.wait_unmapped(app.desktop, what="Alt+F4 to hide the desktop")
        self.assertIsNone(app.proc.poll(), "closing a window never ends the process")
        app.tray_click(TRAY_LABELS[0])
        app.wait_geometry(app.desktop, DESKTOP_AT_START)
        h.wait_until(lambda: h.active_window() == app.desktop, 10, "the desktop to take the focus")

        # Minimised, then opened from the tray: restored, shown and focused.
        self.desktop_js("QiranoHostBridge.minimizeWindow()")
        h.wait_until(lambda: h.wm_state(app.desktop) == "Iconic", 5,
                     "the desktop to be minimised")
        app.tray_click(TRAY_LABELS[0])
        app.wait_geometry(app.desktop, DESKTOP_AT_START)
        h.wait_until(lambda: h.active_window() == app.desktop, 10, "the desktop to take the focus")

    def test_06_tray_menu_labels_and_island_item(self):
        app = self.app
        self.assertEqual([label for _, label in h.menu_items(app.tray)], TRAY_LABELS)
        title = h.item_property(app.tray, "Title")
        self.assertEqual(title, "QIRANO AI OS")
        was_up = h.mapped(app.island)
        app.tray_click(TRAY_LABELS[1])
        h.wait_until(lambda: h.mapped(app.island) != was_up, 10, "the tray to toggle the island")
        app.tray_click(TRAY_LABELS[1])
        h.wait_until(lambda: h.mapped(app.island) == was_up, 10, "the tray to toggle the island back")

    def check_tunnel_reply(self, start, body, canonical):
        self.backend.config(tunnel_body=body, tunnel_status=200)
        self.backend.mark()
        start()
        desktop = self.backend.wait_report("desktop", "tunnel")
        island = self.backend.wait_report("island", "tunnel")
        # Each page runs in a web process of its own and nothing orders the two, so only what each page receives
        # is checked here; the shell's order of evaluation (desktop, then island) is the unit tests' to prove.
        self.assertEqual(desktop["data"]["text"], canonical)
        self.assertEqual(island["data"]["text"], canonical)

    def test_07_tunnel_reply_reaches_both_pages_in_canonical_form(self):
        body = '{ "z" : 1,\n  "a" : {"d": [1, 2.5, "\\u00e9"], "c": null}, "m": "x", "m": "last" }'
        canonical = '{"a":{"c":null,"d":[1,2.5,"é"]},"m":"last","z":1}'
        self.check_tunnel_reply(lambda: self.desktop_js("QiranoHostBridge.startTunnel()"), body, canonical)
        request = self.backend.state()["tunnel_requests"][-1]
        self.assertEqual(request, {"body": '{"action":"start"}', "content_type": "application/json"})
        self.check_tunnel_reply(lambda: self.app.tray_click(TRAY_LABELS[2]), '"just text"', '"just text"')

    def test_08_window_icons_follow_backend(self):
        app = self.app
        pattern = h.argb_pattern(64)
        self.backend.config(icon_mode="pattern")
        self.desktop_js("QiranoHostBridge.setAppIcon('anything')")
        tray_pattern = (32, 32, h.rgba_pattern(32))
        for wid in (app.desktop, app.island):
            h.wait_until(lambda: (64, 64, pattern) in h.window_icons(wid), 10, "the backend's icon on %#x" % wid)
        h.wait_until(lambda: h.tray_icon_rgba(app.tray) == tray_pattern, 10, "the backend's 32-pixel tray icon")
        # Nothing served: the windows fall back to the default, the tray keeps what it shows.
        self.backend.config(icon_mode="none")
        self.desktop_js("QiranoHostBridge.setAppIcon('anything')")
        for wid in (app.desktop, app.island):
            h.wait_until(lambda: h.window_icons(wid) == self.start_icons[wid], 10, "the default icon on %#x" % wid)
        self.assertEqual(h.tray_icon_rgba(app.tray), tray_pattern)

    def test_99_quit_from_tray(self):
        app = self.app
        helpers = h.descendants_of(app.pid)
        self.assertEqual(app.quit(), 0)
        h.wait_until(lambda: not any(h.pid_alive(p) for p in helpers), 10, "the web processes to end")
        self.assertTrue(h.backend_answers(), "a backend the shell did not start keeps running")
