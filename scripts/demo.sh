#!/usr/bin/env bash
# The main job on the embedded demo database: builds what is missing, creates
# the demo plant database (out/demo-YYYYMMDD.db) once a day, then opens the
# report window through the host program when a display is present, or writes
# the demo report as a PDF when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
BUILD=${BUILD:-build}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake --preset default -B "$BUILD"
fi
cmake --build "$BUILD" -j "$(nproc)" --target r11-plantdb r11-host r11-report r11ph

# The demo database's own credentials (demo data, not a plant's secrets).
export R11_PASSWORD=${R11_PASSWORD:-demo}
export R11_ROLE_PASSWORD=${R11_ROLE_PASSWORD:-talvex}
mkdir -p out
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
DB=out/demo-$(date +%Y%m%d).db  # a new file each day: its slaughter days end today
if [ ! -f "$DB" ]; then
  # Three slaughter days ending today, so the window opens on a day with data.
  FIRST_DAY=$(date -d "2 days ago" +%d/%m/%Y)
  "$BUILD/tools/r11-plantdb/r11-plantdb" create "$DB" --carcasses 6000 --days 3 --lines 3 --ph-rate 0.3 \
    --seed 11 --first-day "$FIRST_DAY"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD/tools/r11-host/r11-host" --server "sqlite:$PWD/$DB" --user demo --company 1 "$@"
fi
echo "Sem tela (DISPLAY vazio): gerando o relatório de demonstração em PDF."
"$BUILD/tools/r11-report/r11-report" --server "sqlite:$PWD/$DB" --user demo --company 1 \
  --line 1 --date "$(date +%d/%m/%Y)" --pdf out/demo-report.pdf "$@"
echo "Relatório gravado em $PWD/out/demo-report.pdf"
