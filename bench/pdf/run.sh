#!/usr/bin/env bash
# The R11 page to PDF: our engine (r11-pdfbench) against the ReportLab peer
# (peer.py), on the same rows (rows.py), in the same run. For each size it
# prints the median over RUNS runs of wall time and peak memory of each, and
# the ratios.
#
# Usage: bench/pdf/run.sh [BUILD_DIR]        (default: build)
# Env:   SIZES="1000 10000 100000"  RUNS=3  WRITER=qt (Qt's PDF writer, the reference)
#        PY=/usr/bin/python3  WORK=/tmp/r11_pdf_bench
# Needs: python3-reportlab, fonts-liberation2, fonts-dejavu-core, time, poppler-utils.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../common.sh"
ROOT=$root
BUILD=${1:-$ROOT/build}
SIZES=${SIZES:-"1000 10000 100000"}
RUNS=${RUNS:-3}
PY=${PY:-/usr/bin/python3}
WORK=${WORK:-/tmp/r11_pdf_bench}
EMISSAO=$(date +%d/%m/%Y)
mkdir -p "$WORK"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$WORK/xdg}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

bench_need_peer
cmake --build "$BUILD" --target r11-pdfbench > /dev/null
BENCH="$BUILD/bench/pdf/r11-pdfbench"
WRITER_FLAG=()
[ "${WRITER:-}" = qt ] && WRITER_FLAG=(--qt-writer)

# One timed run: prints "wall_s peak_MiB".
measure() {
    local tv="$WORK/time.txt"
    /usr/bin/time -v -o "$tv" "$@" 2> "$WORK/stderr.txt" > /dev/null || { cat "$WORK/stderr.txt" >&2; exit 1; }
    awk -F': ' '/Elapsed \(wall clock\)/ { k = split($2, p, ":"); s = 0; for (i = 1; i <= k; i++) s = s * 60 + p[i]; w = s }
                /Maximum resident set size/ { m = $2 / 1024 }
                END { printf "%.3f %.1f\n", w, m }' "$tv"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "# $(date -u +%FT%TZ) $(nproc) cpu, load $(cut -d' ' -f1-3 /proc/loadavg), median of $RUNS run(s)"
printf "%8s %6s | %8s %9s | %8s %9s | %10s %10s\n" rows pages ours_s ours_MiB peer_s peer_MiB "speed-up" "mem ratio"
for n in $SIZES; do
    csv="$WORK/rows_$n.csv"
    [ -s "$csv" ] || "$PY" "$HERE/rows.py" "$n" > "$csv"
    : > "$WORK/ours.txt"
    : > "$WORK/peer.txt"
    for ((r = 1; r <= RUNS; r++)); do
        measure "$BENCH" "$csv" "$WORK/ours_$n.pdf" "${WRITER_FLAG[@]}" >> "$WORK/ours.txt"
        measure "$PY" "$HERE/peer.py" "$csv" "$WORK/peer_$n.pdf" --emissao "$EMISSAO" >> "$WORK/peer.txt"
    done
    ours_s=$(cut -d' ' -f1 "$WORK/ours.txt" | median)
    ours_m=$(cut -d' ' -f2 "$WORK/ours.txt" | median)
    peer_s=$(cut -d' ' -f1 "$WORK/peer.txt" | median)
    peer_m=$(cut -d' ' -f2 "$WORK/peer.txt" | median)
    pages=$(pdfinfo "$WORK/ours_$n.pdf" | awk '/^Pages:/ { print $2 }')
    peer_pages=$(pdfinfo "$WORK/peer_$n.pdf" | awk '/^Pages:/ { print $2 }')
    [ "$pages" = "$peer_pages" ] || echo "warning: $pages pages here, $peer_pages in the peer's PDF" >&2
    awk -v n="$n" -v p="$pages" -v os="$ours_s" -v om="$ours_m" -v ps="$peer_s" -v pm="$peer_m" \
        'BEGIN { printf "%8s %6s | %8s %9s | %8s %9s | %9.2fx %9.2fx\n", n, p, os, om, ps, pm, ps / os, om / pm }'
done
echo "# speed-up: peer wall time / ours (higher is better); mem ratio: our peak RSS / peer's (lower is better)"
