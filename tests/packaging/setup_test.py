#!/usr/bin/env python3
"""The Windows setup program as a user meets it, under Wine (run inside scripts/wine-session.sh, which gives a fresh
prefix and display): a silent install into a folder whose name has a blank and non-ASCII letters, with its files,
Start-menu shortcut and uninstall entry; the installed executable's start without a WebView2 runtime; setup and
uninstall refused while the shell's single-instance lock is held; the finish page with and without a runtime; an
install over an older version; the silent uninstall, which keeps the user's data, and /PURGE, which does not.

Usage: setup_test.py BUILD_WIN_DIR SETUP_EXE   (the build tree gives the test helper and the makensis arguments)
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

BUILD = SETUP = None
PRODUCT = "QIRANO AI OS"
EXE = "QIRANO-AI-OS.exe"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
WEBVIEW2_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
EXIT_SHELL_RUNNING = 2
OWN_FILES = [EXE, "WebView2Loader.dll", "WebView2Loader-LICENSE.txt", "COPYRIGHT.txt", "uninstall.exe"]
WORK = Path(tempfile.mkdtemp(prefix="qirano-setup-test."))

ENV = dict(os.environ)
# Arguments and paths with non-ASCII letters pass to Wine as UTF-8; no Linux menu entries for the shortcuts.
ENV["LANG"] = ENV["LC_ALL"] = "C.UTF-8"
ENV["WINEDLLOVERRIDES"] = ENV.get("WINEDLLOVERRIDES", "") + ";winemenubuilder.exe=d"
# Wine hands a URL that a program opens to xdg-open: a stand-in that records it comes first.
XDG_OPEN_RECORD = WORK / "xdg-open.txt"
ENV["PATH"] = "%s:%s" % (Path(__file__).resolve().parents[1] / "win32", ENV["PATH"])
ENV["QIRANO_XDG_OPEN_RECORD"] = str(XDG_OPEN_RECORD)


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %d s waiting for %s" % (timeout, what))
        time.sleep(0.2)


def wine(*args, timeout=120):
    """Runs a Windows program to its end; returns (exit code, what it wrote to standard output and error). The output
    goes through a file, never a pipe: the Wine processes a program starts keep its descriptors, and a reader waiting
    for the pipe's end would wait for them."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(["wine", *args], env=ENV, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                              timeout=timeout).returncode
        out.seek(0)
        return code, out.read().decode("utf-8", "replace").replace("\r", "")


def unix_path(windows_path):
    with tempfile.TemporaryFile() as out:
        subprocess.run(["winepath", "-u", windows_path], env=ENV, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL, check=True)
        out.seek(0)
        return Path(out.read().decode().strip())


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def windows_variable(name):
    out = wine("cmd", "/c", "echo %" + name + "%")[1].strip()
    assert out and "%" not in out, "no %s in this prefix: %r" % (name, out)
    return out


def registry(key):
    """{value name: str or int} of a key (wine reg export keeps non-ASCII text), or None when it is missing."""
    target = WORK / "export.reg"
    target.unlink(missing_ok=True)
    wine("reg", "export", key, windows_path(target), "/y")
    if not target.exists():
        return None
    text = target.read_bytes().decode("utf-16")
    values = {}
    for line in text.splitlines():
        string = re.fullmatch(r'"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"', line)
        dword = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=dword:([0-9a-f]{8})', line)
        unescape = lambda s: re.sub(r"\\(.)", r"\1", s)  # noqa: E731
        if string:
            values[unescape(string.group(1))] = unescape(string.group(2))
        elif dword:
            values[unescape(dword.group(1))] = int(dword.group(2), 16)
    return values


