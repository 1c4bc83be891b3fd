#!/usr/bin/env bash
# The whole test suite from a fresh machine: packages, configure, build, ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD:-build}
cmake --preset default -B "$BUILD"
cmake --build "$BUILD" -j "$(nproc)"
export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
