# Sourced by the benchmarks' run.sh. Sets root (the project) and build (the
# build folder: BUILD_DIR, default build-bench).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"

# Builds the named targets in $build, configuring it first when needed.
bench_build() {
  if [ ! -f "$build/build.ninja" ]; then
    (cd "$root" && cmake --preset bench -B "$build" >/dev/null)
  fi
  cmake --build "$build" --target "$@" -j2 >/dev/null
}

# Qt without a display (unless QT_QPA_PLATFORM says otherwise), and the
# run-time folder it wants.
bench_offscreen() {
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$build/xdg-runtime}"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# What a run against the ReportLab peer needs: GNU time and reportlab for $PY.
bench_need_peer() {
  [ -x /usr/bin/time ] || { echo "apt-get install time" >&2; exit 1; }
  "$PY" -c 'import reportlab' 2>/dev/null || { echo "reportlab missing for $PY: apt-get install python3-reportlab" >&2; exit 1; }
}
