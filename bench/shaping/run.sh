#!/usr/bin/env bash
# Shaping through our PDF writer at the archive format's limits
# (docs/archive-format.md: 2,000,000 items, 16,777,216 characters), against
# the same number of ASCII texts in the same run: the time and peak memory of
# each, and the ratio of each kind to ASCII.
#
# Usage: bench/shaping/run.sh               (BUILD_DIR: the build folder, default build-bench)
# Env:   ITEMS=2000000  LONG=1048576  WORK=/tmp/r11_shaping_bench
set -euo pipefail
. "$(dirname "$0")/../common.sh"
ITEMS=${ITEMS:-2000000}
LONG=${LONG:-1048576}
WORK=${WORK:-/tmp/r11_shaping_bench}
mkdir -p "$WORK"
bench_build r11-shapingbench
bench_offscreen
BENCH="$build/bench/shaping/r11-shapingbench"

seconds() { "$BENCH" "$1" "$2" "$WORK/$1.pdf" 2>&1 >/dev/null | grep -o '^[a-z]* [0-9]*: .*' | tail -1; }
ascii=$(seconds ascii "$ITEMS")
echo "$ascii"
for kind in scripts missing; do
  line=$(seconds "$kind" "$ITEMS")
  ratio=$(awk -v a="${ascii#*: }" -v b="${line#*: }" 'BEGIN { printf "%.1f", (b + 0) / (a + 0) }')
  echo "$line  (${ratio}x ASCII)"
done
# One text of the longest length a text may have, of letters no font holds;
# 16 of them make the characters' limit.
seconds private "$LONG"
