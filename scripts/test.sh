#!/usr/bin/env bash
# Builds everything and runs every test: unit, script (Node.js), integration and end-to-end tests,
# then the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer, then a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

jobs=$(nproc)

echo "== layers (every include under src/ points down)"
python3 scripts/check_layers.py

echo "== build (warnings are errors)"
cmake -S . -B build -DQIRANO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

echo "== build under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DQIRANO_WERROR=ON -DQIRANO_SANITIZE=ON -DQIRANO_UNIT_ONLY=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing (bounded)"
  bash scripts/fuzz.sh
fi

echo "== unit tests under sanitizers"
ctest --test-dir build-asan -L unit -j"$jobs" --output-on-failure

echo "== all tests"
ctest --test-dir build -j"$jobs" --output-on-failure
