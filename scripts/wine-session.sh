#!/usr/bin/env bash
# Runs a command (usually ctest over the Windows build) inside a private Wine session: a fresh 64-bit prefix in a
# temporary folder and a virtual display of its own, both removed afterwards, however the command ends.
#
# The Wine server and Wine's own background programs (services, plugplay, winedevice, rpcss, the desktop's
# explorer) are started here, once, with their output going to a log: started by a test program instead, they
# would inherit its standard output and error and, living on while any other Wine program runs, hold them open
# long after the test has ended. The server is persistent (-p), so it never exits between two test programs and
# none of them starts those programs again.
# Usage: wine-session.sh COMMAND [ARGS...]
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/qirano-wine.XXXXXX")
# Set before anything can fail: the clean-up ends the server of this prefix and no other.
export WINEPREFIX="$work/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or Gecko installers: neither is needed, and both would ask over the network.
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid=
keeper_pid=
wine_started=
cleanup() {
  local status=$?
  # The Wine server first: it holds the prefix open and talks to the display. -k ends it and every program of
  # this prefix; -w waits until it has gone.
  if [ -n "$wine_started" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$keeper_pid" ]; then
    kill "$keeper_pid" 2>/dev/null || true
    wait "$keeper_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts Xvfb on a display number no other server holds; it writes that number to the descriptor given by
# -displayfd. The descriptor is a FIFO only Xvfb writes to, read in one blocking read with a deadline: the number
# and its newline come in two writes, and Xvfb's exit ends the read at once. Sets `display`; on failure prints why.
start_display() {
  local attempt=$1
  local fifo="$work/display-$attempt" log="$work/xvfb-$attempt.log"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" </dev/null >"$log" 2>&1 &
  xvfb_pid=$!
  display=
  local reason
  if read -r -t 30 display <"$fifo" && [[ $display =~ ^[0-9]+$ ]]; then return 0; fi
  if kill -0 "$xvfb_pid" 2>/dev/null && [ "$(ps -o stat= -p "$xvfb_pid" | cut -c1)" != Z ]; then
    reason="it named no display within 30 s (read: \"$display\")"
  else
    reason="it exited before naming a display"
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  echo "wine-session: Xvfb did not start (attempt $attempt): $reason; its log:" >&2
  sed 's/^/  /' "$log" >&2
  return 1
}
start_display 1 || start_display 2 || exit 1
export DISPLAY=":$display"

echo "wine-session: display $DISPLAY, prefix $WINEPREFIX"
wine_log="$work/wine.log"
wine_started=1
# A persistent server, its output in the log; it goes into the background once it listens.
mkdir "$WINEPREFIX"
timeout 60 wineserver -p </dev/null >>"$wine_log" 2>&1 || { cat "$wine_log" >&2; exit 1; }
# The prefix, and with it the services; their output goes to the log, not to a test.
timeout 300 wine wineboot -i </dev/null >>"$wine_log" 2>&1 || { cat "$wine_log" >&2; exit 1; }
# A crashing test program must end, not wait for someone to close a dialog.
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null \
  >>"$wine_log" 2>&1 || { cat "$wine_log" >&2; exit 1; }
# The desktop's explorer ends soon after the desktop's last program: a program that waits for input that never
# comes (its stdin a FIFO it holds open itself) keeps it for the whole session. Then the desktop, and with it the
# explorer, asked for by a program whose output goes to the log.
mkfifo "$work/keeper"
wine cmd.exe /c pause <>"$work/keeper" >>"$wine_log" 2>&1 &
keeper_pid=$!
timeout 60 wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >>"$wine_log" 2>&1 || {
  cat "$wine_log" >&2
  exit 1
}

"$@"
