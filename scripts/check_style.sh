#!/usr/bin/env bash
# Fails on any formatting finding (.clang-format) or clang-tidy finding (.clang-tidy) in src/, the GTK port included.
# Usage: check_style.sh [BUILD_DIR]   (default build; it must be configured, for its compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
jobs=${JOBS:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check_style: $build/compile_commands.json is missing; configure the build first" >&2
  exit 1
fi

mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | sort)

echo "check_style: clang-format on ${#sources[@]} files"
clang-format-14 --dry-run -Werror "${sources[@]}"

# Every translation unit under src/ that the build compiles; the headers come in through them.
echo "check_style: clang-tidy"
if ! run-clang-tidy-14 -p "$build" -j "$jobs" -quiet "$PWD/src/" >"$build/clang-tidy.log" 2>&1; then
  grep -E -A3 'warning:|error:' "$build/clang-tidy.log" | head -n 200
  echo "check_style: clang-tidy findings (full log: $build/clang-tidy.log)" >&2
  exit 1
fi
