#!/usr/bin/env bash
# The package figures README gives, measured here and written into README.md
# between its package-figures marks, so that they are never typed by hand:
# the size of the three packages and their installed size, and how long
# `apt-get install` and `apt-get purge` of them take. The packages are really
# installed (the installed programs are run once) and purged again, after
# which none of their files may be left. Run it as root on a machine without
# them; it makes them with scripts/package.sh unless BUILD holds them already.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath -m "${BUILD:-build-package}")
PACKAGES=(r11ph libr11ph-dev libr11ph1)
if [ "$(id -u)" -ne 0 ]; then
  echo "package-figures.sh: run it as root: it installs and purges the packages" >&2
  exit 2
fi
for p in "${PACKAGES[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
    echo "package-figures.sh: $p is installed already; purge it first" >&2
    exit 2
  fi
done
ls "$BUILD"/*.deb >/dev/null 2>&1 || BUILD=$BUILD bash scripts/package.sh
debs=("$BUILD"/*.deb)

bytes=$(stat -c %s "${debs[@]}" | awk '{ s += $1 } END { print s }')
installed_kib=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Installed-Size; done | awk '{ s += $1 } END { print s }')
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1000000 }'; }

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
start=$(date +%s.%N)
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -y -qq "$@" >/dev/null; }
apt install "${debs[@]}"
installed_at=$(date +%s.%N)

# The installed programs work (on a small demo database), and every file is listed.
files=$(dpkg -L "${PACKAGES[@]}" | sort -u)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(
  cd "$work"
  export R11_PASSWORD=demo R11_ROLE_PASSWORD=talvex XDG_RUNTIME_DIR=$work
  r11-host --version && r11-report --version && r11-plantdb --version
  r11-plantdb create demo.db --carcasses 300 --days 1 --lines 1 --first-day "$(date +%d/%m/%Y)" >/dev/null
  r11-report --server "sqlite:$work/demo.db" --user demo --company 1 --line 1 --date "$(date +%d/%m/%Y)" \
    --pdf demo.pdf
  test -s demo.pdf
)

purge_start=$(date +%s.%N)
apt purge "${PACKAGES[@]}"
purged_at=$(date +%s.%N)
left=$(while read -r f; do [ -e "$f" ] && [ ! -d "$f" ] && echo "$f"; done <<<"$files" || true)
if [ -n "$left" ]; then
  echo "package-figures.sh: files left after purge:"$'\n'"$left" >&2
  exit 1
fi

text="Measured by \`scripts/package-figures.sh\` ($(nproc) cores, $(date +%d/%m/%Y)): the three packages
are $(mb "$bytes") MB ($(mb $((installed_kib * 1024))) MB installed); \`apt-get install\` of them took
$(seconds "$start" "$installed_at") s and \`apt-get purge\` $(seconds "$purge_start" "$purged_at") s, most of it apt's own work and the manual-page
index; after the purge none of their files is left."
python3 - "$text" <<'PY'
import re, sys
path = "README.md"
readme = open(path, encoding="utf-8").read()
marks = re.compile(r"(<!-- package-figures -->\n).*?(\n<!-- /package-figures -->)", re.S)
if not marks.search(readme):
    sys.exit("package-figures.sh: README.md has no package-figures marks")
open(path, "w", encoding="utf-8").write(marks.sub(lambda m: m.group(1) + sys.argv[1] + m.group(2), readme))
PY
echo "$text"
