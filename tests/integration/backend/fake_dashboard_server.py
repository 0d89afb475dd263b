"""Stands in for the backend's entry script in process tests.

Writes its pid to pids.txt in its working directory and starts a child that does the same and starts a
grandchild, so stopping the backend has a tree to stop. The top process also records its argv and working
directory. FAKE_MODE=exit makes it leave at once (its descendants stay); FAKE_MODE=leave-group moves it into its
parent's process group; FAKE_PORT makes it answer
GET /api/status on that loopback port.
"""
import json
import os
import subprocess
import sys
import time

depth = int(os.environ.get("FAKE_DEPTH", "0"))
with open("pids.txt", "a") as pids:
    pids.write(f"{os.getpid()}\n")
if depth < 2:
    subprocess.Popen([sys.executable, os.path.abspath(__file__)], env=dict(os.environ, FAKE_DEPTH=str(depth + 1)))
if depth > 0:
    time.sleep(600)
    sys.exit(0)

with open("launch.json", "w") as out:
    json.dump({"argv": sys.argv, "cwd": os.getcwd()}, out)
if os.environ.get("FAKE_MODE") == "exit":
    sys.exit(0)
if os.environ.get("FAKE_MODE") == "leave-group":
    # Joins the process group of the shell that started it, leaving the group the shell would stop.
    os.setpgid(0, os.getpgid(os.getppid()))
    with open("left-group", "w"):
        pass
if "FAKE_PORT" in os.environ:
    from http.server import BaseHTTPRequestHandler, HTTPServer

    class Status(BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200 if self.path == "/api/status" else 404)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    HTTPServer(("127.0.0.1", int(os.environ["FAKE_PORT"])), Status).serve_forever()
time.sleep(600)
