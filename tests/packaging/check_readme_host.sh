#!/usr/bin/env bash
# check_readme_host.sh PREFIX README WORK
# Builds host.c (next to this script) with README's CMake sample against the
# plug-in installed under PREFIX, and checks that the host names the plug-in
# by its soname: it links libr11ph.so.MAJOR, the path it passes to dlopen is
# the soname link, and it still runs after an upgrade has replaced the
# versioned file (libr11ph.so.MAJOR.MINOR.PATCH) by another one.
set -euo pipefail
prefix=$1 readme=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "check_readme_host: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/src"
sample=$(awk '/^```cmake$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$readme")
[ -n "$sample" ] || fail "$readme has no \`\`\`cmake block"
cp "$here/host/host.c" "$work/src/"
cat > "$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.24)
project(readme_host C)
add_executable(host host.c)
target_link_libraries(host PRIVATE \${CMAKE_DL_LIBS})
# README's sample, as it stands:
$sample
CMAKE
cmake -S "$work/src" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 \
  || fail "configuring the host failed:"$'\n'"$(cat "$work/configure.log")"
cmake --build "$work/build" >"$work/build.log" 2>&1 || fail "building the host failed:"$'\n'"$(cat "$work/build.log")"
host=$work/build/host

# The library folder, and its soname and versioned file, from the installed tree.
soname_link=$(find "$prefix" -name 'libr11ph.so.[0-9]*' -type l | head -n 1)
[ -n "$soname_link" ] || fail "no soname link libr11ph.so.N under $prefix"
libdir=$(dirname "$soname_link")
soname=$(basename "$soname_link")
versioned=$(readlink "$soname_link")

needed=$(readelf -d "$host" | sed -n 's/.*(NEEDED).*\[\(libr11ph[^]]*\)\].*/\1/p')
[ "$needed" = "$soname" ] || fail "the host links '$needed', not $soname"
if grep -qaF "$versioned" "$host"; then
  fail "the host names $versioned, which the next version removes"
fi

# Run before and after a new version of the library took the old one's place.
expected=$libdir/$soname
named=$("$host") || fail "the host did not load the plug-in it names"
[ "$named" = "$expected" ] || fail "the host passes '$named' to dlopen, not $expected"
upgraded=${soname}.99.0
mv "$libdir/$versioned" "$libdir/$upgraded"
ln -sfn "$upgraded" "$libdir/$soname"
after=$("$host") && status=0 || status=$?
mv "$libdir/$upgraded" "$libdir/$versioned"
ln -sfn "$versioned" "$libdir/$soname"
[ "$status" -eq 0 ] && [ "$after" = "$expected" ] \
  || fail "after an upgrade to $upgraded the host no longer finds the plug-in (exit $status)"
echo "README's host links $soname and loads $expected, also after an upgrade"
