#!/usr/bin/env bash
# Runs a command (usually ctest over the Windows build) inside a private Wine session: a fresh 64-bit prefix in a
# temporary folder and a virtual display of its own, both removed afterwards, however the command ends.
# Usage: wine-session.sh COMMAND [ARGS...]
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/qirano-wine.XXXXXX")
xvfb_pid=
cleanup() {
  local status=$?
  # The Wine server first: it holds the prefix open and talks to the display.
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number no other server holds: Xvfb picks it and writes it to the descriptor.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 1 100); do
  if read -r -t 0.1 display <&"$display_fd" 2>/dev/null && [ -n "$display" ]; then break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "wine-session: Xvfb did not start" >&2; exit 1; }
done
[ -n "$display" ] || { echo "wine-session: Xvfb named no display" >&2; exit 1; }
exec {display_fd}>&-

export DISPLAY=":$display"
export WINEPREFIX="$work/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or Gecko installers: neither is needed, and both would ask over the network.
export WINEDLLOVERRIDES="mscoree,mshtml="

echo "wine-session: display $DISPLAY, prefix $WINEPREFIX"
timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
# A crashing test program must end, not wait for someone to close a dialog.
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
timeout 60 wineserver -w || true

"$@"
