#!/usr/bin/env bash
# Builds the search benchmark and prints its figures: Open over a 100,000-row
# lookup to the first painted grid, and one search at a time, each against the
# same statement loaded by the data layer alone (ROWS and RUNS to change).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_build r11-bench-search
bench_offscreen
"$build/bench/search/r11-bench-search" --rows "${ROWS:-100000}" --runs "${RUNS:-5}"
