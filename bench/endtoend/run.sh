#!/usr/bin/env bash
# The whole headless run as a user starts it, against the ReportLab peer on the
# same rows: `r11-report --pdf` (process start, login and session set-up, the
# report query, the legend, every page written to PDF) and the peer drawing
# the same page from those rows as CSV. Each size gets a plant database of one
# line and one day whose carcasses are all declassified for pH; the report's
# own CSV of that day is the peer's input. A lean C library (libharu,
# bench/pdf/peer_haru.c) draws the same pages from the same CSV too, without
# any query. Prints, per size, the medians of wall time, CPU time and peak
# memory of ours and the ReportLab peer, the ratios of wall time and peak
# memory, and our CPU time over the C peer's; then `r11-report --csv` at each size (peak memory), and
# the growth of our peak memory per row between the smallest and the largest
# size for both outputs. Runs alternate: ours, the peers, our CSV, ours...
#
# Usage: bench/endtoend/run.sh
# Env:   SIZES="1000 20000 100000 300000"  RUNS=3  BUILD_DIR=build-bench
#        PEER=bench/pdf/peer.py  PY=/usr/bin/python3  WORK=BUILD_DIR/endtoend
# Needs: python3-reportlab, libhpdf-dev, poppler-utils.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
SIZES=${SIZES:-"1000 20000 100000 300000"}
RUNS=${RUNS:-3}
PEER=${PEER:-$root/bench/pdf/peer.py}
PY=${PY:-/usr/bin/python3}
WORK=${WORK:-$build/endtoend}
mkdir -p "$WORK"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$WORK/xdg}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export R11_PASSWORD="${R11_PASSWORD:-bench}" R11_ROLE_PASSWORD="${R11_ROLE_PASSWORD:-bench-role}"

bench_need_peer
[ -f "$PEER" ] || { echo "peer not found: $PEER (set PEER)" >&2; exit 1; }
bench_build r11-plantdb r11-report
haru=$("$root/bench/pdf/build_haru.sh")
plantdb="$build/tools/r11-plantdb/r11-plantdb"
report="$build/tools/r11-report/r11-report"
day=04/03/2024
emissao=$(date +%d/%m/%Y)

# One timed run: prints "wall_s cpu_s peak_KiB".
measure() { MEASURE_STDERR="$WORK/stderr.txt" "$root/bench/measure.py" "$@" || { cat "$WORK/stderr.txt" >&2; exit 1; }; }
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "# $(date -u +%FT%TZ) $(nproc) cpu, load $(cut -d' ' -f1-3 /proc/loadavg), median of $RUNS run(s)"
printf "%8s %6s | %8s %8s %9s | %8s %8s %9s | %9s %9s | %8s %9s\n" rows pages ours_s ours_cpu ours_MiB peer_s peer_cpu peer_MiB "speed-up" "mem ratio" haru_cpu "cpu ratio"
first_rows="" first_kib="" last_rows="" last_kib=""
declare -A csv_kib
for n in $SIZES; do
    db="$WORK/plant-$n.db"
    [ -f "$db" ] || "$plantdb" create "$db" --carcasses "$n" --days 1 --lines 1 --ph-rate 1 >/dev/null
    csv="$WORK/rows-$n.csv"
    [ -s "$csv" ] || "$report" --server "sqlite:$db" --user demo --line 1 --date "$day" --csv "$csv" 2>/dev/null
    rows=$(($(wc -l < "$csv") - 1))
    : > "$WORK/ours.txt"
    : > "$WORK/peer.txt"
    : > "$WORK/haru.txt"
    : > "$WORK/csv.txt"
    for ((r = 1; r <= RUNS; r++)); do
        measure "$report" --server "sqlite:$db" --user demo --line 1 --date "$day" --pdf "$WORK/ours-$n.pdf" >> "$WORK/ours.txt"
        measure "$PY" "$PEER" "$csv" "$WORK/peer-$n.pdf" --emissao "$emissao" >> "$WORK/peer.txt"
        measure "$haru" "$csv" "$WORK/haru-$n.pdf" --emissao "$emissao" >> "$WORK/haru.txt"
        measure "$report" --server "sqlite:$db" --user demo --line 1 --date "$day" --csv "$WORK/csv-$n.csv" >> "$WORK/csv.txt"
    done
    col() { cut -d' ' -f"$2" "$WORK/$1.txt" | median; }
    pages=$(pdfinfo "$WORK/ours-$n.pdf" | awk '/^Pages:/ { print $2 }')
    awk -v n="$rows" -v p="$pages" -v os="$(col ours 1)" -v oc="$(col ours 2)" -v ok="$(col ours 3)" \
        -v ps="$(col peer 1)" -v pc="$(col peer 2)" -v pk="$(col peer 3)" -v hc="$(col haru 2)" \
        'BEGIN { printf "%8d %6s | %8.3f %8.3f %9.1f | %8.3f %8.3f %9.1f | %8.2fx %8.2fx | %8.3f %8.2fx\n", n, p, os, oc, ok / 1024, ps, pc, pk / 1024, ps / os, ok / pk, hc, oc / hc }'
    csv_kib[$n]=$(col csv 3)
    [ -n "$first_rows" ] || { first_rows=$rows; first_n=$n; first_kib=$(col ours 3); }
    last_rows=$rows last_n=$n last_kib=$(col ours 3)
done
echo "# speed-up: peer wall time / ours (higher is better); mem ratio: our peak RSS / peer's (lower is better)"
echo "# cpu ratio: our CPU time (query included) / the C peer's from the CSV (lower is better)"
for n in $SIZES; do awk -v n="$n" -v k="${csv_kib[$n]}" 'BEGIN { printf "# r11-report --csv at %d rows: peak %.1f MiB\n", n, k / 1024 }'; done
if [ "$last_rows" != "$first_rows" ]; then
    awk -v a="$first_rows" -v ka="$first_kib" -v ca="${csv_kib[$first_n]}" -v b="$last_rows" -v kb="$last_kib" -v cb="${csv_kib[$last_n]}" \
        'BEGIN { printf "# our peak memory per row, %d to %d rows: --pdf %.2f KiB, --csv %.2f KiB\n", a, b, (kb - ka) / (b - a), (cb - ca) / (b - a) }'
fi
