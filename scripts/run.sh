#!/usr/bin/env bash
# Builds the shell and runs it on the bundled demo backend.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "The desktop app is not wired yet: this builds the core and its tests only."
