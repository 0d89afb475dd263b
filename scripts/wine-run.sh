#!/usr/bin/env bash
# Runs one Windows program under Wine, with a time limit, in the session scripts/wine-session.sh set up (CTest's
# emulator for the Windows build). Usage: wine-run.sh PROGRAM.exe [ARGS...]
#
# The program writes into a file of this script's own, copied out once the program has ended: whatever it leaves
# running (a child, a Wine program it caused to start) may hold that file, never the caller's pipes, so CTest sees
# the test end when the program ends. A program still running after QIRANO_WINE_TIMEOUT seconds (300 by default)
# is stopped, with everything it started in its process group, and the test fails with the program's name.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "wine-run: no Wine session; run the tests through scripts/wine-session.sh" >&2
  exit 1
fi
limit=${QIRANO_WINE_TIMEOUT:-300}
output=$(mktemp "${TMPDIR:-/tmp}/qirano-wine-run.XXXXXX")
trap 'rm -f "$output"' EXIT
status=0
timeout --kill-after=10 "$limit" wine "$@" </dev/null >"$output" 2>&1 || status=$?
cat "$output"
# 124: ended by the limit's SIGTERM; 137: by the SIGKILL that follows 10 s later.
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "wine-run: $(basename "$1") did not end within $limit s and was stopped" >&2
fi
exit "$status"
