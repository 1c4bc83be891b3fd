#!/usr/bin/env bash
# The Debian packages from a fresh clone: installs what building and
# packaging need (not the test tools), configures a build of what ships for
# /usr with Debian's build flags (no tests), builds it, runs cpack and checks
# the packages with lintian. They land in the build folder (BUILD, default
# build-package); their paths are the last lines printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build package
BUILD=${BUILD:-build-package}
cmake --preset package -B "$BUILD"
cmake --build "$BUILD" -j "$(nproc)"
rm -f "$BUILD"/*.deb
(cd "$BUILD" && cpack)
lintian --fail-on error,warning --display-info "$BUILD"/*.deb
ls "$(realpath "$BUILD")"/*.deb
