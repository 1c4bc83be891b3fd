#!/usr/bin/env bash
# Installs the Debian packages the project builds, packages, tests and
# demonstrates with, by group; with no group named, all of them:
#   build    compile and run what ships
#   package  the Debian packages: Debian's build flags, dpkg-shlibdeps, lintian
#   test     the tests, benchmarks and fuzzing (X server, PDF tools, clang, 32-bit,
#            a PostgreSQL server)
# Only what is missing is installed, so a second run costs nothing.
set -euo pipefail
BUILD=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev libpq-dev libssl-dev libgl1-mesa-dev zlib1g-dev
  libharfbuzz-dev libharfbuzz-subset0   # the PDF writer's font subsets
  libdeflate-dev                        # the PDF writer's streams
  fonts-liberation2 fonts-dejavu-core fontconfig
  qt6-translations-l10n
  libxlsxwriter-dev                     # r11-report --xlsx and the print dialog's spreadsheet
)
PACKAGE=(
  dpkg-dev   # dpkg-buildflags, dpkg-shlibdeps
  file       # cpack tells binaries from other files with it
  lintian
)
TEST=(
  sqlite3 poppler-utils xvfb xauth openbox xdotool x11-utils
  postgresql-15                        # the throwaway server the tests start (pgcrypto comes with it)
  pgbouncer                            # the pooler in front of it
  python3 python3-reportlab python3-openpyxl time   # openpyxl reads the spreadsheets back
  clang libclang-rt-14-dev
  gcc-multilib g++-multilib qemu-user
)
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build package test)
wanted=()
for group in "${groups[@]}"; do
  case "$group" in
    build) wanted+=("${BUILD[@]}") ;;
    package) wanted+=("${PACKAGE[@]}") ;;
    test) wanted+=("${TEST[@]}") ;;
    *) echo "install-deps.sh: grupo desconhecido: $group (build, package ou test)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
