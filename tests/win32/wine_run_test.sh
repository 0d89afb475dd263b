#!/usr/bin/env bash
# scripts/wine-run.sh against the two ways a Windows test program could keep CTest waiting: it never ends, or it
# ends and leaves a program running that holds its output. Runs inside a Wine session.
# Usage: wine_run_test.sh WINE-RUN.sh TEST-CHILD.exe
set -uo pipefail
wine_run=$1
child=$2
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A program that never ends is stopped at the limit, and the failure names it.
output=$(QIRANO_WINE_TIMEOUT=3 bash "$wine_run" "$child" sleep 2>&1)
status=$?
[ "$status" -eq 124 ] || fail "a program past its limit ended with status $status, not 124"
[[ $output == *"$(basename "$child") did not end within 3 s"* ]] ||
  fail "the message at the limit does not name the program: $output"

# A program that ends at once and leaves a grandchild sleeping 60 s: the command substitution returns when
# wine-run.sh's output closes, which must be while the grandchild still runs.
work=$(mktemp -d "${TMPDIR:-/tmp}/qirano-wine-run-test.XXXXXX")
grandchild=
cleanup() {
  if [ -n "$grandchild" ]; then
    kill "$grandchild" 2>/dev/null
    for _ in $(seq 1 200); do [ -e "/proc/$grandchild" ] || break; sleep 0.1; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
output=$(bash "$wine_run" "$child" orphan "Z:${work//\//\\}" 2>&1) || fail "the program that left a grandchild failed: $output"
# The grandchild says it has started; then its process carries the folder's name in its command line.
for _ in $(seq 1 300); do [ -s "$work/grandchild.pid" ] && break; sleep 0.1; done
[ -s "$work/grandchild.pid" ] || fail "the grandchild never started"
name=$(basename "$work")
for process in /proc/[0-9]*; do
  command=$({ tr '\0' ' ' <"$process/cmdline"; } 2>/dev/null) || continue
  if [[ $command == *grandchild*"$name"* ]]; then grandchild=${process#/proc/}; fi
done
[ -n "$grandchild" ] || fail "wine-run.sh returned only after the grandchild it left had ended"

[ "$failures" -eq 0 ] && echo "wine-run.sh: both cases passed"
exit $((failures > 0))
