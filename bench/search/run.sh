#!/usr/bin/env bash
# Builds the search benchmark and prints its figures: Open over a 100,000-row
# lookup to the first painted grid, and one search at a time, each against the
# same statement loaded by the data layer alone (ROWS and RUNS to change).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target r11-bench-search -j2 >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$build/xdg-runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$build/bench/search/r11-bench-search" --rows "${ROWS:-100000}" --runs "${RUNS:-5}"
