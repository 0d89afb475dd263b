#!/usr/bin/env python3
"""Headless tour of the app on the demo backend: a virtual display with a window manager and a compositor, the
shell started on it, four screenshots (desktop, island, expanded island, onboarding overlay), then a clean stop.

Usage (inside a D-Bus session): demo_tour.py EXECUTABLE SCREENSHOT_DIR
The shell launches the demo backend itself (QIRANO_BACKEND_DIR); the pages follow tour steps posted to it.
"""
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

BASE = "http://127.0.0.1:5115"


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SystemExit("tour: timed out waiting for " + what)
        time.sleep(0.05)


def get(path):
    try:
        with urllib.request.urlopen(BASE + path, timeout=1) as r:
            return json.loads(r.read())
    except (OSError, ValueError):
        return None


def post(path, body):
    req = urllib.request.Request(BASE + path, json.dumps(body).encode(), {"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=5) as r:
        return json.loads(r.read())


def acked(page, step):
    return any(a.get("page") == page and a.get("step") == step for a in (get("/api/demo/tour/acks") or []))


def window(pid, title):
    """The top-level window with that title; GDK's hidden leader window (its own WM_CLIENT_LEADER) is skipped."""
    for wid in subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", title],
                              capture_output=True, text=True).stdout.split():
        leader = subprocess.run(["xprop", "-id", wid, "WM_CLIENT_LEADER"], capture_output=True, text=True).stdout
        if not leader.strip().endswith(hex(int(wid))):
            return wid
    return None


def geometry(wid):
    out = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    if "IsViewable" not in out:
        return None
    return tuple(int(re.search(k + r":\s+(-?\d+)", out).group(1))
                 for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def main():
    exe, shots = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    shots.mkdir(parents=True, exist_ok=True)
    started = []
    app = None

    def spawn(args, **kw):
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, start_new_session=True, **kw)
        started.append(proc)
        return proc

    try:
        read_fd, write_fd = os.pipe()
        spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
              pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            os.environ["DISPLAY"] = ":" + f.readline().strip()
        os.environ.update({"NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"})
        spawn(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                         capture_output=True, text=True).stdout, 10, "openbox")
        spawn(["xcompmgr", "-n"], stderr=subprocess.DEVNULL)
        if get("/api/status") is not None:
            raise SystemExit("tour: something already answers on 127.0.0.1:5115; stop it first")

        env = dict(os.environ, QIRANO_DEMO_TOUR="1")
        app = spawn([str(exe)], env=env)
        print("tour: shell started (pid %d); it launches the demo backend" % app.pid)
        desktop = wait_until(lambda: window(app.pid, "^QIRANO AI OS$"), 60, "the desktop window")
        island = wait_until(lambda: window(app.pid, "الجزيرة"), 10, "the island window")

        def frame():
            return subprocess.run(["import", "-window", "root", "rgb:-"], capture_output=True, check=True).stdout

        def shot(name):
            # The pages acknowledge a step once they have painted it, but the web engine and the compositor may
            # still be catching up with a resize: wait until two frames in a row are the same.
            previous = [frame()]

            def settled():
                time.sleep(0.25)
                current = frame()
                same = current == previous[0]
                previous[0] = current
                return same
            wait_until(settled, 10, "the screen to settle before " + name)
            path = shots / name
            subprocess.run(["import", "-window", "root", str(path)], check=True)
            print("tour: wrote", path)

        wait_until(lambda: geometry(desktop) and acked("desktop", "ready"), 30, "the desktop page")
        shot("1-desktop.png")
        post("/api/demo/tour", {"page": "desktop", "step": "island"})
        wait_until(lambda: geometry(island) and acked("island", "ready"), 15, "the island bar")
        shot("2-island.png")
        post("/api/demo/tour", {"page": "island", "step": "expand"})
        wait_until(lambda: (geometry(island) or (0, 0, 0, 0))[3] == 390 and acked("island", "expand"), 15,
                   "the expanded island")
        shot("3-island-expanded.png")
        post("/api/demo/tour", {"page": "island", "step": "collapse"})
        # An island resize that arrived after the onboarding began would turn the overlay back into the bar.
        wait_until(lambda: (geometry(island) or (0, 0, 0, 0))[3] == 76 and acked("island", "collapse"), 15,
                   "the collapsed island")
        post("/api/demo/tour", {"page": "desktop", "step": "onboarding"})
        wait_until(lambda: (geometry(island) or (0, 0, 0, 0))[2] == 1920 and acked("island", "onboarding"), 15,
                   "the onboarding overlay")
        shot("4-onboarding.png")

        print("tour: screenshots in", shots)
    finally:
        # No tray host runs here, so stop the shell by signal, then the backend it launched (its own group).
        if app is not None:
            backends = [int(p) for p in subprocess.run(["pgrep", "-P", str(app.pid), "-f", "dashboard_server.py"],
                                                       capture_output=True, text=True).stdout.split()]
            app.send_signal(signal.SIGTERM)
            app.wait(10)
            for pid in backends:
                try:
                    os.killpg(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for proc in reversed(started):
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)


if __name__ == "__main__":
    main()
