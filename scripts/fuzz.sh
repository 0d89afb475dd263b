#!/usr/bin/env bash
# Builds the IPC parser fuzz target (CMake target ipc_message_fuzz: clang's libFuzzer plus ASan and UBSan) in
# build-fuzz/ and runs it for a bounded time from the seed corpus. Any crash, leak, sanitizer report or broken round
# trip fails the run. FUZZ_SECONDS sets the time budget (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

out=build-fuzz
CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} \
  cmake -S . -B "$out" -DQIRANO_FUZZ=ON -DQIRANO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"${JOBS:-$(nproc)}" --target ipc_message_fuzz
mkdir -p "$out/corpus" "$out/artifacts"

# The first corpus directory collects what the run discovers; the committed seeds stay untouched.
# libFuzzer's progress lines go to a log; on failure its tail (with the sanitizer report) is shown.
log="$out/fuzz.log"
if ! "$out/tests/fuzz/ipc_message_fuzz" \
  -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict=tests/fuzz/ipc_message.dict -artifact_prefix="$out/artifacts/" \
  "$out/corpus" tests/fuzz/corpus >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "fuzz: the IPC parser target failed (full log: $log)" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units)' "$log"
