#!/usr/bin/env bash
# Builds the benchmark and a plant database of one line and day with 100,000
# report rows (when missing), then times the report query both ways.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
db="${BENCH_DB:-$build/bench-query-100k.db}"
bench_build r11-plantdb r11-bench-query r11plantdbcli
export R11_PASSWORD="${R11_PASSWORD:-bench}" R11_ROLE_PASSWORD="${R11_ROLE_PASSWORD:-bench-role}"
if [ ! -f "$db" ]; then
  "$build/tools/r11-plantdb/r11-plantdb" create "$db" --carcasses 100000 --days 1 --lines 1 --ph-rate 1 --seed 7
fi
"$build/bench/query/r11-bench-query" "$db" --line 1 --date 04/03/2024 --runs "${RUNS:-3}"
