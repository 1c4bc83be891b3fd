#!/usr/bin/env bash
# check_debian.sh CPACK BUILD_DIR WORK VERSION LIBDIR
# The Debian packages made from this build, checked as Debian would: cpack
# makes them, lintian finds no error or warning in them, each holds what it
# should (with its copyright file and changelog.Debian.gz; the library's
# shlibs file and ldconfig trigger, and no maintainer scripts), every program
# and the library carry Debian's hardening (PIE, stack protector, FORTIFY,
# full RELRO with BIND_NOW), and a host built from README's CMake sample on
# the unpacked packages names the plug-in by its soname. Exit 77: skipped.
set -euo pipefail
cpack=$1 build=$2 work=$3 version=$4 libdir=$5
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg-deb dpkg-shlibdeps lintian readelf file; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (bash scripts/install-deps.sh package)"
done
cache=$build/CMakeCache.txt
grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr' "$cache" && grep -qx 'R11_DEBIAN_FLAGS:BOOL=ON' "$cache" \
  || skip "this build is not the one that ships; scripts/test.sh configures it so" \
          "(-DCMAKE_INSTALL_PREFIX=/usr -DR11_DEBIAN_FLAGS=ON)"

rm -rf "$work"
mkdir -p "$work"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
  || fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
release=$(sed -n '1s/^r11ph (\([^)]*\)).*/\1/p' "$here/../../cmake/debian/changelog")
[ "${release%-*}" = "$version" ] || fail "the changelog's newest entry is $release, not $version-N"
major=${version%%.*}
lib=libr11ph$major
arch=$(dpkg --print-architecture)
deb() { echo "$work/cpack/$1_${release}_${arch}.deb"; }
for package in "$lib" libr11ph-dev r11ph; do
  [ -f "$(deb "$package")" ] || fail "cpack made no $(basename "$(deb "$package")"): $(ls "$work/cpack")"
done
[ "$(ls "$work/cpack"/*.deb | wc -l)" -eq 3 ] || fail "cpack made more than three packages: $(ls "$work/cpack")"

