#!/usr/bin/env bash
# The report against a PostgreSQL server beside the same plant in an embedded
# file: 1, 8 and 32 concurrent `r11-report --csv` runs (throughput, median
# and 95th-percentile latency, failures: a run whose CSV differs from its
# lone run's counts as one), then the whole `--pdf` run of one day of
# 100,000 declassified carcasses on both. The server is a throwaway cluster
# started here (Unix socket in the work folder, no TCP; as the system user
# postgres when run as root) and stopped at the end.
#
# Usage: bench/server/run.sh
# Env:   CONCURRENCY="1 8 32"  RUNS=96  BIG=100000  BIG_RUNS=3  BUILD_DIR=build-bench
#        WORK=BUILD_DIR/server
# Needs: postgresql-15, time.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
CONCURRENCY=${CONCURRENCY:-"1 8 32"}
RUNS=${RUNS:-96}
BIG=${BIG:-100000}
BIG_RUNS=${BIG_RUNS:-3}
WORK=${WORK:-$build/server}
rm -rf "$WORK" && mkdir -p "$WORK"
bench_offscreen
export R11_PASSWORD="${R11_PASSWORD:-bench}" R11_ROLE_PASSWORD="${R11_ROLE_PASSWORD:-bench-role}"
bench_build r11-plantdb r11-report
plantdb="$build/tools/r11-plantdb/r11-plantdb"
report="$build/tools/r11-report/r11-report"

bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_server() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
[ "$(id -u)" = 0 ] && chown postgres "$WORK"
as_server "$bin/initdb" -D "$WORK/data" -U postgres --auth-local=scram-sha-256 --auth-host=reject --no-sync >/dev/null
printf 'local all postgres trust\nlocal all all scram-sha-256\n' > "$WORK/data/pg_hba.conf"
as_server "$bin/pg_ctl" -D "$WORK/data" -l "$WORK/server.log" -w start \
    -o "-c listen_addresses= -c unix_socket_directories=$WORK -c max_connections=100 -c fsync=off" >/dev/null
trap 'as_server "$bin/pg_ctl" -D "$WORK/data" -m fast stop >/dev/null' EXIT
psql() { "$bin/psql" -h "$WORK" -U postgres -qAt "$@"; }
# The server proves itself by its system user: postgres, or ours when not root.
peer=""; [ "$(id -u)" != 0 ] && peer="&requirepeer=$(id -un)"

echo "# $(date -u +%FT%TZ) $(nproc) cpu, load $(cut -d' ' -f1-3 /proc/loadavg), $("$bin/postgres" --version)"
# A plant of 5 days and 3 lines, 20,000 carcasses; the same in a file.
options=(--carcasses 20000 --days 5 --lines 3 --seed 5)
psql -c "CREATE DATABASE plant" postgres
"$plantdb" create "postgresql://postgres@/plant?host=$WORK$peer" "${options[@]}" > "$WORK/create.txt"
"$plantdb" create "$WORK/plant.db" "${options[@]}" > /dev/null
echo "# made on the server: $(grep -o 'em [0-9.]* s' "$WORK/create.txt")"

printf "%-6s %7s | %5s %8s %8s %9s %9s\n" where workers runs failures "runs/s" "median_s" "p95_s"
for where in server file; do
    server="postgresql:///plant?host=$WORK$peer"
    [ "$where" = file ] && server="sqlite:$WORK/plant.db"
    : > "$WORK/jobs-$where.txt"
    for line in 1 2 3; do
        for day in 04/03/2024 05/03/2024 06/03/2024 07/03/2024 08/03/2024; do
            expected="$WORK/expected-$where-$line-${day//\//}.csv"
            cmd=("$report" --server "$server" --user demo --line "$line" --date "$day" --csv -)
            "${cmd[@]}" > "$expected"
            (IFS=$'\t'; echo "$expected	${cmd[*]}") >> "$WORK/jobs-$where.txt"
        done
    done
    for c in $CONCURRENCY; do
        read -r runs failures wall rate median p95 < <(python3 "$root/bench/server/load.py" --workers "$c" --runs "$RUNS" "$WORK/jobs-$where.txt")
        printf "%-6s %7d | %5d %8d %8.2f %9.3f %9.3f\n" "$where" "$c" "$runs" "$failures" "$rate" "$median" "$p95"
    done
done

# One day of $BIG carcasses, all declassified: the whole PDF run on both.
psql -c "CREATE DATABASE big" postgres
"$plantdb" create "postgresql://postgres@/big?host=$WORK$peer" --carcasses "$BIG" --days 1 --lines 1 --ph-rate 1 > "$WORK/create-big.txt"
"$plantdb" create "$WORK/big.db" --carcasses "$BIG" --days 1 --lines 1 --ph-rate 1 > /dev/null
echo "# $BIG carcasses made on the server: $(grep -o 'em [0-9.]* s' "$WORK/create-big.txt")"
printf "%-6s | %8s %9s %8s\n" where "wall_s" "peak_MiB" "cpu_s"
for where in server file; do
    server="postgresql:///big?host=$WORK$peer"
    [ "$where" = file ] && server="sqlite:$WORK/big.db"
    : > "$WORK/big-$where.txt"
    for ((r = 1; r <= BIG_RUNS; r++)); do
        /usr/bin/time -f "%e %M %U %S" -o "$WORK/time.txt" "$report" --server "$server" --user demo --line 1 \
            --date 04/03/2024 --pdf "$WORK/big-$where.pdf" 2> "$WORK/err.txt" || { cat "$WORK/err.txt" >&2; exit 1; }
        cat "$WORK/time.txt" >> "$WORK/big-$where.txt"
    done
    sort -g "$WORK/big-$where.txt" | awk -v w="$where" '{ a[NR] = $0 } END { split(a[int((NR + 1) / 2)], m, " ");
        printf "%-6s | %8.2f %9.1f %8.2f\n", w, m[1], m[2] / 1024, m[3] + m[4] }'
done
cmp -s <(pdftotext "$WORK/big-server.pdf" - | grep -v '[0-9][0-9]:[0-9][0-9]') \
       <(pdftotext "$WORK/big-file.pdf" - | grep -v '[0-9][0-9]:[0-9][0-9]') \
    && echo "# the two PDFs hold the same text" || echo "# the two PDFs differ"
echo "# wall_s and cpu_s of r11-report only (the server's own CPU is not counted in cpu_s)"
