#!/usr/bin/env bash
# The Debian package from a fresh clone: installs what the build needs,
# configures a build of what ships for /usr (no tests), builds it and runs
# `cpack -G DEB`. The package lands in the build folder (BUILD, default
# build-package); its path is the last line printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD:-build-package}
cmake --preset package -B "$BUILD"
cmake --build "$BUILD" -j "$(nproc)"
rm -f "$BUILD"/r11ph_*.deb
(cd "$BUILD" && cpack -G DEB)
ls "$PWD/$BUILD"/r11ph_*.deb
