#!/usr/bin/env bash
# Runs one Windows program under Wine, with a time limit, in the session scripts/wine-session.sh set up (CTest's
# emulator for the Windows build). Usage: wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "wine-run: no Wine session; run the tests through scripts/wine-session.sh" >&2
  exit 1
fi
exec timeout --kill-after=10 "${QIRANO_WINE_TIMEOUT:-300}" wine "$@"
