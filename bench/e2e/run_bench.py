#!/usr/bin/env python3
"""End-to-end figures of the shell under a virtual display: start-up against a bare one-view program, memory,
page-to-window IPC round trips, and idle wake-ups of the shell's threads. Prints a report; asserts nothing.

Usage: run_bench.py build/.../qirano-ai-os build/bench/e2e/bare_view [--runs N]
Reuses the end-to-end harness (tests/e2e): Xvfb, openbox, xcompmgr, tray watcher and the reporting test backend.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

ROUND_TRIPS = 200
IDLE_SECONDS = 10


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def memory_kib(pid):
    """(current RSS, peak RSS) in KiB."""
    fields = {}
    for line in Path("/proc/%d/status" % pid).read_text().splitlines():
        key, _, value = line.partition(":")
        fields[key] = value.split()[0] if value.split() else "0"
    return int(fields.get("VmRSS", 0)), int(fields.get("VmHWM", 0))


def thread_switches(pid):
    """Context switches per thread of one process: {tid: (name, voluntary + involuntary)}."""
    out = {}
    for task in Path("/proc/%d/task" % pid).iterdir():
        try:
            status = dict(l.split(":", 1) for l in (task / "status").read_text().splitlines() if ":" in l)
            name = (task / "comm").read_text().strip()
        except OSError:
            continue
        out[int(task.name)] = (name, int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"]))
    return out


def web_processes(pid):
    import harness as h
    return [p for p in h.descendants_of(pid) if h.cmdline(p) and b"WebKit" in h.cmdline(p)[0]]


def start_shell(h, exe):
    backend = h.Backend()
    backend.mark()
    t0 = time.time() * 1000
    app = h.App(h.SESSION, exe)
    first = [backend.wait_report(who, "loaded", 60)["t"] for who in ("desktop", "island")]
    return app, max(first) - t0


def start_bare(h, bare, url):
    backend = h.Backend()
    backend.mark()
    t0 = time.time() * 1000
    proc = h.SESSION.spawn([str(bare), url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t = backend.wait_report("desktop", "loaded", 60)["t"] - t0
    h.stop_process(h.SESSION, proc)
    return t


def start_chromium(h, url):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        return None
    backend = h.Backend()
    backend.mark()
    t0 = time.time() * 1000
    proc = h.SESSION.spawn([chromium, "--no-sandbox", "--user-data-dir=%s" % (h.SESSION.tmp / "chromium"),
                            "--app=" + url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t = backend.wait_report("desktop", "loaded", 60)["t"] - t0
    h.stop_process(h.SESSION, proc)
    return t


def two_view_memory(h, bare, mode):
    """Two views in one bare program, each in its own web process or sharing one: (web processes, RSS KiB)."""
    backend = h.Backend()
    backend.mark()
    args = [str(bare), h.BACKEND_URL + "/app", h.BACKEND_URL + "/app?island=1"] + (["shared"] if mode == "shared" else [])
    proc = h.SESSION.spawn(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    backend.wait_report("desktop", "loaded", 60)
    backend.wait_report("island", "loaded", 60)
    time.sleep(IDLE_SECONDS)  # let both settle before sampling
    webs = [p for p in web_processes(proc.pid) if b"WebProcess" in h.cmdline(p)[0]]
    total = sum(memory_kib(p)[0] for p in webs)
    h.stop_process(h.SESSION, proc)
    return len(webs), total


ROUND_TRIP_JS = """(async () => {
  const out = [];
  for (let i = 0; i < %d; i++) {
    const expand = i %% 2 === 0;
    const t0 = performance.now();
    await new Promise((done) => {
      const seen = () => { if ((innerHeight === 390) === expand) { removeEventListener("resize", seen); done(); } };
      addEventListener("resize", seen);
      QiranoHostBridge.setIslandExpanded(expand);
    });
    out.push(performance.now() - t0);
  }
  return out;
})()""" % ROUND_TRIPS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("bare_view")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if os.environ.get("QIRANO_E2E_SESSION") != "inside":
        os.environ["QIRANO_E2E_SESSION"] = "inside"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    import harness as h

    exe, bare = Path(args.exe).resolve(), Path(args.bare_view).resolve()
    h.SESSION.start()
    backend_proc = h.start_test_backend(h.SESSION)
    try:
        url = h.BACKEND_URL + "/app"
        shell_times, bare_times, chromium_times = [], [], []
        for _ in range(args.runs):
            bare_times.append(start_bare(h, bare, url))
            app, t = start_shell(h, exe)
            shell_times.append(t)
            if _ < args.runs - 1:
                app.quit()
            chromium = start_chromium(h, url)
            if chromium is not None:
                chromium_times.append(chromium)

        # The last shell stays up for memory, round trips and idle wake-ups.
        pids = {"shell": app.pid}
        for i, pid in enumerate(web_processes(app.pid)):
            pids["%s" % b" ".join(h.cmdline(pid)[:1]).decode().rsplit("/", 1)[-1] + "#%d" % i] = pid

        backend = h.Backend()
        backend.run_js("desktop", "QiranoHostBridge.toggleIsland()")
        app.wait_geometry(app.island, (710, 0, 500, 76))
        trips = backend.run_js("island", ROUND_TRIP_JS, timeout=300)
        backend.run_js("island", "QiranoHostBridge.setIslandExpanded(false)")
        app.wait_geometry(app.island, (710, 0, 500, 76))

        # Idle: nothing happens for a while; count what the shell's threads do meanwhile.
        before = thread_switches(app.pid)
        time.sleep(IDLE_SECONDS)  # the measurement window itself
        after = thread_switches(app.pid)
        steady = {name: memory_kib(pid)[0] for name, pid in pids.items()}
        peaks = {name: memory_kib(pid)[1] for name, pid in pids.items()}
        two_views = {mode: two_view_memory(h, bare, mode) for mode in ("separate", "shared")}
        app.quit()

        ms = lambda v: "%.0f ms" % v  # noqa: E731
        print("\n== start-up until the page(s) posted a first message (%d runs, median; min-max)" % args.runs)
        for label, values in (("bare one-view WebKitGTK", bare_times), ("shell, both pages", shell_times),
                              ("chromium --app", chromium_times)):
            if values:
                print("  %-26s %s  (%s-%s)" % (label, ms(statistics.median(values)), ms(min(values)), ms(max(values))))
            else:
                print("  %-26s not installed" % label)
        print("  ratio shell / bare: %.2f" % (statistics.median(shell_times) / statistics.median(bare_times)))
        print("\n== memory (MiB): peak / steady after %d s idle" % IDLE_SECONDS)
        for name in pids:
            print("  %-26s %6.1f / %6.1f" % (name, peaks[name] / 1024, steady[name] / 1024))
        print("  %-26s %6.1f / %6.1f" % ("total", sum(peaks.values()) / 1024, sum(steady.values()) / 1024))
        print("\n== two bare views (desktop + island page), steady RSS of all web processes (MiB)")
        for mode, (count, total) in two_views.items():
            print("  %-26s %d web process(es), %6.1f" % (mode, count, total / 1024))
        print("\n== IPC round trip: set_island_expanded to the page seeing its window resized (%d trips)" % len(trips))
        print("  p50 %.1f ms  p99 %.1f ms  max %.1f ms" % (percentile(trips, 50), percentile(trips, 99), max(trips)))
        print("\n== context switches of the shell's threads over %d idle seconds" % IDLE_SECONDS)
        total = 0
        for tid, (name, count) in sorted(after.items()):
            delta = count - before.get(tid, (name, 0))[1]
            total += delta
            if delta:
                print("  %-20s tid %-7d %d" % (name, tid, delta))
        print("  total %d" % total)
    finally:
        h.stop_process(h.SESSION, backend_proc)
        h.SESSION.stop()


if __name__ == "__main__":
    main()
