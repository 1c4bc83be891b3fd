#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and demonstrates with.
# Only what is missing is installed, so a second run costs nothing.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libssl-dev sqlite3 libgl1-mesa-dev zlib1g-dev
  fonts-liberation2 fonts-dejavu-core fontconfig
  qt6-translations-l10n
  poppler-utils xvfb xauth openbox xdotool x11-utils
  dpkg-dev   # scripts/package.sh: dpkg-shlibdeps reads the package's dependencies
  python3 python3-reportlab time
  clang libclang-rt-14-dev
  gcc-multilib g++-multilib qemu-user
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
