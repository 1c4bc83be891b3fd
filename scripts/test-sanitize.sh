#!/usr/bin/env bash
# The whole test suite again, built with address, undefined-behaviour and leak
# sanitizers. Suppressions name only code outside ours, each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build test
BUILD=${BUILD:-build-asan}
cmake --preset sanitize -B "$BUILD"
cmake --build "$BUILD" -j "$(nproc)"
export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
# ASan intercepts dlopen, so r11-host's run path no longer applies to its
# dlopen of the plug-in by soname: name the plug-in's folder for the loader.
export LD_LIBRARY_PATH="$PWD/$BUILD/src/frame${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_odr_violation=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" -LE no-sanitize
