#!/usr/bin/env python3
"""Runs a command and prints "wall_s cpu_s peak_KiB" on one line: wall time,
the CPU time (user + system) of the command and its children, and the peak
resident memory of the largest of them. Its output goes to /dev/null, its
errors to the file named by MEASURE_STDERR (or are shown); a failed command
fails this script.

Usage: measure.py COMMAND [ARG]...
"""
import os
import subprocess
import sys
import time

err_name = os.environ.get("MEASURE_STDERR")
err = open(err_name, "wb") if err_name else None
start = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=err)
_, status, usage = os.wait4(child.pid, 0)
wall = time.perf_counter() - start
code = child.returncode = os.waitstatus_to_exitcode(status)
if code != 0:
    sys.exit(f"measure.py: {sys.argv[1]} ended with {code}")
print(f"{wall:.4f} {usage.ru_utime + usage.ru_stime:.4f} {usage.ru_maxrss}")
