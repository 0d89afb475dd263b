#!/usr/bin/env bash
# Builds the shell and the bare one-view program and prints the end-to-end figures (bench/e2e/README.md).
# chromium, the peer the memory and start-up figures are read against, is installed here when missing.
# Arguments go to bench/e2e/run_bench.py (e.g. --runs 3).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
if ! command -v chromium >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench: chromium is missing (run as root to install it)" >&2
    exit 1
  fi
  echo "bench: installing chromium"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends chromium
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target qirano-ai-os bare_view
# Debian's python3: the harness needs its GObject bindings.
/usr/bin/python3 bench/e2e/run_bench.py build/src/app/qirano-ai-os build/bench/e2e/bare_view "$@"
