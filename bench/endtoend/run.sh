#!/usr/bin/env bash
# The whole headless run as a user starts it, against the ReportLab peer on the
# same rows: `r11-report --pdf` (process start, login and session set-up, the
# report query, the legend, every page written to PDF) and the peer drawing
# the same page from those rows as CSV. Each size gets a plant database of one
# line and one day whose carcasses are all declassified for pH; the report's
# own CSV of that day is the peer's input. Prints, per size, the medians of
# wall time and peak memory of both and their ratios, then the growth of our
# peak memory per row between the smallest and the largest size.
#
# Usage: bench/endtoend/run.sh
# Env:   SIZES="1000 20000 100000"  RUNS=5  BUILD_DIR=build-bench
#        PEER=bench/pdf/peer.py  PY=/usr/bin/python3  WORK=BUILD_DIR/endtoend
# Needs: python3-reportlab, time, poppler-utils.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
SIZES=${SIZES:-"1000 20000 100000"}
RUNS=${RUNS:-5}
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
plantdb="$build/tools/r11-plantdb/r11-plantdb"
report="$build/tools/r11-report/r11-report"
day=04/03/2024
emissao=$(date +%d/%m/%Y)

# One timed run: prints "wall_s peak_KiB".
measure() {
    local tv="$WORK/time.txt"
    /usr/bin/time -v -o "$tv" "$@" 2> "$WORK/stderr.txt" > /dev/null || { cat "$WORK/stderr.txt" >&2; exit 1; }
    awk -F': ' '/Elapsed \(wall clock\)/ { k = split($2, p, ":"); s = 0; for (i = 1; i <= k; i++) s = s * 60 + p[i]; w = s }
                /Maximum resident set size/ { m = $2 }
                END { printf "%.3f %d\n", w, m }' "$tv"
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "# $(date -u +%FT%TZ) $(nproc) cpu, load $(cut -d' ' -f1-3 /proc/loadavg), median of $RUNS run(s)"
printf "%8s %6s | %8s %9s | %8s %9s | %9s %9s\n" rows pages ours_s ours_MiB peer_s peer_MiB "speed-up" "mem ratio"
first_rows="" first_kib="" last_rows="" last_kib=""
for n in $SIZES; do
    db="$WORK/plant-$n.db"
    [ -f "$db" ] || "$plantdb" create "$db" --carcasses "$n" --days 1 --lines 1 --ph-rate 1 >/dev/null
    csv="$WORK/rows-$n.csv"
    [ -s "$csv" ] || "$report" --server "sqlite:$db" --user demo --line 1 --date "$day" --csv "$csv" 2>/dev/null
    rows=$(($(wc -l < "$csv") - 1))
    : > "$WORK/ours.txt"
    : > "$WORK/peer.txt"
    for ((r = 1; r <= RUNS; r++)); do
        measure "$report" --server "sqlite:$db" --user demo --line 1 --date "$day" --pdf "$WORK/ours-$n.pdf" >> "$WORK/ours.txt"
        measure "$PY" "$PEER" "$csv" "$WORK/peer-$n.pdf" --emissao "$emissao" >> "$WORK/peer.txt"
    done
    ours_s=$(cut -d' ' -f1 "$WORK/ours.txt" | median)
    ours_k=$(cut -d' ' -f2 "$WORK/ours.txt" | median)
    peer_s=$(cut -d' ' -f1 "$WORK/peer.txt" | median)
    peer_k=$(cut -d' ' -f2 "$WORK/peer.txt" | median)
    pages=$(pdfinfo "$WORK/ours-$n.pdf" | awk '/^Pages:/ { print $2 }')
    awk -v n="$rows" -v p="$pages" -v os="$ours_s" -v ok="$ours_k" -v ps="$peer_s" -v pk="$peer_k" \
        'BEGIN { printf "%8d %6s | %8.3f %9.1f | %8.3f %9.1f | %8.2fx %8.2fx\n", n, p, os, ok / 1024, ps, pk / 1024, ps / os, ok / pk }'
    [ -n "$first_rows" ] || { first_rows=$rows; first_kib=$ours_k; }
    last_rows=$rows last_kib=$ours_k
done
echo "# speed-up: peer wall time / ours (higher is better); mem ratio: our peak RSS / peer's (lower is better)"
if [ "$last_rows" != "$first_rows" ]; then
    awk -v a="$first_rows" -v ka="$first_kib" -v b="$last_rows" -v kb="$last_kib" \
        'BEGIN { printf "# our peak memory per row, %d to %d rows: %.2f KiB\n", a, b, (kb - ka) / (b - a) }'
fi