# lintian: every tag of error or warning level fails; the rest is shown.
lintian --fail-on error,warning --display-info "$work"/cpack/*.deb >"$work/lintian.log" 2>&1 \
  && status=0 || status=$?
cat "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian found errors or warnings (exit $status)"

# What each package holds, exactly: directories left out, links shown as "name -> target".
contents() {
  dpkg-deb --fsys-tarfile "$(deb "$1")" | tar -tv | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\.\//, ""); print }' | sort
}
expect() {
  local package=$1
  shift
  local got want
  got=$(contents "$package")
  want=$(printf '%s\n' "$@" "usr/share/doc/$package/changelog.Debian.gz" "usr/share/doc/$package/copyright" \
    "usr/share/lintian/overrides/$package" | sort)
  [ "$got" = "$want" ] || fail "$package holds"$'\n'"$got"$'\n'"instead of"$'\n'"$want"
}
expect "$lib" "usr/$libdir/libr11ph.so.$version" "usr/$libdir/libr11ph.so.$major -> libr11ph.so.$version"
config=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache" | tr '[:upper:]' '[:lower:]')
cmake_dir=usr/$libdir/cmake/r11ph
expect libr11ph-dev "usr/include/r11ph.h" "usr/$libdir/libr11ph.so -> libr11ph.so.$major" \
  "usr/$libdir/pkgconfig/r11ph.pc" "$cmake_dir/r11phConfig.cmake" "$cmake_dir/r11phConfigVersion.cmake" \
  "$cmake_dir/r11phTargets.cmake" "$cmake_dir/r11phTargets-${config:-noconfig}.cmake"
expect r11ph usr/bin/r11-host usr/bin/r11-plantdb usr/bin/r11-report \
  usr/share/man/man1/r11-host.1.gz usr/share/man/man1/r11-plantdb.1.gz usr/share/man/man1/r11-report.1.gz \
  usr/share/doc/r11ph/README.md usr/share/doc/r11ph/docs/preview.png usr/share/doc/r11ph/docs/report-window.png

# Control data: the library's shlibs file and trigger instead of maintainer
# scripts; the others depend on exactly this version of the library.
for package in "$lib" libr11ph-dev r11ph; do
  control=$(dpkg-deb --ctrl-tarfile "$(deb "$package")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  case $package in
    "$lib") want="control md5sums shlibs triggers " ;;
    *) want="control md5sums " ;;
  esac
  [ "$control" = "$want" ] || fail "$package's control data is '$control', not '$want'"
  field() { dpkg-deb --field "$(deb "$package")" "$1"; }
  [ "$(field Maintainer)" = "$(sed -n 's/^Upstream-Contact: //p' "$here/../../cmake/debian/copyright")" ] \
    || fail "$package's maintainer is '$(field Maintainer)'"
  if [ "$package" != "$lib" ]; then
    field Depends | grep -qF "$lib (= $release)" || fail "$package does not depend on $lib (= $release): $(field Depends)"
  fi
  # The copyright file is machine-readable, and the changelog's newest entry is this version.
  dpkg-deb --fsys-tarfile "$(deb "$package")" | tar -xO "./usr/share/doc/$package/copyright" | head -n 1 \
    | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "$package's copyright file is not machine-readable"
  dpkg-deb --fsys-tarfile "$(deb "$package")" | tar -xO "./usr/share/doc/$package/changelog.Debian.gz" | gzip -dc \
    | head -n 1 | grep -qF "r11ph ($release)" || fail "$package's changelog does not begin with $release"
done
control() { dpkg-deb --ctrl-tarfile "$(deb "$lib")" | tar -xO "./$1"; }
[ "$(control triggers)" = "activate-noawait ldconfig" ] || fail "$lib's triggers: $(control triggers)"
control shlibs | grep -qx "libr11ph $major $lib (>= $release)" || fail "$lib's shlibs: $(control shlibs)"
dpkg-deb --field "$(deb "$lib")" Depends | grep -qF libqt6sql6-sqlite || fail "$lib does not depend on QtSql's SQLite driver"
dpkg-deb --field "$(deb "$lib")" Depends | grep -qF libqt6sql6-psql || fail "$lib does not depend on QtSql's PostgreSQL driver"
# The programs write PDF files (r11-report), with fonts subset by HarfBuzz.
dpkg-deb --field "$(deb r11ph)" Depends | grep -qF libharfbuzz-subset0 || fail "r11ph does not depend on HarfBuzz's subsetter"
dpkg-deb --field "$(deb r11ph)" Depends | grep -qF libdeflate0 || fail "r11ph does not depend on libdeflate"
# Both write spreadsheets through libxlsxwriter: r11-report --xlsx, the plug-in's print dialog.
for p in r11ph "$lib"; do
  dpkg-deb --field "$(deb "$p")" Depends | grep -qF libxlsxwriter4 || fail "$p does not depend on libxlsxwriter's runtime"
done

# Hardening, as the binaries show it.
for package in "$lib" libr11ph-dev r11ph; do
  dpkg-deb -x "$(deb "$package")" "$work/root"
done
binaries=("$work/root/usr/$libdir/libr11ph.so.$version" "$work/root"/usr/bin/r11-*)
[ ${#binaries[@]} -eq 4 ] || fail "expected the library and three programs: ${binaries[*]}"
# FORTIFY shows only where glibc has a checked variant of a call the code
# makes: the plug-in makes none, and r11-host writes through the tools' own
# checked writer. So every compilation must carry the flag, and the programs
# together must show checked calls.
grep -q '"command".*-D_FORTIFY_SOURCE=2' "$build/compile_commands.json" \
  || fail "the build's compilations carry no -D_FORTIFY_SOURCE=2"
if grep '"command"' "$build/compile_commands.json" | grep -v -e '-D_FORTIFY_SOURCE=2' | grep -q '/src/\|/tools/'; then
  fail "a compilation of src/ or tools/ lacks -D_FORTIFY_SOURCE=2"
fi
programs_fortified=""
for binary in "${binaries[@]}"; do
  name=${binary#"$work/root/"}
  dynamic=$(readelf -d "$binary")
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$name: no BIND_NOW"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$name: no RELRO segment"
  readelf -h "$binary" | grep -q 'DYN (' || fail "$name: not position-independent"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector (__stack_chk_fail)"
  fortified=$(grep -oE ' __[a-z0-9_]+_chk' <<<"$symbols" | grep -v __stack_chk | sort -u | tr -d ' ' | tr '\n' ' ' || true)
  case $name in usr/bin/*) programs_fortified+=$fortified ;; esac
  echo "$name: position-independent, full RELRO with BIND_NOW, stack protector; fortified: ${fortified:-none}"
done

[ -n "$programs_fortified" ] || fail "no program has a fortified call (__*_chk): not built with _FORTIFY_SOURCE"

# A host built from README's sample on what the packages installed.
bash "$here/check_readme_host.sh" "$work/root/usr" "$work/root/usr/share/doc/r11ph/README.md" "$work/host"
ls -l "$work"/cpack/*.deb
