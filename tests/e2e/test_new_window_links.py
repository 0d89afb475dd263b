"""Links and scripts that ask for a new window: the backend's own pages send web and mail addresses to the
desktop's default handler, once and unchanged; nothing else opens, and no window appears."""
import json
import time

import harness as h
from harness import SESSION

HELP = "https://example.test/help?topic=a&lang=ar#intro"
SIGN_IN = "https://example.test/sign-in?next=%2Fapp&x=1"
MAIL = "mailto:help@example.test?subject=Hi%20there"
MARKER = "https://example.test/marker"
DROPPED = "https://example.test/second-in-the-same-second"
# Where the desktop's handlers for these would be started if the shell let them through.
OTHER_TYPES = ["x-scheme-handler/mailto", "x-scheme-handler/javascript", "x-scheme-handler/file", "text/plain"]


class NewWindowLinks(h.ShellTestCase):
    @classmethod
    def set_up_class(cls):
        cls.extra_files = cls.register_other_handlers()
        # A log of its own: the handlers the shell starts inherit its environment.
        cls.url_log = SESSION.tmp / "new-window-urls.jsonl"

    @classmethod
    def launch(cls):
        return h.App(SESSION, h.executable(), env={"QIRANO_E2E_URL_LOG": str(cls.url_log)})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.windows_at_start = cls.windows()

    @classmethod
    def clean_up(cls):
        for path in getattr(cls, "extra_files", []):
            path.unlink(missing_ok=True)

    @classmethod
    def register_other_handlers(cls):
        """The URL recorder also handles mail, javascript: and file addresses (and plain text files)."""
        entry = SESSION.tmp / "data" / "applications" / "qirano-e2e-other.desktop"
        entry.write_text("[Desktop Entry]\nType=Application\nName=E2E other\nExec=%s %s %%u\nMimeType=%s;\n"
                         "NoDisplay=true\n" % (h.PYTHON, h.HELPERS / "url_recorder.py", ";".join(OTHER_TYPES)))
        defaults = SESSION.tmp / "config" / "mimeapps.list"
        defaults.write_text("[Default Applications]\n" +
                            "".join("%s=qirano-e2e-other.desktop\n" % t for t in OTHER_TYPES))
        return [entry, defaults]

    def opened(self):
        log = self.url_log
        return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []

    @classmethod
    def windows(cls):
        """The shell's windows that are on the screen."""
        return set(h.run(["xdotool", "search", "--onlyvisible", "--pid", str(cls.app.pid)], check=False).stdout.split())

    def test_01_blank_link_clicked_in_the_desktop_page(self):
        app, backend = self.app, self.backend
        backend.run_js("desktop", "const a = document.createElement('a'); a.id = 'help'; a.target = '_blank';"
                       "a.href = %s; a.style.cssText = 'position:fixed;inset:0;display:block;z-index:9';"
                       "document.body.append(a); true" % json.dumps(HELP))
        x, y, w, hh = h.rect(app.desktop)
        h.xdotool("mousemove", str(x + w // 2), str(y + hh // 2), "click", "1")
        h.wait_until(lambda: [HELP] in self.opened(), 15, "the default handler to get the link")
        backend.run_js("desktop", "document.getElementById('help').remove()")
        self.assertEqual(backend.run_js("desktop", "location.href"), h.BACKEND_URL + "/app", "the page stays")

    def test_02_window_open_from_the_island_page_without_a_gesture(self):
        backend = self.backend
        # Run from a script the page fetched: no user gesture, as after an asynchronous step of a sign-in. Without
        # a gesture one request a second per view is let through: the second, at once, is dropped.
        self.assertEqual(backend.run_js("island", "String(window.open(%s)) + String(window.open(%s))"
                                        % (json.dumps(SIGN_IN), json.dumps(DROPPED))), "nullnull")
        time.sleep(1.1)  # the island's next second
        self.assertEqual(backend.run_js("island", "String(window.open(%s))" % json.dumps(MAIL)), "null")
        h.wait_until(lambda: [SIGN_IN] in self.opened() and [MAIL] in self.opened(), 15,
                     "the default handlers to get both addresses")

    def test_03_other_schemes_open_nothing(self):
        backend = self.backend
        backend.run_js("desktop", "window.open('javascript:void(0)'); window.open('file:///etc/hostname');"
                       "const a = document.createElement('a'); a.target = '_blank'; a.href = 'file:///etc/hostname';"
                       "document.body.append(a); a.click(); a.remove(); true")
        # Requests are decided in the order they come; the marker goes out after all of the above.
        backend.run_js("desktop", "window.open(%s); true" % json.dumps(MARKER))
        self.assertNotIn([DROPPED], self.opened())
        h.wait_until(lambda: [MARKER] in self.opened(), 15, "the default handler to get the marker")

    def test_04_each_address_opened_exactly_once_and_no_window_appeared(self):
        self.assertEqual(sorted(self.opened()), sorted([[HELP], [SIGN_IN], [MAIL], [MARKER]]))
        self.assertEqual(self.windows(), self.windows_at_start)

    def test_99_quit(self):
        self.assertEqual(self.app.quit(), 0)
