#!/usr/bin/env python3
"""A scriptable stand-in for the backend's HTTP interface, for the integration tests.

Listens on 127.0.0.1 (an ephemeral port unless --port is given), prints the port on the first line of standard
output, and answers the three routes the shell calls as the options say. With --report, every request is
appended to that file as one JSON line, and an endless icon body adds a line with the bytes it got sent.
"""
import argparse
import json
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--report")
parser.add_argument("--status", type=int, default=200)
parser.add_argument("--status-delay", type=float, default=0.0)
parser.add_argument("--status-stall-body", action="store_true", help="send the head, then never the body")
parser.add_argument("--icon-status", type=int, default=200)
parser.add_argument("--icon-bytes", type=int, default=0)
parser.add_argument("--icon-endless", action="store_true")
parser.add_argument("--icon-type", default="application/octet-stream")
parser.add_argument("--tunnel-status", type=int, default=200)
parser.add_argument("--tunnel-body", default='{"ok":true}')
parser.add_argument("--tunnel-delay", type=float, default=0.0, help="seconds before the tunnel reply")
parser.add_argument("--tunnel-string-bytes", type=int, default=0, help="reply with a JSON string this long")
parser.add_argument("--tunnel-nesting", type=int, default=0, help="wrap the tunnel body in this many arrays")
options = parser.parse_args()
report_lock = threading.Lock()


def report(entry):
    if options.report:
        with report_lock, open(options.report, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body=b""):
        report({"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                "body": body.decode("utf-8", "replace")})

    def answer(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        if self.path == "/api/status":
            time.sleep(options.status_delay)
            if options.status_stall_body:
                self.send_response(options.status)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.flush()
                time.sleep(30)
                return
            self.answer(options.status, b'{"ok":true}')
        elif self.path.startswith("/api/os/appearance/app-icon.rgba?size="):
            if options.icon_endless:
                self.send_endless_icon()
            else:
                self.answer(options.icon_status, bytes(i % 251 for i in range(options.icon_bytes)), options.icon_type)
        else:
            self.answer(404, b"{}")

    def send_endless_icon(self):
        total = 256 * 1024 * 1024
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        self.send_response(200)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        self.wfile.flush()
        chunk = b"\x7f" * 65536
        sent = 0
        try:
            while sent < total:
                sent += self.connection.send(chunk)
        except OSError:
            pass
        report({"icon_bytes_sent": sent})
        self.close_connection = True

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.record(body)
        if self.path == "/api/os/tunnel":
            time.sleep(options.tunnel_delay)
            body = "[" * options.tunnel_nesting + options.tunnel_body + "]" * options.tunnel_nesting
            if options.tunnel_string_bytes:
                body = '"' + "x" * (options.tunnel_string_bytes - 2) + '"'
            try:
                self.answer(options.tunnel_status, body.encode("utf-8"))
            except (BrokenPipeError, ConnectionResetError):
                pass  # the shell stopped reading: its cap or its time limit
        else:
            self.answer(404, b"{}")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


server = Server(("127.0.0.1", options.port), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
