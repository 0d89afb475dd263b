#!/usr/bin/env python3
"""Runs a test command with the fake backend (tests/integration/backend/fake_backend.py) within its reach.

A Windows test under Wine cannot start a Linux program and talk to it, so this broker does it on its behalf: it
listens on an ephemeral loopback port, puts "127.0.0.1:PORT" into the command's environment as
QIRANO_FAKE_BACKEND_BROKER and answers one JSON line per connection with one JSON line:
  {"start": [options...]} -> {"port": N}   starts a fake backend with these options (port 0: it did not start)
  {"reports": N}          -> {"reports": [...]} what that backend has reported so far
  {"stop": N}             -> {}            stops it
Every backend still running is stopped when the command ends; the broker exits with the command's status.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

FAKE_BACKEND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration", "backend",
                            "fake_backend.py")
work = tempfile.mkdtemp(prefix="qirano-broker-")
servers = {}
servers_lock = threading.Lock()


def start(options):
    report = os.path.join(work, "report-%d.jsonl" % len(os.listdir(work)))
    open(report, "w").close()
    process = subprocess.Popen([sys.executable, FAKE_BACKEND, "--report", report] + [str(o) for o in options],
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.strip().isdigit():
        process.kill()
        process.wait()
        return {"port": 0}
    port = int(line)
    with servers_lock:
        servers[port] = (process, report)
    return {"port": port}


def reports(port):
    with servers_lock:
        entry = servers.get(port)
    if not entry:
        return {"reports": []}
    with open(entry[1], encoding="utf-8") as lines:
        return {"reports": [json.loads(line) for line in lines if line.endswith("\n")]}


def stop(port):
    with servers_lock:
        entry = servers.pop(port, None)
    if entry:
        entry[0].kill()
        entry[0].wait()
    return {}


def serve(connection):
    with connection, connection.makefile("rwb") as stream:
        try:
            request = json.loads(stream.readline())
            if "start" in request:
                answer = start(request["start"])
            elif "reports" in request:
                answer = reports(int(request["reports"]))
            elif "stop" in request:
                answer = stop(int(request["stop"]))
            else:
                answer = {"error": "unknown request"}
        except (ValueError, OSError) as error:
            answer = {"error": str(error)}
        stream.write((json.dumps(answer) + "\n").encode("utf-8"))
        stream.flush()


def accept(listener):
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=accept, args=(listener,), daemon=True).start()
    environment = dict(os.environ, QIRANO_FAKE_BACKEND_BROKER="127.0.0.1:%d" % listener.getsockname()[1])
    try:
        status = subprocess.call(sys.argv[1:], env=environment)
    finally:
        for port in list(servers):
            stop(port)
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
