"""The end-to-end environment: a virtual display with a window manager, a compositor and a tray watcher, a test
backend whose pages report back, and helpers that read the real effects from X11 and D-Bus.

Everything here starts its own processes and stops only those. Waits are for conditions, with deadlines.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
HELPERS = HERE / "helpers"
PYTHON = sys.executable
BACKEND_URL = "http://127.0.0.1:5115"
DESKTOP_TITLE = "^QIRANO AI OS$"
ISLAND_TITLE = "الجزيرة"


def wait_until(predicate, timeout=10.0, what="condition", interval=0.05):
    """Returns the first truthy value of predicate(); fails the test when the deadline passes first."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def run(args, check=True, **kw):
    return subprocess.run(args, check=check, capture_output=True, text=True, **kw)


def pid_alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def all_pids():
    return [int(entry.name) for entry in Path("/proc").iterdir() if entry.name.isdigit()]


def children_of(pid):
    out = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                out.append(int(entry.name))
    return out


def descendants_of(pid):
    found, todo = [], [pid]
    while todo:
        kids = children_of(todo.pop())
        found += kids
        todo += kids
    return found


def cmdline(pid):
    try:
        return Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")
    except OSError:
        return []


class Session:
    """One D-Bus session (the caller's), Xvfb 1920x1080x24, openbox, xcompmgr and a StatusNotifierWatcher."""

    def __init__(self):
        self.tmp = None  # the scratch directory, made by start()
        self.procs = []
        self.items = []  # (bus name, object path) registered with the watcher, in order
        self._items_changed = threading.Condition()

    def spawn(self, args, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("start_new_session", True)
        proc = subprocess.Popen(args, **kw)
        self.procs.append(proc)
        return proc

    def start(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="qirano-e2e-"))
        for sub in ("runtime", "data", "config", "cache", "home"):
            (self.tmp / sub).mkdir(mode=0o700)
        os.environ.update({
            "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
            "XDG_RUNTIME_DIR": str(self.tmp / "runtime"), "XDG_DATA_HOME": str(self.tmp / "data"),
            "XDG_CONFIG_HOME": str(self.tmp / "config"), "XDG_CACHE_HOME": str(self.tmp / "cache"),
            "HOME": str(self.tmp / "home"),
        })
        os.environ.pop("WAYLAND_DISPLAY", None)
        read_fd, write_fd = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                    "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display = f.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + display
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout,
                   10, "openbox")
        self.spawn(["xcompmgr", "-n"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._start_watcher()
        self._register_url_recorder()

    def _start_watcher(self):
        proc = self.spawn([PYTHON, str(HELPERS / "sni_watcher.py")], stdout=subprocess.PIPE, text=True)
        ready = threading.Event()

        def read():
            for line in proc.stdout:
                parts = line.split()
                if parts[:1] == ["READY"]:
                    ready.set()
                elif parts[:1] == ["ITEM"]:
                    with self._items_changed:
                        self.items.append((parts[1], parts[2]))
                        self._items_changed.notify_all()

        threading.Thread(target=read, daemon=True).start()
        if not ready.wait(10):
            raise RuntimeError("tray watcher did not start")

    def _register_url_recorder(self):
        """Makes a recorder the desktop's default handler for web addresses."""
        apps = self.tmp / "data" / "applications"
        apps.mkdir()
        (apps / "qirano-e2e-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=E2E browser\nExec=%s %s %%u\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n" % (PYTHON, HELPERS / "url_recorder.py"))
        (apps / "mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/http=qirano-e2e-browser.desktop\n"
            "x-scheme-handler/https=qirano-e2e-browser.desktop\n")
        self.url_log = self.tmp / "urls.jsonl"
        os.environ["QIRANO_E2E_URL_LOG"] = str(self.url_log)

    def wait_tray_item(self, count, timeout=10):
        """The bus name and path of the count-th item that registered with the watcher."""
        with self._items_changed:
            if not self._items_changed.wait_for(lambda: len(self.items) >= count, timeout):
                raise AssertionError("no tray item registered")
            return self.items[count - 1]

    def stop(self):
        for proc in reversed(self.procs):
            terminate(proc)
        self.procs.clear()
        if self.tmp and not os.environ.get("QIRANO_E2E_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)


def terminate(proc):
    """Stops a process started with start_new_session and its group: SIGTERM, then SIGKILL after 5 s."""
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(5)
    except ProcessLookupError:
        proc.wait()
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


# ---- X11 -----------------------------------------------------------------------------------------------------

def find_window(pid, title):
    """The process's top-level window whose title matches. GDK's hidden client-leader window carries the
    same title and names itself as WM_CLIENT_LEADER; it does not count."""
    for wid in run(["xdotool", "search", "--all", "--pid", str(pid), "--name", title], check=False).stdout.split():
        leader = prop(int(wid), "WM_CLIENT_LEADER") or ""
        if not (leader.startswith("window id") and int(leader.split()[-1], 16) == int(wid)):
            return int(wid)
    return None


def geometry(wid):
    """Position of the window's client area on the root window, its size, and whether it is viewable."""
    # xwininfo also reads the window manager's frame, which can go away between two of its requests while the
    # window is being hidden ("Can't get frame geometry"); the window itself is still there, so read again.
    for _ in range(10):
        result = run(["xwininfo", "-id", str(wid)], check=False)
        if result.returncode == 0:
            break
    result.check_returncode()
    out = result.stdout
    num = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))  # noqa: E731
    return {"x": num("Absolute upper-left X"), "y": num("Absolute upper-left Y"), "w": num("Width"),
            "h": num("Height"), "mapped": "IsViewable" in out}


def rect(wid):
    g = geometry(wid)
    return (g["x"], g["y"], g["w"], g["h"])


def mapped(wid):
    return geometry(wid)["mapped"]


def prop(wid, name, fmt=None):
    args = ["xprop", "-id", str(wid)] if wid else ["xprop", "-root"]
    if fmt:
        args += ["-f", name, fmt, "=$0+\n"]
    args.append(name)
    out = run(args, check=False).stdout
    # "NAME(TYPE) = value" for most properties, "NAME(TYPE): text" for windows and a few others.
    match = re.match(r"[^\s(]+\(\w+\)\s*[=:](.*)", out, re.S)
    return match.group(1).strip() if match else None


def wm_state(wid):
    """ICCCM state: "Normal", "Iconic", "Withdrawn", or None when the window manager set none."""
    match = re.search(r"window state: (\w+)", run(["xprop", "-id", str(wid), "WM_STATE"], check=False).stdout)
    return match.group(1) if match else None


def net_wm_state(wid):
    return set(a.strip() for a in (prop(wid, "_NET_WM_STATE") or "").split(",") if a.strip())


def frame_extents(wid):
    value = prop(wid, "_NET_FRAME_EXTENTS")
    return tuple(int(v) for v in value.split(",")) if value else None


def window_icons(wid):
    """_NET_WM_ICON as a list of (width, height, [ARGB cardinals])."""
    value = prop(wid, "_NET_WM_ICON", "32c")
    if not value:
        return []
    nums = [int(v) for v in value.split(",")]
    icons, i = [], 0
    while i + 2 <= len(nums):
        w, h = nums[i], nums[i + 1]
        icons.append((w, h, nums[i + 2:i + 2 + w * h]))
        i += 2 + w * h
    return icons


def active_window():
    value = prop(None, "_NET_ACTIVE_WINDOW")
    return int(value.split()[-1], 16) if value and "0x" in value else None


def xdotool(*args):
    run(["xdotool", *args])


def numlock_on():
    return re.search(r"Num Lock:\s+on", run(["xset", "q"]).stdout) is not None


def screenshot():
    """The composited screen as (width, height, RGB bytes)."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(header.group(1)), int(header.group(2))
    assert header.group(3) == b"255", "expected an 8-bit screenshot"
    return w, h, data[header.end():]


def pixel(shot, x, y):
    w, _, rgb = shot
    i = (y * w + x) * 3
    return tuple(rgb[i:i + 3])


# ---- tray over D-Bus, as a tray host sees it --------------------------------------------------------------------

def _bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(name, path, iface, method, args, reply):
    from gi.repository import Gio, GLib
    return _bus().call_sync(name, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                            Gio.DBusCallFlags.NONE, 5000, None).unpack()


def item_property(item, prop_name):
    from gi.repository import GLib
    name, path = item
    return _call(name, path, "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop_name)), "(v)")[0]


def menu_items(item):
    """The visible entries of the item's menu, in order: [(id, label)]."""
    from gi.repository import GLib
    name = item[0]
    menu = item_property(item, "Menu")
    _, layout = _call(name, menu, "com.canonical.dbusmenu", "GetLayout",
                      GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    entries = []
    for child in layout[2]:
        cid, props, _ = child
        if props.get("visible", True) and props.get("type", "standard") != "separator":
            entries.append((cid, props.get("label", "")))
    return entries


def click_menu_item(item, item_id):
    from gi.repository import GLib
    try:
        _call(item[0], item_property(item, "Menu"), "com.canonical.dbusmenu", "Event",
              GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), None)
    except GLib.Error as error:
        # The quit item may end the process before the menu's reply goes out.
        if "NoReply" not in str(error):
            raise


# ---- the test backend -------------------------------------------------------------------------------------------

def http(method, path, body=None, timeout=5):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(BACKEND_URL + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=timeout) as resp:
        return json.loads(resp.read() or b"null")


def backend_answers():
    try:
        http("GET", "/api/status", timeout=0.5)
        return True
    except (OSError, urllib.error.URLError, ValueError):
        return False


class Backend:
    """Talks to whichever test backend answers on the port: one the test started or one the shell launched."""

    def __init__(self):
        self.seen = 0

    def reports(self, who=None, kind=None, since=0):
        out = http("GET", "/t/reports?since=%d" % since)
        return [r for r in out if (who is None or r["who"] == who) and (kind is None or r["kind"] == kind)]

    def mark(self):
        """Later waits look only at reports that arrive after this point."""
        self.seen = len(http("GET", "/t/reports"))
        return self.seen

    def wait_report(self, who, kind, timeout=30, where=lambda r: True):
        def found():
            hits = [r for r in self.reports(who, kind, self.seen) if where(r)]
            return hits[0] if hits else None
        return wait_until(found, timeout, "%s to report %s" % (who, kind), 0.05)

    def send_js(self, who, script):
        """Queues script for the page without waiting for it (for scripts that end the page or the backend)."""
        return http("POST", "/t/command", {"who": who, "script": script})["id"]

    def run_js(self, who, script, timeout=30):
        """Runs script in the page and returns its result."""
        cid = self.send_js(who, script)
        done = wait_until(lambda: [r for r in self.reports(who, "done") if r["data"]["id"] == cid], timeout,
                          "%s to run %r" % (who, script), 0.05)[0]
        if done["data"]["error"]:
            raise AssertionError("%s: %s" % (script, done["data"]["error"]))
        return done["data"]["result"]

    def navigate(self, who, url, new_who, timeout=30):
        """Sends the page elsewhere and waits until the new document has loaded; returns its load report."""
        self.mark()
        self.send_js(who, "location.href = %s" % json.dumps(url))
        return self.wait_report(new_who, "loaded", timeout)

    def config(self, **values):
        http("POST", "/t/config", values)

    def state(self):
        return http("GET", "/t/state")


def wait_port_free(timeout=60):
    """The port is shared with anything else on the machine; wait for it rather than talk to a stranger."""
    wait_until(lambda: not backend_answers(), timeout, "127.0.0.1:5115 to be free")


def start_test_backend(session, *extra):
    wait_port_free()
    proc = session.spawn([PYTHON, str(HELPERS / "test_backend.py"), *extra],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(backend_answers, 10, "the test backend")
    return proc


def stop_process(session, proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(10)
    if proc in session.procs:
        session.procs.remove(proc)


# ---- the shell under test --------------------------------------------------------------------------------------

class App:
    def __init__(self, session, exe, env=None, cwd=None, stderr=subprocess.PIPE):
        """stderr: where the shell's standard error goes (a pipe the tests read; None passes it through)."""
        self.session = session
        full_env = dict(os.environ)
        full_env.update(env or {})
        items_before = len(session.items)
        self.proc = session.spawn([str(exe)], env=full_env, cwd=cwd or str(session.tmp),
                                  stdout=subprocess.DEVNULL, stderr=stderr)
        self.pid = self.proc.pid
        self.desktop = wait_until(lambda: find_window(self.pid, DESKTOP_TITLE), 60, "the desktop window")
        self.island = wait_until(lambda: find_window(self.pid, ISLAND_TITLE), 20, "the island window")
        self.tray = session.wait_tray_item(items_before + 1, 30)

    def wait_geometry(self, wid, want, timeout=20, what=None):
        """Waits until the window is mapped with the wanted (x, y, w, h)."""
        return wait_until(lambda: mapped(wid) and rect(wid) == tuple(want), timeout,
                          what or "window at %r (now %r)" % (want, geometry(wid)))

    def wait_unmapped(self, wid, timeout=20, what="window hidden"):
        return wait_until(lambda: not mapped(wid), timeout, what)

    def tray_click(self, label):
        entries = dict((lbl, cid) for cid, lbl in menu_items(self.tray))
        click_menu_item(self.tray, entries[label])

    def quit(self, timeout=20):
        self.tray_click(TRAY_LABELS[3])
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=20):
        try:
            code = self.proc.wait(timeout)
        finally:
            if self.proc in self.session.procs and self.proc.poll() is not None:
                self.session.procs.remove(self.proc)
        return code

    def kill(self):
        stop_process(self.session, self.proc)


class ShellTestCase(unittest.TestCase):
    """One run of the shell for a test class, with the start-up and clean-up every suite needs.

    By default a test backend answers before the shell starts (so the shell launches none), and set-up returns once
    both pages have loaded. A class changes that with the attributes below and the hooks set_up_class() (before the
    shell starts), launch() and clean_up(). Whatever went through SESSION.spawn while the class ran (the backend, the
    shell, click targets) is stopped afterwards, last started first, and the ids in stray_pids are killed: even when
    set-up fails half-way.
    """
    start_backend = True  # False: the port must be free, and the shell is expected to launch a backend itself
    backend_args = ()
    wait_for_pages = True

    @classmethod
    def setUpClass(cls):
        cls._procs_before = set(SESSION.procs)
        cls.stray_pids = []  # processes the class set going only indirectly
        cls.addClassCleanup(cls._clean_up_class)
        cls.backend = Backend()
        cls.backend_proc = None
        if cls.start_backend:
            cls.backend_proc = start_test_backend(SESSION, *cls.backend_args)
        else:
            wait_port_free()
        cls.set_up_class()
        cls.app = cls.launch()
        if cls.wait_for_pages:
            cls.backend.wait_report("desktop", "loaded", 30)
            cls.backend.wait_report("island", "loaded", 30)

    @classmethod
    def set_up_class(cls):
        """Runs after the backend (if any) is up and before the shell starts."""

    @classmethod
    def launch(cls):
        return App(SESSION, executable())

    @classmethod
    def clean_up(cls):
        """Extra clean-up of the class; runs after its processes have been stopped."""

    @classmethod
    def _clean_up_class(cls):
        for proc in [p for p in reversed(SESSION.procs) if p not in cls._procs_before]:
            terminate(proc)
            SESSION.procs.remove(proc)
        for pid in cls.stray_pids:
            if pid_alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        cls.clean_up()


TRAY_LABELS = ["فتح QIRANO AI OS", "إظهار / إخفاء الجزيرة العائمة", "تشغيل نفق Cloudflare للجوال", "إغلاق QIRANO AI OS"]


SESSION = Session()


def executable():
    return Path(os.environ["QIRANO_E2E_EXE"])


def update_stand_in():
    """A real executable that stands in for a new version of the shell (tests/support/update_stand_in.cpp)."""
    given = os.environ.get("QIRANO_E2E_UPDATE_STAND_IN")
    return Path(given) if given else executable().parents[2] / "tests" / "update_stand_in"


def argb_pattern(size):
    """The test backend's icon as _NET_WM_ICON cardinals (opaque, so premultiplication changes nothing)."""
    return [0xFF000000 | ((x * 4) & 255) << 16 | ((y * 4) & 255) << 8 | 0x5A for y in range(size) for x in range(size)]


class ClickTarget:
    """A plain green window of another program; it records the clicks that reach it."""

    def __init__(self, session, x, y, w, h):
        self.clicks = []
        self._mapped = threading.Event()
        self.proc = session.spawn([PYTHON, str(HELPERS / "click_target.py"), str(x), str(y), str(w), str(h)],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        if not self._mapped.wait(10):
            raise AssertionError("the click target did not appear")

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if parts[:1] == ["MAPPED"]:
                self.wid = int(parts[1])
                self._mapped.set()
            elif parts[:1] == ["CLICK"]:
                self.clicks.append((int(parts[1]), int(parts[2])))

    def centre(self):
        x, y, w, hh = rect(self.wid)
        return x + w // 2, y + hh // 2


def read_png_rgba(path):
    """(width, height, RGBA bytes) of an 8-bit, non-interlaced RGB or RGBA PNG, such as GdkPixbuf writes."""
    import struct
    import zlib
    data = Path(path).read_bytes()
    pos, chunks, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and not interlace, "unsupported PNG"
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            chunks += body
        pos += 12 + length
    raw, rows, prev = zlib.decompress(chunks), [], bytearray(width * bpp)
    stride = width * bpp
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if bpp == 4 else b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        prev = line
    return width, height, b"".join(rows)


def tray_icon_rgba(item):
    """The tray item's current image, read from the file its IconName (and IconThemePath) point to."""
    name, theme = item_property(item, "IconName"), item_property(item, "IconThemePath")
    path = Path(name) if name.startswith("/") else Path(theme) / (name + ".png")
    return read_png_rgba(path) if path.is_file() else None


def rgba_pattern(size):
    return b"".join(bytes(((x * 4) & 255, (y * 4) & 255, 0x5A, 255)) for y in range(size) for x in range(size))
