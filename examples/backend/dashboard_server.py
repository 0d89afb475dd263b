#!/usr/bin/env python3
"""Demo backend for the QIRANO AI OS shell: a small web app on http://127.0.0.1:5115.

Standard library only. Serves the desktop page (/app), the island bar (/app?island=1), the status check,
the application icon as raw RGBA pixels in a few generated presets, and a simulated tunnel that never
leaves this machine. With QIRANO_DEMO_TOUR=1 the pages also follow tour steps posted to /api/demo/tour,
which is how the headless run command takes its screenshots.
"""
import json
import os
import queue
import secrets
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

HOST, PORT = "127.0.0.1", 5115
WEB = Path(__file__).resolve().parent / "web"
TOUR = os.environ.get("QIRANO_DEMO_TOUR") == "1"
STARTED = time.time()

# name -> (tile colour top-left, tile colour bottom-right, face colour, eye colour)
ICON_PRESETS = {
    "qirano_core": ((20, 20, 24), (44, 46, 56), (247, 247, 249), (16, 16, 20)),
    "sunrise": ((255, 140, 66), (214, 48, 92), (255, 244, 226), (92, 30, 40)),
    "ocean": ((32, 120, 220), (10, 40, 110), (226, 242, 255), (8, 30, 70)),
    "forest": ((46, 160, 90), (14, 70, 48), (236, 250, 236), (12, 48, 28)),
}
MAX_ICON_SIZE = 256


class DemoState:
    """Everything the demo remembers, shared by the request threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.preset = "qirano_core"
        self.tunnel_url = None
        self.tour = {"desktop": queue.Queue(), "island": queue.Queue()}
        self.acks = []


STATE = DemoState()


def _mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def _rounded_alpha(x, y, left, top, right, bottom, radius):
    """Coverage (0..1) of pixel centre (x, y) in a rounded rectangle, softened over one pixel."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    dist = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if left <= x <= right and top <= y <= bottom and (cx == x or cy == y):
        edge = min(x - left, right - x, y - top, bottom - y)
        return max(0.0, min(1.0, edge + 0.5))
    return max(0.0, min(1.0, radius - dist + 0.5))


