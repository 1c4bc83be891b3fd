#!/usr/bin/env bash
# Builds the window benchmark and prints what a user waits for on a day of
# ROWS carcasses (600 unless told): the export call to the report window
# painted, and Visualiza to the preview's first page painted.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_build r11-bench-window
bench_offscreen
"$build/bench/window/r11-bench-window" --rows "${ROWS:-600}" --runs "${RUNS:-5}"
