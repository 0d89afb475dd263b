#!/usr/bin/env bash
# Builds the shell and runs it on the bundled demo backend, which the shell launches itself.
# Without a display ($DISPLAY empty) it runs a short headless tour instead and writes screenshots to
# $QIRANO_SCREENSHOTS (default: ./screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target qirano-ai-os
exe=$(find build -type f -name qirano-ai-os -perm -u+x | head -n 1)
export QIRANO_BACKEND_DIR="$PWD/examples/backend"

if [ -n "${DISPLAY:-}" ]; then
  exec "$exe"
fi
# The system Python: the harness reads the tray over D-Bus with its GObject bindings (python3-gi).
exec dbus-run-session -- /usr/bin/python3 scripts/demo_tour.py "$exe" "${QIRANO_SCREENSHOTS:-$PWD/screenshots}"
