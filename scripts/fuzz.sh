#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for a while, starting from its
# committed seeds in fuzz/corpus/<target>/ (read only: new inputs go to the
# build folder). A crash leaves its input in $BUILD/fuzz-runs/<target>/ and
# fails the script.
#   FUZZ_SECONDS  seconds per target (default 20)
#   FUZZ_TARGETS  which targets (default all)
#   BUILD         build folder (default build-fuzz)
#   FUZZ_SEED     libFuzzer's random seed (default: a new one each run); CI
#                 sets one so that its short runs are the same every time and
#                 any crash they meet can be met again here
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build test
BUILD=${BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-20}
# Every target is a file fuzz/fuzz_<target>.cpp: the list is the folder's.
ALL=$(cd fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//' | tr '\n' ' ')
TARGETS=(${FUZZ_TARGETS:-$ALL})

cmake --preset fuzz -B "$BUILD"
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

export XDG_RUNTIME_DIR="$PWD/$BUILD/xdg-runtime"; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export ASAN_OPTIONS="abort_on_error=1:detect_odr_violation=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
# Leaks of code outside ours (fontconfig) are suppressed as in the sanitizer suite.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"

passed=0; failed=0
printf '%-16s %12s %8s  %s\n' target executions seconds result
for t in "${TARGETS[@]}"; do
  work="$BUILD/fuzz-runs/$t"
  rm -rf "$work"; mkdir -p "$work/corpus"
  start=$(date +%s)
  if "$BUILD/fuzz/fuzz_$t" ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/" "$work/corpus" "fuzz/corpus/$t" >"$work/log" 2>&1; then
    result=ok; passed=$((passed + 1))
  else
    result="CRASH: see $work/log and $(ls "$work" | grep -E '^(crash|leak|timeout|oom)-' | head -1)"
    failed=$((failed + 1))
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  printf '%-16s %12s %8s  %s\n' "$t" "${execs:-?}" "$(( $(date +%s) - start ))" "$result"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
