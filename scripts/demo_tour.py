#!/usr/bin/env python3
"""Headless tour of the app on the demo backend: the end-to-end harness's virtual desktop (display, window manager,
compositor, tray watcher), the shell started on it, four screenshots (desktop, island, expanded island, onboarding
overlay), then quitting from the tray menu as a user would.

Usage (inside a D-Bus session): demo_tour.py EXECUTABLE SCREENSHOT_DIR
The shell launches the demo backend itself (QIRANO_BACKEND_DIR) and stops it on quit; the pages follow tour steps
posted to it.
"""
import json
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness as h  # noqa: E402
from harness import SESSION, wait_until  # noqa: E402

BASE = "http://127.0.0.1:5115"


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


def island_rect(app):
    return h.rect(app.island) if h.mapped(app.island) else (0, 0, 0, 0)


def frame():
    return subprocess.run(["import", "-window", "root", "rgb:-"], capture_output=True, check=True).stdout


def shot(shots, name):
    # The pages acknowledge a step once they have painted it, but the web engine and the compositor may still be
    # catching up with a resize: wait until two frames in a row are the same.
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


def tour(exe, shots):
    if h.backend_answers():
        raise SystemExit("tour: something already answers on 127.0.0.1:5115; stop it first")
    # The shell's standard error is the caller's: with QIRANO_DEBUG=1 its debug lines appear in the terminal.
    app = h.App(SESSION, exe, env={"QIRANO_DEMO_TOUR": "1"}, stderr=None)
    print("tour: shell started (pid %d); it launches the demo backend" % app.pid)

    wait_until(lambda: h.mapped(app.desktop) and acked("desktop", "ready"), 30, "the desktop page")
    shot(shots, "1-desktop.png")
    post("/api/demo/tour", {"page": "desktop", "step": "island"})
    wait_until(lambda: h.mapped(app.island) and acked("island", "ready"), 15, "the island bar")
    shot(shots, "2-island.png")
    post("/api/demo/tour", {"page": "island", "step": "expand"})
    wait_until(lambda: island_rect(app)[3] == 390 and acked("island", "expand"), 15, "the expanded island")
    shot(shots, "3-island-expanded.png")
    post("/api/demo/tour", {"page": "island", "step": "collapse"})
    # An island resize that arrived after the onboarding began would turn the overlay back into the bar.
    wait_until(lambda: island_rect(app)[3] == 76 and acked("island", "collapse"), 15, "the collapsed island")
    post("/api/demo/tour", {"page": "desktop", "step": "onboarding"})
    wait_until(lambda: island_rect(app)[2] == 1920 and acked("island", "onboarding"), 15, "the onboarding overlay")
    shot(shots, "4-onboarding.png")
    print("tour: screenshots in", shots)

    if app.quit() != 0:
        raise SystemExit("tour: the shell did not quit cleanly")
    wait_until(lambda: not h.backend_answers(), 10, "the demo backend to stop with the shell")


def main():
    exe, shots = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    shots.mkdir(parents=True, exist_ok=True)
    SESSION.start()
    try:
        tour(exe, shots)
    finally:
        SESSION.stop()


if __name__ == "__main__":
    main()