def render_icon(preset, size):
    """A size x size RGBA face in the preset's colours: rounded tile, inset face, two pill eyes."""
    tile_a, tile_b, face, eye = ICON_PRESETS[preset]
    s = size / 64.0
    out = bytearray(size * size * 4)
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            t = (px + py) / (2 * size)
            tile = _rounded_alpha(px, py, 0, 0, size, size, 14 * s)
            inner = _rounded_alpha(px, py, 8 * s, 7 * s, 56 * s, 57 * s, 11 * s)
            colour = _mix(tile_a, tile_b, t)
            colour = _mix(colour, _mix(face, _mix(face, tile_b, 0.12), t), inner)
            for ex in (23 * s, 37 * s):
                eye_cover = _rounded_alpha(px, py, ex, 26 * s, ex + 4 * s, 35 * s, 2 * s)
                colour = _mix(colour, eye, eye_cover * inner)
            i = (y * size + x) * 4
            out[i:i + 4] = bytes((*colour, round(255 * tile)))
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    server_version = "QiranoDemo/1.0"

    def log_message(self, fmt, *args):  # quiet: the shell gives the backend no console anyway
        pass

    # -- plumbing ---------------------------------------------------------------------------------------
    def _send(self, status, body, content_type, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the page went away (reload, navigation) while we were answering

    def _json(self, value, status=HTTPStatus.OK):
        self._send(status, json.dumps(value, ensure_ascii=False).encode(), "application/json; charset=utf-8")

    def _read_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 65536:
            return None
        try:
            return json.loads(self.rfile.read(length) or b"null")
        except ValueError:
            return None

    def _file(self, name, content_type):
        path = (WEB / name).resolve()
        if path.parent != WEB or not path.is_file():
            return self._json({"error": "not found"}, HTTPStatus.NOT_FOUND)
        body = path.read_bytes()
        if name.endswith(".html"):
            body = body.replace(b"__DEMO_TOUR__", b"true" if TOUR else b"false")
        self._send(HTTPStatus.OK, body, content_type)

    # -- routes -----------------------------------------------------------------------------------------
    def do_GET(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        if url.path == "/app":
            island = query.get("island", ["0"])[0] == "1"
            return self._file("island.html" if island else "desktop.html", "text/html; charset=utf-8")
        if url.path.startswith("/static/"):
            name = url.path[len("/static/"):]
            kind = {"css": "text/css", "js": "text/javascript"}.get(name.rsplit(".", 1)[-1])
            if kind:
                return self._file(name, kind + "; charset=utf-8")
        if url.path == "/api/status":
            with STATE.lock:
                return self._json({"ok": True, "app": "QIRANO AI OS demo", "uptime_s": round(time.time() - STARTED, 1),
                                   "icon_preset": STATE.preset, "tunnel": STATE.tunnel_url})
        if url.path == "/api/os/appearance/app-icon.rgba":
            return self._icon(query)
        if url.path == "/api/os/appearance/presets":
            with STATE.lock:
                return self._json({"presets": sorted(ICON_PRESETS), "current": STATE.preset})
        if url.path == "/api/demo/tour/acks" and TOUR:
            with STATE.lock:
                return self._json(list(STATE.acks))
        if url.path == "/api/demo/tour/next" and TOUR:
            return self._next_tour_step(query.get("page", [""])[0])
        self._json({"error": "not found"}, HTTPStatus.NOT_FOUND)

    def do_HEAD(self):
        self.do_GET()

    def do_POST(self):
        url = urlsplit(self.path)
        body = self._read_json()
        if url.path == "/api/os/tunnel":
            return self._tunnel(body)
        if url.path == "/api/os/appearance/app-icon":
            preset = body.get("preset") if isinstance(body, dict) else None
            if preset not in ICON_PRESETS:
                return self._json({"error": "unknown preset"}, HTTPStatus.BAD_REQUEST)
            with STATE.lock:
                STATE.preset = preset
            return self._json({"ok": True, "preset": preset})
        if url.path == "/api/demo/tour" and TOUR and isinstance(body, dict):
            page, step = body.get("page"), body.get("step")
            if page in STATE.tour and isinstance(step, str):
                STATE.tour[page].put(step)
                return self._json({"queued": step})
        if url.path == "/api/demo/tour/ack" and TOUR and isinstance(body, dict):
            with STATE.lock:
                STATE.acks.append(body)
            return self._json({"ok": True})
        self._json({"error": "not found"}, HTTPStatus.NOT_FOUND)

    def _icon(self, query):
        try:
            size = int(query.get("size", [""])[0])
        except ValueError:
            size = 0
        if not 1 <= size <= MAX_ICON_SIZE:
            return self._json({"error": "size must be 1..%d" % MAX_ICON_SIZE}, HTTPStatus.BAD_REQUEST)
        with STATE.lock:
            preset = STATE.preset
        # The page previews other presets by name; the shell asks by size only and gets the chosen one.
        preview = query.get("preview", [""])[0]
        if preview in ICON_PRESETS:
            preset = preview
        self._send(HTTPStatus.OK, _icon_cache(preset, size), "application/octet-stream")

    def _tunnel(self, body):
        if not isinstance(body, dict) or body.get("action") != "start":
            return self._json({"ok": False, "error": "unsupported action"}, HTTPStatus.BAD_REQUEST)
        with STATE.lock:
            if STATE.tunnel_url is None:
                STATE.tunnel_url = "https://qirano-%s.demo.invalid" % secrets.token_hex(3)
            url = STATE.tunnel_url
        # A stand-in for the real tunnel: the address is made up and nothing leaves the machine.
        self._json({"ok": True, "status": "running", "url": url, "simulated": True,
                    "note": "نفق تجريبي: لا اتصال بالإنترنت"})

    def _next_tour_step(self, page):
        if page not in STATE.tour:
            return self._json({"error": "unknown page"}, HTTPStatus.BAD_REQUEST)
        try:
            step = STATE.tour[page].get(timeout=20)
        except queue.Empty:
            step = None
        self._json({"step": step})


_ICONS = {}


def _icon_cache(preset, size):
    key = (preset, size)
    if key not in _ICONS:
        _ICONS[key] = render_icon(preset, size)
    return _ICONS[key]


def main():
    server = ThreadingHTTPServer((HOST, PORT), Handler)
    server.daemon_threads = True
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
