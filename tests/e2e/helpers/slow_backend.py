#!/usr/bin/env python3
"""The test backend, starting as slowly as a test wants, or answering the app's page with an error status.

--gate DIR: listens only once DIR/listen exists; until DIR/serve exists it then resets every connection, noting
the path asked for in DIR/attempts, one per line. --app-status N: /app is answered with status N (the page
itself still comes). Every request for /app is noted in $QIRANO_E2E_APP_LOG when that is set.
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import test_backend  # noqa: E402

LOCK = threading.Lock()


def note(path, line):
    with LOCK, open(path, "a", encoding="utf-8") as f:
        f.write(line + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gate")
    parser.add_argument("--app-status", type=int, default=200)
    args = parser.parse_args()
    gate = Path(args.gate) if args.gate else None
    app_log = os.environ.get("QIRANO_E2E_APP_LOG")

    class Handler(test_backend.Handler):
        def handle(self):
            if gate and not (gate / "serve").exists():
                request = self.rfile.readline().decode("latin-1").split()
                note(gate / "attempts", request[1] if len(request) > 1 else "")
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.close_connection = True
                return
            super().handle()

        def do_GET(self):
            if self.path.split("?")[0] == "/app":
                if app_log:
                    note(app_log, self.path)
                if args.app_status != 200:
                    return self._send(args.app_status, test_backend.PAGE, "text/html; charset=utf-8")
            return super().do_GET()

    while gate and not (gate / "listen").exists():
        time.sleep(0.05)
    test_backend.Handler = Handler
    test_backend.main()


if __name__ == "__main__":
    main()
