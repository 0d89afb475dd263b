"""The windows stay on the backend's pages: a link, location.href or a server redirect to another origin leaves the
current document as it was (not reloaded); a web address a backend page asked for goes once to the default browser,
a redirect nowhere; no document of another origin ever gets the bridge."""
import json
import time

import harness as h
from harness import SESSION

# The test backend under another host name: another origin, whose page would report as "desktop@localhost".
ELSEWHERE = "http://localhost:5115/app"
MARKER = ELSEWHERE + "?via=marker"


class NavigationStays(h.ShellTestCase):
    @classmethod
    def set_up_class(cls):
        cls.url_log = SESSION.url_log
        cls.logged_before = len(cls.url_log.read_text().splitlines()) if cls.url_log.exists() else 0

    def opened(self):
        lines = self.url_log.read_text().splitlines() if self.url_log.exists() else []
        return [json.loads(line) for line in lines[self.logged_before:]]

    def mark_document(self, who):
        """Sets a value that only this very document holds: gone if it is replaced or reloaded."""
        self.backend.run_js(who, "window.__mark = 'kept'; true")

    def assert_document_kept(self, who):
        self.assertEqual(self.backend.run_js(who, "[location.href, window.__mark]"),
                         [h.BACKEND_URL + ("/app?island=1" if who == "island" else "/app"), "kept"])

    def assert_nothing_loaded_elsewhere(self):
        foreign = [r for r in self.backend.reports(kind="loaded") if "@" in r["who"]]
        self.assertEqual(foreign, [], "a document of another origin loaded")

    def test_01_a_clicked_link_to_another_origin_goes_to_the_browser_and_the_page_stays(self):
        app, backend = self.app, self.backend
        self.mark_document("desktop")
        backend.run_js("desktop", "const a = document.createElement('a'); a.id = 'away'; a.href = %s;"
                       "a.style.cssText = 'position:fixed;inset:0;display:block;z-index:9';"
                       "document.body.append(a); true" % json.dumps(ELSEWHERE + "?via=link"))
        x, y, w, hh = h.rect(app.desktop)
        h.xdotool("mousemove", str(x + w // 2), str(y + hh // 2), "click", "1")
        h.wait_until(lambda: [ELSEWHERE + "?via=link"] in self.opened(), 15, "the browser to get the link")
        backend.run_js("desktop", "document.getElementById('away').remove(); true")
        self.assert_document_kept("desktop")

    def test_02_location_href_to_another_origin_goes_to_the_browser_and_the_page_stays(self):
        self.mark_document("island")
        # Sent, not awaited: the navigation's start may end the page's report of it.
        self.backend.send_js("island", "location.href = %s" % json.dumps(ELSEWHERE + "?via=script"))
        h.wait_until(lambda: [ELSEWHERE + "?via=script"] in self.opened(), 15, "the browser to get the address")
        self.assert_document_kept("island")

    def test_03_a_server_redirect_to_another_origin_is_refused_and_handed_to_no_one(self):
        self.mark_document("desktop")
        target = ELSEWHERE + "?via=redirect"
        self.backend.send_js("desktop", "location.href = '/t/redirect?to=' + encodeURIComponent(%s)"
                             % json.dumps(target))
        # The page asked for its own origin; the redirect is refused before anything of it commits. The marker
        # is asked for after it (a second later: without a click, one a second per view is handed on).
        time.sleep(1.1)
        self.backend.send_js("desktop", "location.href = %s" % json.dumps(MARKER))
        h.wait_until(lambda: [MARKER] in self.opened(), 15, "the browser to get the marker")
        self.assert_document_kept("desktop")
        self.assertNotIn([target], self.opened())

    def test_04_no_document_of_another_origin_loaded_and_both_pages_still_work(self):
        self.assert_nothing_loaded_elsewhere()
        self.assertEqual(sorted(self.opened()), sorted([[ELSEWHERE + "?via=link"], [ELSEWHERE + "?via=script"],
                                                        [MARKER]]))
        # A reload on the backend's own origin is still a navigation the view makes, bridge and all.
        self.backend.mark()
        self.backend.send_js("desktop", "location.reload()")
        loaded = self.backend.wait_report("desktop", "loaded", 30)["data"]
        self.assertTrue(loaded["bridge"] and loaded["ipc"], loaded)

    def test_99_quit(self):
        self.assertEqual(self.app.quit(), 0)
