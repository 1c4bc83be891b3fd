#!/usr/bin/env bash
# The whole test suite from a fresh machine: packages, configure, build, ctest.
# The build is the one that ships: for /usr, with Debian's build flags, so the
# packaging test makes and checks the Debian packages from these very binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD:-build}
cmake --preset default -B "$BUILD" -DCMAKE_INSTALL_PREFIX=/usr -DR11_DEBIAN_FLAGS=ON
cmake --build "$BUILD" -j "$(nproc)"
export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
