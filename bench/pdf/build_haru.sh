#!/usr/bin/env bash
# Builds the libharu peer (peer_haru.c) into the benchmark build folder and
# prints its path: $build/bench/pdf/peer_haru (build: BUILD_DIR, default
# build-bench, as bench/common.sh says). Rebuilt only when the source is
# newer. Plain cc, not CMake: the peer is one C file and must not depend on
# the project's configuration.
#
# Usage: bench/pdf/build_haru.sh          Env: CC=cc  BUILD_DIR=build-bench
# Needs: libhpdf-dev, fonts-liberation2, fonts-dejavu-core.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
CC=${CC:-cc}
src="$root/bench/pdf/peer_haru.c"
out="$build/bench/pdf/peer_haru"
if ! echo '#include <hpdf.h>' | "$CC" -E -x c - >/dev/null 2>&1; then
    echo "libharu missing (no hpdf.h): apt-get install libhpdf-dev" >&2
    exit 1
fi
if [ ! -x "$out" ] || [ "$src" -nt "$out" ]; then
    mkdir -p "$(dirname "$out")"
    "$CC" -std=c11 -O2 -Wall -Wextra -o "$out" "$src" -lhpdf -lm
fi
echo "$out"