def version_resource(path, key="ProductVersion"):
    """A text of a program's version resource, read from the file's bytes."""
    data = path.read_bytes()
    at = data.find((key + "\0").encode("utf-16-le"))
    assert at >= 0, "%s has no %s" % (path, key)
    at += len(key + "\0") * 2
    while data[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def windows_processes():
    """The command lines of the processes in this run's Wine prefix (Wine's tasklist prints nothing here)."""
    mine = ("WINEPREFIX=%s" % os.environ["WINEPREFIX"]).encode()
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and mine in (entry / "environ").read_bytes().split(b"\0"):
                found.append((entry / "cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace"))
        except OSError:
            pass
    return found


def backend_answers():
    try:
        urllib.request.urlopen("http://127.0.0.1:5115/api/status", timeout=1)
        return True
    except OSError:
        return False


class Paths:
    def __init__(self):
        self.local = windows_variable("LOCALAPPDATA")
        self.local_unix = unix_path(self.local)
        self.start_menu = unix_path(windows_variable("APPDATA")) / "Microsoft/Windows/Start Menu/Programs"
        self.shortcut = self.start_menu / (PRODUCT + ".lnk")
        self.user_data = self.local_unix / PRODUCT
        self.default_dir = self.local + "\\Programs\\" + PRODUCT
        # A blank, Latin letters with accents and Arabic ones.
        self.odd_dir = self.local + "\\Programs\\QIRANO AI OS Ünïcødé تجربة"


def run_setup(setup, *args, timeout=180):
    """Runs a setup program to its end (a 64-bit setup's exit code is its own). NSIS reads /D= only unquoted, and
    Wine quotes an argument with a blank: the folder goes in as words, which Wine joins with blanks."""
    words = [w for a in args for w in (a.split(" ") if a.startswith(("/D=", "_?=")) else [a])]
    return wine(setup if isinstance(setup, str) else windows_path(setup), *words, timeout=timeout)[0]


def run_registered(command, *more):
    """Runs a command line as the uninstall entry states it: a quoted program, then switches."""
    program, switches = re.fullmatch(r'"([^"]+)"(.*)', command).groups()
    return run_setup(program, *switches.split(), *more)


def build_setup(version, numbers, out, backend=None):
    """The setup program of another version, from the same files (the build's makensis arguments), with a backend
    folder to bundle if given."""
    args = [a for a in (BUILD / "setup" / "makensis-args").read_text().split("\n") if a]
    if backend:
        args.append("-DBACKEND_DIR=%s" % backend)
    script = Path(__file__).resolve().parents[2] / "packaging/windows/qirano-ai-os.nsi"
    subprocess.run(["makensis", *args, "-DVERSION=" + version, "-DVERSION_NUMBERS=" + numbers, "-DOUTFILE=%s" % out,
                    str(script)], check=True, capture_output=True)
    return out


class Setup(unittest.TestCase):
    """One prefix for the whole story; the steps run in order, each from the state the last one left."""

    @classmethod
    def setUpClass(cls):
        cls.p = Paths()
        cls.helper = BUILD / "tests/win32/setup_test_helper.exe"
        cls.version = version_resource(SETUP)
        project = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
        assert cls.version == re.search(r"project\(qirano_ai_os VERSION ([0-9.]+)", project).group(1), \
            "the setup's version resource is not the project's version"

    def installed(self, windows_dir):
        folder = unix_path(windows_dir)
        return {name: (folder / name).exists() for name in OWN_FILES}

    def assert_entry(self, windows_dir, version):
        entry = registry(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no uninstall entry")
        uninstaller = windows_dir + "\\uninstall.exe"
        size_kb = sum((unix_path(windows_dir) / n).stat().st_size for n in OWN_FILES if n != "uninstall.exe") // 1024
        self.assertEqual({k: v for k, v in entry.items() if k != "EstimatedSize"}, {
            "DisplayName": PRODUCT,
            "DisplayVersion": version,
            "Publisher": "QIRANO AI OS developers",
            "DisplayIcon": windows_dir + "\\" + EXE + ",0",
            "InstallLocation": windows_dir,
            "UninstallString": '"%s"' % uninstaller,
            "QuietUninstallString": '"%s" /S' % uninstaller,
            "NoModify": 1,
            "NoRepair": 1,
        })
        self.assertIsInstance(entry["EstimatedSize"], int)
        self.assertTrue(size_kb <= entry["EstimatedSize"] <= size_kb + 1024, (size_kb, entry["EstimatedSize"]))

    def test_01_silent_install_into_a_folder_with_a_blank_and_non_ascii_letters(self):
        self.assertEqual(run_setup(SETUP, "/S", "/D=" + self.p.odd_dir), 0)
        self.assertEqual(self.installed(self.p.odd_dir), {n: True for n in OWN_FILES})
        self.assertFalse((unix_path(self.p.odd_dir) / "backend").exists(), "no backend was given to bundle")
        installed_exe = unix_path(self.p.odd_dir) / EXE
        self.assertEqual(version_resource(installed_exe), self.version, "the program and its setup agree")
        self.assertTrue(self.p.shortcut.exists(), "Start-menu shortcut")
        self.assertIn((self.p.odd_dir + "\\" + EXE).encode("utf-16-le"), self.p.shortcut.read_bytes(),
                      "the shortcut points at the installed program")
        self.assert_entry(self.p.odd_dir, self.version)
        self.assertNotIn(PRODUCT, registry(RUN_KEY) or {}, "starting at sign-in is off by default")

    def test_02_the_installed_program_ends_on_the_no_runtime_path(self):
        cwd = WORK / "run"
        cwd.mkdir(exist_ok=True)
        env = {k: v for k, v in ENV.items() if not k.startswith("QIRANO_")}
        errors_file = WORK / "no-runtime.err"
        with open(errors_file, "wb") as errors_out:
            proc = subprocess.Popen(["wine", self.p.odd_dir + "\\" + EXE], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=errors_out)
        # The shell may ask, in a message box titled after it, whether to open the runtime's download page: a user
        # who answers No.
        answered = False
        deadline = time.monotonic() + 90
        while proc.poll() is None and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % PRODUCT], capture_output=True,
                                   text=True).stdout.split()
            if found and not answered:
                subprocess.run(["xdotool", "windowfocus", "--sync", found[0], "key", "n"], capture_output=True)
                answered = True
            time.sleep(0.2)
        if proc.poll() is None:
            proc.kill()
            self.fail("the installed program did not end")
        errors = errors_file.read_text("utf-8", "replace")
        self.assertNotEqual(proc.returncode, 0, errors)
        self.assertTrue(answered or "failed to build Desktop WebView2: " in errors, errors)
        self.assertFalse(backend_answers(), "no backend was started")

    def test_03_setup_and_uninstall_are_refused_while_the_shell_runs(self):
        said = WORK / "holder.out"
        with open(said, "wb") as out:
            holder = subprocess.Popen(["wine", windows_path(self.helper), "hold"], env=ENV, stdin=subprocess.PIPE,
                                      stdout=out, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: said.read_text().strip(), 60, "the helper to try the lock")
            self.assertEqual(said.read_text().strip(), "held")
            other = self.p.local + "\\Programs\\Elsewhere"
            self.assertEqual(run_setup(SETUP, "/S", "/D=" + other), EXIT_SHELL_RUNNING)
            self.assertFalse(unix_path(other).exists(), "a refused setup changes nothing")
            # _?= keeps the uninstaller in place and waits for it, so its exit code is its own.
            uninstaller = self.p.odd_dir + "\\uninstall.exe"
            self.assertEqual(run_setup(uninstaller, "/S", "_?=" + self.p.odd_dir), EXIT_SHELL_RUNNING)
            self.assertEqual(self.installed(self.p.odd_dir), {n: True for n in OWN_FILES})
            self.assertIsNotNone(registry(UNINSTALL_KEY))
        finally:
            holder.stdin.close()
            holder.wait(60)

    def test_04_the_finish_page_says_whether_the_webview2_runtime_is_there(self):
        hklm = r"HKLM\SOFTWARE\WOW6432Node" + "\\" + WEBVIEW2_CLIENT
        hkcu = r"HKCU\Software" + "\\" + WEBVIEW2_CLIENT
        cases = [  # (per machine "pv", per user "pv", the version setup should find)
            (None, None, None),
            ("0.0.0.0", None, None),
            ("", "0.0.0.0", None),
            ("0.0.0.0", "120.0.2210.91", "120.0.2210.91"),
            ("121.0.2277.83", None, "121.0.2277.83"),
        ]
        record = XDG_OPEN_RECORD
        for machine, user, found in cases:
            with self.subTest(machine=machine, user=user):
                for key, value in ((hklm, machine), (hkcu, user)):
                    wine("reg", "delete", key, "/f")
                    if value is not None:
                        wine("reg", "add", key, "/v", "pv", "/t", "REG_SZ", "/d", value, "/f")
                record.unlink(missing_ok=True)
                # A user who leaves the download box ticked.
                code, page = wine(windows_path(self.helper), "drive", windows_path(SETUP), self.p.odd_dir,
                                  "download page", timeout=240)
                self.assertEqual(code, 0, page)
                self.assertIn("exit=0", page)
                if found:
                    self.assertIn("The WebView2 Runtime %s shows its pages." % found, page)
                    self.assertIn("[x] Start %s" % PRODUCT, page)
                    self.assertNotIn("download page", page)
                    self.assertFalse(record.exists(), "nothing was opened")
                else:
                    self.assertIn("is not installed on this computer", page)
                    self.assertIn("[ ] Start %s" % PRODUCT, page)
                    self.assertIn("[x] Open the WebView2 Runtime download page", page)
                    wait_until(record.exists, 30, "the download page to be opened")
                    self.assertIn("arg https://developer.microsoft.com/microsoft-edge/webview2/\n",
                                  record.read_text())
        for key in (hklm, hkcu):
            wine("reg", "delete", key, "/f")
        self.assert_entry(self.p.odd_dir, self.version)

    def wait_uninstalled(self, windows_dir):
        """A silent uninstaller returns at once and works from a copy of itself: wait for its last traces."""
        folder = unix_path(windows_dir)
        try:
            wait_until(lambda: not any((folder / n).exists() for n in OWN_FILES) and registry(UNINSTALL_KEY) is None
                       and not self.p.shortcut.exists(), 120, "the uninstaller to finish")
            wait_until(lambda: not [c for c in windows_processes() if "au_.exe" in c.lower()], 60,
                       "the uninstaller's copy to end")
        except AssertionError as e:
            left = sorted(p.name for p in folder.iterdir()) if folder.exists() else None
            raise AssertionError("%s; left: %s; processes:\n%s" % (e, left, "\n".join(windows_processes()))) from None

    def test_05_silent_uninstall_removes_setups_files_and_keeps_the_users_data(self):
        folder = unix_path(self.p.odd_dir)
        for leftover in (EXE + ".pending", EXE + ".old"):
            (folder / leftover).write_bytes(b"update leftover")
        profile = folder / (EXE + ".WebView2") / "EBWebView" / "Local State"
        profile.parent.mkdir(parents=True)
        profile.write_text("{}")
        settings = self.p.user_data / "settings.json"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text("{}")
        # As Windows runs it: the uninstall entry's quiet command.
        run_registered(registry(UNINSTALL_KEY)["QuietUninstallString"])
        self.wait_uninstalled(self.p.odd_dir)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), [EXE + ".WebView2"], "only the user's data stays")
        self.assertEqual(profile.read_text(), "{}")
        self.assertEqual(settings.read_text(), "{}")
        self.assertNotIn(PRODUCT, registry(RUN_KEY) or {})

    def test_06_an_install_over_an_older_version_keeps_the_users_data(self):
        backend = WORK / "back end"
        for name in ("dashboard_server.py", "lib/helper.py", "__pycache__/dashboard_server.cpython-311.pyc"):
            (backend / name).parent.mkdir(parents=True, exist_ok=True)
            (backend / name).write_text("# " + name)
        older = build_setup("0.0.1", "0.0.1.0", WORK / "older-setup.exe", backend)
        self.assertEqual(version_resource(older), "0.0.1")
        self.assertEqual(run_setup(older, "/S"), 0)
        self.assert_entry(self.p.default_dir, "0.0.1")
        folder = unix_path(self.p.default_dir)
        # The bundled backend, beside the executable, without Python's caches.
        self.assertEqual(sorted(str(p.relative_to(folder / "backend")) for p in (folder / "backend").rglob("*")),
                         ["dashboard_server.py", "lib", "lib/helper.py"])
        profile = folder / (EXE + ".WebView2") / "profile"
        profile.parent.mkdir()
        profile.write_text("kept")
        (folder / (EXE + ".pending")).write_bytes(b"an update for the older version")
        # No /D: the new version goes where the old one is; /AUTOSTART chooses the start at sign-in.
        self.assertEqual(run_setup(SETUP, "/S", "/AUTOSTART"), 0)
        self.assert_entry(self.p.default_dir, self.version)
        self.assertEqual(version_resource(folder / EXE), self.version)
        self.assertFalse((folder / (EXE + ".pending")).exists(), "the older version's pending update is gone")
        self.assertFalse((folder / "backend").exists(), "the new version bundles no backend")
        self.assertEqual(profile.read_text(), "kept")
        self.assertEqual((self.p.user_data / "settings.json").read_text(), "{}")
        self.assertEqual(registry(RUN_KEY).get(PRODUCT), '"%s\\%s"' % (self.p.default_dir, EXE))

    def test_07_purge_removes_the_users_data_too(self):
        folder = unix_path(self.p.default_dir)
        run_registered(registry(UNINSTALL_KEY)["UninstallString"], "/S", "/PURGE")
        self.wait_uninstalled(self.p.default_dir)
        wait_until(lambda: not folder.exists() and not self.p.user_data.exists(), 60, "the user's data to go")
        self.assertNotIn(PRODUCT, registry(RUN_KEY) or {})


if __name__ == "__main__":
    if len(sys.argv) < 3 or not os.environ.get("WINEPREFIX"):
        sys.exit(__doc__)
    BUILD, SETUP = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], failfast=True)
