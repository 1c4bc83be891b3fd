#!/usr/bin/env bash
# Builds the benchmark and a plant database of one line and one day with
# 100,000 carcasses, all declassified for pH (when missing), then prints the
# figures: a 1,000-value list under key 4 and the report's rows.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
db="${BENCH_DB:-$build/bench-clausula-100k.db}"
bench_build r11-plantdb r11-bench-clausula
export R11_PASSWORD="${R11_PASSWORD:-bench}" R11_ROLE_PASSWORD="${R11_ROLE_PASSWORD:-bench-role}"
if [ ! -f "$db" ]; then
  "$build/tools/r11-plantdb/r11-plantdb" create "$db" --carcasses 100000 --days 1 --lines 1 --ph-rate 1
fi
"$build/bench/clausula/r11-bench-clausula" "$db" --line 1 --date 04/03/2024 --runs "${RUNS:-5}" --values 1000
