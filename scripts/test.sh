#!/usr/bin/env bash
# Builds everything and runs every test: the style check of src/ (clang-format, clang-tidy); unit, script (Node.js),
# integration and end-to-end tests; the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer; the
# unit and backend integration tests under ThreadSanitizer; a bounded fuzz run; and the Windows build (MinGW-w64)
# with its tests under Wine; then the packages (scripts/package.sh), installed, started and removed
# (scripts/test_packages.sh). Every compiler call goes through ccache, so a second run rebuilds little. Each
# stage's time is listed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

jobs=$(nproc)
export JOBS=$jobs
# The WebView2 SDK for the Windows build: QIRANO_WEBVIEW2_SDK if set, else the copy kept beside the checkout on
# these machines, else the build downloads it.
webview2_sdk=${QIRANO_WEBVIEW2_SDK:-}
if [[ -z $webview2_sdk && -d ../shared/webview2-sdk ]]; then webview2_sdk=$(realpath ../shared/webview2-sdk); fi
timings=()

stage() {
  local name=$1
  shift
  echo "== $name"
  local start=$SECONDS
  "$@"
  timings+=("$(printf '%5ds  %s' $((SECONDS - start)) "$name")")
}

stage "layers (every include under src/ points down)" python3 scripts/check_layers.py

build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DQIRANO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

stage "build (warnings are errors)" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "style of src/ (clang-format, clang-tidy)" bash scripts/check_style.sh build
stage "build under AddressSanitizer + UndefinedBehaviorSanitizer" \
  build build-asan -DQIRANO_SANITIZE=ON -DQIRANO_UNIT_ONLY=ON -DCMAKE_BUILD_TYPE=Debug
# The backend integration tests drive the tunnel worker and the forwarding threads against real servers and
# processes; the GTK port stays out (its libraries are not built for ThreadSanitizer).
stage "build under ThreadSanitizer" \
  build build-tsan -DQIRANO_TSAN=ON -DQIRANO_GUI=OFF -DQIRANO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "Windows build (MinGW-w64, warnings are errors)" \
  build build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DQIRANO_WEBVIEW2_SDK=$webview2_sdk"
stage "fuzzing (bounded)" bash scripts/fuzz.sh
stage "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer" \
  ctest --test-dir build-asan -L unit -j"$jobs" --output-on-failure --no-tests=error
stage "unit and backend integration tests under ThreadSanitizer" \
  env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -L 'unit|integration' -j"$jobs" --output-on-failure --no-tests=error
stage "all tests" ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error
# A fresh Wine prefix and a virtual display for this run only, removed afterwards.
stage "Windows tests under Wine" \
  bash scripts/wine-session.sh ctest --test-dir build-win -L wine -j"$jobs" --output-on-failure --no-tests=error
# The packages as a user meets them: built into dist/, then the Debian package installed, started and purged (as
# root), and the Windows setup program run under Wine in a prefix of its own.
stage "packages (build)" env "QIRANO_WEBVIEW2_SDK=$webview2_sdk" bash scripts/package.sh
stage "packages (install, start, remove)" bash scripts/test_packages.sh

echo "== stage times"
printf '%s\n' "${timings[@]}"
