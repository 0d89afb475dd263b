#!/usr/bin/env python3
"""Test backend on 127.0.0.1:5115 whose pages report what they see.

Each page (desktop, island, and either one served under another host name) runs the page-side names the shell
calls and posts every call it receives to /t/report. The test drives a page by queueing a script for it
(/t/command) that the page fetches with a long poll (/t/next) and runs; the result comes back as a report.
/t/redirect?to=URL answers with a redirect there; /t/config switches the icon and tunnel answers; /t/state tells the process ids. Run with --spawn-child
it also starts a child process, so a test can see that
stopping the backend stops its children too.
"""
import json
import os
import queue
import select
import socket
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

PAGE = (Path(__file__).resolve().parent / "test_page.html").read_bytes()


def pattern_icon(size):
    """A size x size opaque image no default icon looks like: red = 4x, green = 4y, blue 0x5a."""
    out = bytearray()
    for y in range(size):
        for x in range(size):
            out += bytes(((x * 4) & 255, (y * 4) & 255, 0x5A, 255))
    return bytes(out)


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reports = []
        self.queues = {}
        self.next_command = 0
        self.icon_mode = "pattern"  # or "none": 404
        self.tunnel_status = 200
        self.tunnel_body = b'{"ok": true}'
        self.tunnel_requests = []
        self.status_code = 200
        self.child = None

    def queue_for(self, who):
        with self.lock:
            return self.queues.setdefault(who, queue.Queue())


STATE = State()


def _peer_closed(sock):
    try:
        readable, _, _ = select.select([sock], [], [], 0)
        return bool(readable) and sock.recv(1, socket.MSG_PEEK) == b""
    except OSError:
        return True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def _send(self, code, body, ctype="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def _json(self, value, code=200):
        self._send(code, json.dumps(value).encode())

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length)

    def do_GET(self):
        url = urlsplit(self.path)
        q = parse_qs(url.query)
        if url.path == "/app":
            return self._send(200, PAGE, "text/html; charset=utf-8")
        if url.path == "/api/status":
            return self._json({"ok": STATE.status_code < 400}, STATE.status_code)
        if url.path == "/api/os/appearance/app-icon.rgba":
            size = int(q.get("size", ["0"])[0] or 0)
            if STATE.icon_mode != "pattern" or not 0 < size <= 256:
                return self._json({"error": "no icon"}, 404)
            return self._send(200, pattern_icon(size), "application/octet-stream")
        if url.path == "/t/redirect":
            self.send_response(302)
            self.send_header("Location", q.get("to", ["/app"])[0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        if url.path == "/t/reports":
            since = int(q.get("since", ["0"])[0])
            with STATE.lock:
                return self._json(STATE.reports[since:])
        if url.path == "/t/next":
            return self._next(q.get("who", [""])[0])
        if url.path == "/t/state":
            with STATE.lock:
                tunnel = list(STATE.tunnel_requests)
            return self._json({"pid": os.getpid(), "child": STATE.child.pid if STATE.child else 0,
                               "cwd": os.getcwd(), "tunnel_requests": tunnel})
        self._json({"error": "not found"}, 404)

    def do_POST(self):
        url = urlsplit(self.path)
        body = self._body()
        if url.path == "/api/os/tunnel":
            with STATE.lock:
                STATE.tunnel_requests.append({"body": body.decode("utf-8", "replace"),
                                              "content_type": self.headers.get("Content-Type")})
                code, reply = STATE.tunnel_status, STATE.tunnel_body
            return self._send(code, reply)
        if url.path == "/t/report":
            report = json.loads(body)
            with STATE.lock:
                report["seq"] = len(STATE.reports)
                STATE.reports.append(report)
            return self._json({"ok": True})
        if url.path == "/t/command":
            cmd = json.loads(body)
            with STATE.lock:
                STATE.next_command += 1
                cid = STATE.next_command
            STATE.queue_for(cmd["who"]).put({"id": cid, "script": cmd["script"]})
            return self._json({"id": cid})
        if url.path == "/t/config":
            cfg = json.loads(body)
            with STATE.lock:
                STATE.icon_mode = cfg.get("icon_mode", STATE.icon_mode)
                STATE.status_code = cfg.get("status_code", STATE.status_code)
                STATE.tunnel_status = cfg.get("tunnel_status", STATE.tunnel_status)
                if "tunnel_body" in cfg:
                    STATE.tunnel_body = cfg["tunnel_body"].encode()
            return self._json({"ok": True})
        self._json({"error": "not found"}, 404)

    def _next(self, who):
        # Long poll. A page that navigated away leaves its poll behind; hand such a poll nothing, and give
        # back a command it took, so the page's next document gets it.
        q = STATE.queue_for(who)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if _peer_closed(self.connection):
                self.close_connection = True
                return
            try:
                cmd = q.get(timeout=0.2)
            except queue.Empty:
                continue
            if _peer_closed(self.connection):
                q.put(cmd)
                self.close_connection = True
                return
            return self._json(cmd)
        self._json(None)


def main():
    spawn = "--spawn-child" in sys.argv
    server = ThreadingHTTPServer(("127.0.0.1", 5115), Handler)
    server.daemon_threads = True
    if spawn:
        STATE.child = subprocess.Popen([sys.executable, "-c", "import time\nwhile True: time.sleep(60)"])
    server.serve_forever()


if __name__ == "__main__":
    main()
