#!/usr/bin/env bash
# The rows as a spreadsheet beside the rows as CSV: `r11-report --xlsx` and
# `r11-report --csv` on the same day (process start, login and session set-up,
# the report query, every row written), at 1,000, 100,000 and 300,000 rows,
# runs alternating. Each size gets a plant database of one line and one day
# whose carcasses are all declassified for pH. Prints, per size, the medians
# of wall time, CPU time and peak memory (GNU time -v) of both and the ratio
# of their wall times; then the growth of each output's peak memory per row
# between the smallest and the largest size, which should be about nothing:
# both stream the rows, the workbook in libxlsxwriter's constant-memory mode.
#
# Usage: bench/xlsx/run.sh
# Env:   SIZES="1000 100000 300000"  RUNS=3  BUILD_DIR=build-bench  WORK=BUILD_DIR/xlsx
# Needs: time (GNU time).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
SIZES=${SIZES:-"1000 100000 300000"}
RUNS=${RUNS:-3}
WORK=${WORK:-$build/xlsx}
mkdir -p "$WORK"
[ -x /usr/bin/time ] || { echo "apt-get install time" >&2; exit 1; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$WORK/xdg}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export R11_PASSWORD="${R11_PASSWORD:-bench}" R11_ROLE_PASSWORD="${R11_ROLE_PASSWORD:-bench-role}"
bench_build r11-plantdb r11-report
plantdb="$build/tools/r11-plantdb/r11-plantdb"
report="$build/tools/r11-report/r11-report"
day=04/03/2024

# One timed run under GNU time: prints "wall_s cpu_s peak_KiB".
measure() {
    /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || { cat "$WORK/stderr.txt" "$WORK/time.txt" >&2; exit 1; }
    awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
        END { printf "%.3f %.3f %d\n", w, u + s, m }' "$WORK/time.txt"
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "# $(date -u +%FT%TZ) $(nproc) cpu, load $(cut -d' ' -f1-3 /proc/loadavg), median of $RUNS run(s)"
printf "%8s | %8s %8s %9s %9s | %8s %8s %9s | %9s\n" rows xlsx_s xlsx_cpu xlsx_MiB xlsx_MB csv_s csv_cpu csv_MiB "xlsx/csv"
first="" last=""
declare -A peak
for n in $SIZES; do
    db="$WORK/plant-$n.db"
    [ -f "$db" ] || "$plantdb" create "$db" --carcasses "$n" --days 1 --lines 1 --ph-rate 1 >/dev/null
    run=("$report" --server "sqlite:$db" --user demo --line 1 --date "$day")
    : > "$WORK/xlsx.txt"
    : > "$WORK/csv.txt"
    for ((r = 1; r <= RUNS; r++)); do
        measure "${run[@]}" --xlsx "$WORK/rows-$n.xlsx" >> "$WORK/xlsx.txt"
        measure "${run[@]}" --csv "$WORK/rows-$n.csv" >> "$WORK/csv.txt"
    done
    rows=$(($(wc -l < "$WORK/rows-$n.csv") - 1))
    col() { cut -d' ' -f"$2" "$WORK/$1.txt" | median; }
    awk -v n="$rows" -v xs="$(col xlsx 1)" -v xc="$(col xlsx 2)" -v xk="$(col xlsx 3)" -v xb="$(stat -c %s "$WORK/rows-$n.xlsx")" \
        -v cs="$(col csv 1)" -v cc="$(col csv 2)" -v ck="$(col csv 3)" \
        'BEGIN { printf "%8d | %8.3f %8.3f %9.1f %9.1f | %8.3f %8.3f %9.1f | %8.2fx\n", n, xs, xc, xk / 1024, xb / 1e6, cs, cc, ck / 1024, xs / cs }'
    peak[$n]="$rows $(col xlsx 3) $(col csv 3)"
    [ -n "$first" ] || first=$n
    last=$n
done
echo "# xlsx_MB: the workbook's size; xlsx/csv: wall time of --xlsx over --csv's"
if [ "$first" != "$last" ]; then
    read -r ra xa ca <<< "${peak[$first]}"
    read -r rb xb cb <<< "${peak[$last]}"
    awk -v a="$ra" -v b="$rb" -v xa="$xa" -v xb="$xb" -v ca="$ca" -v cb="$cb" \
        'BEGIN { printf "# peak memory per row, %d to %d rows: --xlsx %.3f KiB, --csv %.3f KiB\n", a, b, (xb - xa) / (b - a), (cb - ca) / (b - a) }'
fi
