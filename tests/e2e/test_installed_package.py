"""The Debian package as a user meets it (run by scripts/test_packages.sh deb after `apt-get install`): the command
/usr/bin/qirano-ai-os starts the packaged executable, both pages load with the bridge, and a page's update request
moves nothing, because the package manager owns the files. Skipped unless QIRANO_E2E_INSTALLED names the command."""
import hashlib
import os
import unittest
from pathlib import Path

import harness as h
from harness import SESSION
from test_debug_switch import StderrReader

INSTALLED = os.environ.get("QIRANO_E2E_INSTALLED")
PACKAGED_EXE = Path("/usr/lib/qirano-ai-os/qirano-ai-os")
DESKTOP_AT_START = (280, 110, 1360, 860)


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


@unittest.skipUnless(INSTALLED, "runs against the installed package (scripts/test_packages.sh deb)")
class InstalledPackage(h.ShellTestCase):
    @classmethod
    def launch(cls):
        app = h.App(SESSION, INSTALLED, env={"QIRANO_DEBUG": "1"})
        cls.err = StderrReader(app.proc.stderr)
        return app

    @classmethod
    def clean_up(cls):
        PACKAGED_EXE.with_name(PACKAGED_EXE.name + ".pending").unlink(missing_ok=True)

    def test_01_the_command_starts_the_packaged_executable(self):
        app = self.app
        self.assertEqual(os.readlink("/proc/%d/exe" % app.pid), str(PACKAGED_EXE))
        self.assertEqual(h.rect(app.desktop), DESKTOP_AT_START)
        self.assertTrue(h.mapped(app.desktop))
        for who in ("desktop", "island"):
            loaded = self.backend.reports(who, "loaded")[0]["data"]
            self.assertEqual((loaded["bridge"], loaded["source"], loaded["ipc"]), (True, who, True), who)
        self.assertTrue(h.window_icons(app.desktop), "the desktop window carries its icon")

    def test_02_an_update_request_moves_nothing(self):
        pending = PACKAGED_EXE.with_name(PACKAGED_EXE.name + ".pending")
        pending.write_bytes(b"#!/bin/sh\nexit 0\n")
        pending.chmod(0o755)
        before = digest(PACKAGED_EXE)
        self.backend.send_js("desktop", "QiranoHostBridge.applyBinaryUpdate()")
        h.wait_until(lambda: [line for line in self.err.all() if "update: self-update is off in this build" in line],
                     20, "the debug line that says why nothing was applied")
        # The shell stays and answers its page; both files are as they were.
        self.assertEqual(self.backend.run_js("desktop", "1 + 1"), 2)
        self.assertIsNone(self.app.proc.poll())
        self.assertTrue(pending.exists())
        self.assertEqual(digest(PACKAGED_EXE), before)
        self.assertFalse([line for line in self.err.all() if "moved over the executable" in line])

    def test_99_quit(self):
        self.assertEqual(self.app.quit(), 0)
