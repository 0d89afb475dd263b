#!/usr/bin/env python3
"""End-to-end figures of the shell under a virtual display, each beside its floor or peer measured in the same run:
start-up against a bare one-view program and chromium --app, memory (PSS and RSS of the whole process tree after
10 idle seconds), recovery after the web process is killed, page-to-window resize round trips against a bare
program doing the same resize, and idle wake-ups of the shell's threads. Prints a report; asserts nothing.

Usage: run_bench.py build/.../qirano-ai-os build/bench/e2e/bare_view [--runs N] [--trips N]
Reuses the end-to-end harness (tests/e2e): Xvfb, openbox, xcompmgr, tray watcher and the reporting test backend.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

IDLE_SECONDS = 10
BAR = (710, 0, 500, 76)
# chromium as root, with a fresh profile per run, no first-run work, and no name look-ups beyond loopback.
CHROMIUM_FLAGS = ["--no-sandbox", "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                  "--disable-component-update", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                  "--window-size=1360,860"]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def now_ms():
    return time.time() * 1000


def kib(path, key):
    try:
        for line in Path(path).read_text().splitlines():
            if line.startswith(key + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    return kib("/proc/%d/smaps_rollup" % pid, "Pss")


def rss_kib(pid):
    return kib("/proc/%d/status" % pid, "VmRSS")


def tree(h, pid):
    return [pid] + [p for p in h.descendants_of(pid) if h.pid_alive(p)]


def tree_memory(h, pid):
    """(PSS, RSS) in KiB summed over the process and all its descendants."""
    pids = tree(h, pid)
    return sum(pss_kib(p) for p in pids), sum(rss_kib(p) for p in pids)


def process_name(h, pid):
    argv0 = (h.cmdline(pid) or [b"?"])[0].decode(errors="replace")
    return argv0.rsplit("/", 1)[-1]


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


def web_processes(h, pid):
    return [p for p in h.children_of(pid) if h.pid_alive(p) and b"WebKitWebProcess" in (h.cmdline(p) or [b""])[0]]


class Sample(dict):
    """One run of one side: start (ms), pss/rss (KiB), and whatever else the side measures."""


def run_bare(h, bare, url):
    backend = h.Backend()
    backend.mark()
    t0 = now_ms()
    proc = h.SESSION.spawn([str(bare), url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s = Sample(start=backend.wait_report("desktop", "loaded", 60)["t"] - t0)
    time.sleep(IDLE_SECONDS)  # the idle period the memory figure is defined by
    s["pss"], s["rss"] = tree_memory(h, proc.pid)
    h.stop_process(h.SESSION, proc)
    return s


def run_bare_pair(h, bare, url):
    """Start-up only: the desktop and the island page in two views sharing one web process, as the shell has them."""
    backend = h.Backend()
    backend.mark()
    t0 = now_ms()
    proc = h.SESSION.spawn([str(bare), url, url + "?island=1", "shared"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    s = Sample(start=max(backend.wait_report(who, "loaded", 60)["t"] for who in ("desktop", "island")) - t0)
    h.stop_process(h.SESSION, proc)
    return s


def run_shell(h, exe):
    backend = h.Backend()
    backend.mark()
    t0 = now_ms()
    app = h.App(h.SESSION, exe)
    s = Sample(start=max(backend.wait_report(who, "loaded", 60)["t"] for who in ("desktop", "island")) - t0)
    time.sleep(IDLE_SECONDS)
    s["pss"], s["rss"] = tree_memory(h, app.pid)
    s["parts"] = {}
    for pid in tree(h, app.pid):
        name = "shell" if pid == app.pid else process_name(h, pid)
        pss, rss = s["parts"].get(name, (0, 0))
        s["parts"][name] = (pss + pss_kib(pid), rss + rss_kib(pid))
    webs = web_processes(h, app.pid)
    s["web_processes"] = len(webs)
    if len(webs) == 1:
        backend.mark()
        killed = now_ms()
        os.kill(webs[0], signal.SIGKILL)
        s["recovery"] = max(backend.wait_report(who, "loaded", 60)["t"] for who in ("desktop", "island")) - killed
    app.quit()
    return s


def run_chromium(h, chromium, url, run):
    backend = h.Backend()
    backend.mark()
    profile = h.SESSION.tmp / ("chromium-profile-%d" % run)
    t0 = now_ms()
    proc = h.SESSION.spawn([chromium, *CHROMIUM_FLAGS, "--user-data-dir=%s" % profile, "--app=" + url],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s = Sample(start=backend.wait_report("desktop", "loaded", 60)["t"] - t0)
    time.sleep(IDLE_SECONDS)
    s["pss"], s["rss"] = tree_memory(h, proc.pid)
    h.stop_process(h.SESSION, proc)
    shutil.rmtree(profile, ignore_errors=True)
    return s


def two_view_memory(h, bare, mode):
    """Two views in one bare program, each in its own web process or sharing one: (web processes, PSS, RSS)."""
    backend = h.Backend()
    backend.mark()
    args = [str(bare), h.BACKEND_URL + "/app", h.BACKEND_URL + "/app?island=1"] + (["shared"] if mode == "shared" else [])
    proc = h.SESSION.spawn(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    backend.wait_report("desktop", "loaded", 60)
    backend.wait_report("island", "loaded", 60)
    time.sleep(IDLE_SECONDS)
    count = len(web_processes(h, proc.pid))
    pss, rss = tree_memory(h, proc.pid)
    h.stop_process(h.SESSION, proc)
    return count, pss, rss


# Each trip: ask for the other size, and wait until the page sees its window at that size.
ROUND_TRIP_JS = """(async () => {
  const out = [];
  for (let i = 0; i < %d; i++) {
    const expand = i %% 2 === 0;
    const t0 = performance.now();
    await new Promise((done) => {
      const seen = () => { if ((innerHeight === 390) === expand) { removeEventListener("resize", seen); done(); } };
      addEventListener("resize", seen);
      %s;
    });
    out.push(performance.now() - t0);
  }
  return out;
})()"""
SHELL_RESIZE = "QiranoHostBridge.setIslandExpanded(expand)"
BARE_RESIZE = "window.webkit.messageHandlers.benchResize.postMessage(expand)"


def resize_round_trips(h, exe, bare, trips):
    """Shell and bare program up side by side; blocks of trips alternate between them. (shell, bare, shell app)."""
    backend = h.Backend()
    backend.mark()
    app = h.App(h.SESSION, exe)
    backend.wait_report("island", "loaded", 60)
    backend.run_js("desktop", "QiranoHostBridge.toggleIsland()")
    app.wait_geometry(app.island, BAR)
    # The bare bar loads the same page under another host name, so its reports and commands are its own.
    bare_url = "http://localhost:5115/app?island=1"
    backend.mark()
    proc = h.SESSION.spawn([str(bare), "--resize", bare_url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    backend.wait_report("island@localhost", "loaded", 60)
    shell, floor = [], []
    block = max(2, trips // 4 // 2 * 2)  # an even number per block, so each block ends at the small size
    while len(shell) < trips:
        shell += backend.run_js("island", ROUND_TRIP_JS % (block, SHELL_RESIZE), timeout=600)
        floor += backend.run_js("island@localhost", ROUND_TRIP_JS % (block, BARE_RESIZE), timeout=600)
    h.stop_process(h.SESSION, proc)
    return shell, floor, app


def median(samples, key):
    values = [s[key] for s in samples if key in s]
    return statistics.median(values) if values else None


def span(samples, key, scale=1.0, unit=""):
    values = [s[key] / scale for s in samples if key in s]
    if not values:
        return "-"
    return "%.0f%s (%.0f-%.0f)" % (statistics.median(values), unit, min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("bare_view")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--trips", type=int, default=200)
    args = parser.parse_args()
    if os.environ.get("QIRANO_E2E_SESSION") != "inside":
        os.environ["QIRANO_E2E_SESSION"] = "inside"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    import harness as h

    exe, bare = Path(args.exe).resolve(), Path(args.bare_view).resolve()
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    load_before = os.getloadavg()
    h.SESSION.start()
    backend_proc = h.start_test_backend(h.SESSION)
    try:
        url = h.BACKEND_URL + "/app"
        samples = {"bare": [], "pair": [], "shell": [], "chromium": []}
        sides = [("bare", lambda i: run_bare(h, bare, url)), ("pair", lambda i: run_bare_pair(h, bare, url)),
                 ("shell", lambda i: run_shell(h, exe))]
        if chromium:
            sides.append(("chromium", lambda i: run_chromium(h, chromium, url, i)))
        for i in range(args.runs):
            # Alternated, and rotated from run to run, so that no side always runs first after another.
            for name, run in sides[i % len(sides):] + sides[:i % len(sides)]:
                samples[name].append(run(i))
        two_views = {mode: two_view_memory(h, bare, mode) for mode in ("separate", "shared")}
        shell_trips, bare_trips, app = resize_round_trips(h, exe, bare, args.trips)

        # Idle: nothing happens for a while; count what the shell's threads do meanwhile.
        before = thread_switches(app.pid)
        time.sleep(IDLE_SECONDS)  # the measurement window itself
        after = thread_switches(app.pid)
        app.quit()
        load_after = os.getloadavg()

        mib = lambda v: v / 1024  # noqa: E731
        print("\n== load average (1, 5, 15 min): before %.2f %.2f %.2f, after %.2f %.2f %.2f"
              % (*load_before, *load_after))
        print("\n== start-up until the page(s) posted a first message (%d runs alternated; median (min-max))" % args.runs)
        print("  %-28s %s" % ("bare one-view WebKitGTK", span(samples["bare"], "start", unit=" ms")))
        print("  %-28s %s" % ("bare two views, one process", span(samples["pair"], "start", unit=" ms")))
        print("  %-28s %s" % ("shell, both pages", span(samples["shell"], "start", unit=" ms")))
        print("  %-28s %s" % ("chromium --app", span(samples["chromium"], "start", unit=" ms") if chromium
                              else "not installed"))
        print("  ratio shell / bare: %.2f  (target 1.10); the engine's floor for two pages, bare two views / bare: "
              "%.2f; shell / bare two views: %.2f" % (
                  median(samples["shell"], "start") / median(samples["bare"], "start"),
                  median(samples["pair"], "start") / median(samples["bare"], "start"),
                  median(samples["shell"], "start") / median(samples["pair"], "start")))
        print("\n== memory of the whole process tree after %d s idle, MiB: PSS (RSS); median (min-max) of PSS"
              % IDLE_SECONDS)
        for name, label in (("bare", "bare one-view WebKitGTK"), ("shell", "shell, both pages"),
                            ("chromium", "chromium --app")):
            if samples[name]:
                print("  %-28s %6.1f (%6.1f)  %s" % (label, mib(median(samples[name], "pss")),
                                                     mib(median(samples[name], "rss")),
                                                     span(samples[name], "pss", 1024)))
        if samples["chromium"]:
            print("  ratio shell / chromium, PSS: %.2f  (target 0.80)" % (median(samples["shell"], "pss") /
                                                                         median(samples["chromium"], "pss")))
        last = samples["shell"][-1]
        print("  shell by process (last run), PSS (RSS): " + ", ".join(
            "%s %.1f (%.1f)" % (name, mib(p), mib(r)) for name, (p, r) in sorted(last["parts"].items())))
        print("  web processes of the shell: %s" % sorted(set(s["web_processes"] for s in samples["shell"])))
        print("\n== two bare views (desktop + island page), whole tree after %d s idle, MiB: PSS (RSS)" % IDLE_SECONDS)
        for mode, (count, pss, rss) in two_views.items():
            print("  %-28s %d web process(es), %6.1f (%6.1f)" % (mode, count, mib(pss), mib(rss)))
        print("\n== recovery: the shared web process killed, until both pages posted again (%d runs)"
              % len([s for s in samples["shell"] if "recovery" in s]))
        print("  %s  (target 1000 ms); as a share of the bare view's start-up in this run: %.2f"
              % (span(samples["shell"], "recovery", unit=" ms"),
                 median(samples["shell"], "recovery") / median(samples["bare"], "start")))
        print("\n== resize round trip: the page asks for the other size until it sees it (%d trips each, "
              "alternated in blocks)" % len(shell_trips))
        for label, trips in (("shell (setIslandExpanded)", shell_trips), ("bare program, same resize", bare_trips)):
            print("  %-28s p50 %5.1f ms  p99 %5.1f ms  max %5.1f ms" % (label, percentile(trips, 50),
                                                                     percentile(trips, 99), max(trips)))
        print("  ratio shell / bare, p99: %.2f  (target 1.05); p50: %.2f" % (
            percentile(shell_trips, 99) / percentile(bare_trips, 99),
            percentile(shell_trips, 50) / percentile(bare_trips, 50)))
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
