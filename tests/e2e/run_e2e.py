#!/usr/bin/env python3
"""Runs the end-to-end suite against the given executable, inside a D-Bus session of its own.

Usage: run_e2e.py PATH/TO/qirano-ai-os [unittest arguments, e.g. -k tray]
"""
import os
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if os.environ.get("QIRANO_E2E_SESSION") != "inside":
        # Our own session bus: GTK would otherwise start daemons of its own that outlive the run.
        os.environ["QIRANO_E2E_SESSION"] = "inside"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    os.environ["QIRANO_E2E_EXE"] = str(Path(sys.argv[1]).resolve())
    sys.path.insert(0, str(HERE))
    import harness  # noqa: E402

    harness.SESSION.start()
    try:
        argv = [sys.argv[0], "discover", "-s", str(HERE), "-p", "test_*.py", "-v", *sys.argv[2:]]
        program = unittest.main(module=None, argv=argv, exit=False)
    finally:
        harness.SESSION.stop()
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
