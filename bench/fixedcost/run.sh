#!/usr/bin/env bash
# The fixed cost of a run: `r11-report` on a day without a row (process start,
# loading its libraries, the two password checks, the session set-up, the
# report query, the one page or the CSV header), as CPU time of the process.
# Runs the PDF and the CSV output alternately and prints the median and the
# spread of each against the goal of 0.06 s.
#
# Usage: bench/fixedcost/run.sh
# Env:   RUNS=21  BUILD_DIR=build-bench  WORK=BUILD_DIR/fixedcost
set -euo pipefail
. "$(dirname "$0")/../common.sh"
RUNS=${RUNS:-21}
WORK=${WORK:-$build/fixedcost}
mkdir -p "$WORK"
bench_offscreen
export R11_PASSWORD="${R11_PASSWORD:-bench}" R11_ROLE_PASSWORD="${R11_ROLE_PASSWORD:-bench-role}"
bench_build r11-plantdb r11-report
plantdb="$build/tools/r11-plantdb/r11-plantdb"
report="$build/tools/r11-report/r11-report"
measure="$root/bench/measure.py"

db="$WORK/plant.db"
# One carcass, none declassified for pH: the report's day has no row.
[ -f "$db" ] || "$plantdb" create "$db" --carcasses 1 --days 1 --lines 1 --ph-rate 0 >/dev/null
run=("$report" --server "sqlite:$db" --user demo --line 1 --date 04/03/2024)
"${run[@]}" --csv "$WORK/rows.csv"
[ "$(wc -l < "$WORK/rows.csv")" = 1 ] || { echo "the day has rows: $WORK/rows.csv" >&2; exit 1; }

: > "$WORK/pdf.txt"
: > "$WORK/csv.txt"
for ((r = 0; r < RUNS; r++)); do
    "$measure" "${run[@]}" --pdf "$WORK/out.pdf" >> "$WORK/pdf.txt"
    "$measure" "${run[@]}" --csv "$WORK/out.csv" >> "$WORK/csv.txt"
done
echo "# $(date -u +%FT%TZ) $(nproc) cpu, load $(cut -d' ' -f1-3 /proc/loadavg), $RUNS runs each, alternating"
printf "%-6s | %9s %9s %9s | %9s %9s\n" output "cpu med" "cpu min" "cpu max" "wall med" "peak MiB"
for out in pdf csv; do
    sort -g -k2 "$WORK/$out.txt" | awk -v o="$out" '{ w[NR] = $1; c[NR] = $2; m[NR] = $3 }
        END { k = int((NR + 1) / 2); printf "%-6s | %8.1fms %8.1fms %8.1fms | %8.1fms %9.1f\n", o, c[k] * 1000, c[1] * 1000, c[NR] * 1000, w[k] * 1000, m[k] / 1024 }'
done
echo "# goal: at most 60 ms of CPU for a run with no rows"
