#!/usr/bin/env python3
"""Runs report commands from N workers at once and prints one line:
runs, failures, wall seconds, runs per second, median and 95th-percentile
latency in seconds. Each worker takes the next command of the list until
--runs commands have run; a failure is a non-zero exit or an output that
differs from the command's lone run (given as the expected file)."""
import argparse
import subprocess
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workers", type=int, required=True)
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("jobs", help="file of lines: EXPECTED_CSV<TAB>command words separated by tabs")
    args = parser.parse_args()
    jobs = []
    with open(args.jobs, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            with open(parts[0], "rb") as e:
                jobs.append((e.read(), parts[1:]))
    lock = threading.Lock()
    state = {"next": 0, "failures": 0}
    latencies = []

    def worker():
        while True:
            with lock:
                i = state["next"]
                if i >= args.runs:
                    return
                state["next"] = i + 1
            expected, command = jobs[i % len(jobs)]
            start = time.perf_counter()
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            elapsed = time.perf_counter() - start
            with lock:
                latencies.append(elapsed)
                if done.returncode != 0 or done.stdout != expected:
                    state["failures"] += 1
                    sys.stderr.write(done.stderr.decode(errors="replace")[:300])

    begin = time.perf_counter()
    threads = [threading.Thread(target=worker) for _ in range(args.workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.perf_counter() - begin
    latencies.sort()
    median = latencies[len(latencies) // 2]
    p95 = latencies[min(len(latencies) - 1, int(0.95 * len(latencies)))]
    print(f"{len(latencies)} {state['failures']} {wall:.2f} {len(latencies) / wall:.2f} {median:.3f} {p95:.3f}")


if __name__ == "__main__":
    main()
