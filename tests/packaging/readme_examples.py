#!/usr/bin/env python3
"""README's shell examples, run as a reader would type them.

Every indented code block of README.md is read; its commands that call one of
the three programs (and its `export` lines, which later commands rely on) are
run with bash in a folder of their own, with the programs of this build first
on PATH. The first block that creates a plant database makes the demo
database; every later block starts from a copy of what that block left, so
that one block's changes (a new role password) do not break the next.

Each command must end with exit code 0, print nothing on standard error (no
warning either: the run has no XDG_RUNTIME_DIR and no display, as under cron)
and have a result: something on standard output or a file it wrote, not
empty; a PDF it wrote must list carcasses (a report of a day without rows is
a blank page, not a result). Commands that open a window need a display and
are left to tests/frame/tst_x11host.cpp; they are listed as skipped.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

PROGRAMS = ("r11-host", "r11-report", "r11-plantdb")
# Shown in the report's summary band; a day without rows has no such count.
REPORT_TOTAL = re.compile(r"Total de Carcaças Desclassificadas por PH\s+(\d+)")


def code_blocks(readme):
    """The indented code blocks outside fenced ones, as lists of commands
    (a line ending with a backslash goes on in the next)."""
    blocks, block, fenced, previous_blank = [], [], False, True
    for line in readme.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        is_code = not fenced and line.startswith("    ") and (block or previous_blank)
        if is_code:
            block.append(line.strip())
        elif block and line.strip():
            blocks.append(block)
            block = []
        previous_blank = not line.strip()
    if block:
        blocks.append(block)
    joined = []
    for lines in blocks:
        commands, pending = [], ""
        for line in lines:
            if line.endswith("\\"):
                pending += line[:-1] + " "
                continue
            if pending or line:
                commands.append(pending + line)
            pending = ""
        joined.append(commands)
    return joined


def first_word(command):
    return command.split()[0] if command.split() else ""


def opens_window(command):
    if first_word(command) != "r11-host":
        return False
    words = command.split()
    return "--open-raf" in words or not any(w in words for w in ("--version", "--help", "--session-only"))


def snapshot(folder):
    state = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            info = os.stat(path)
            state[os.path.relpath(path, folder)] = (info.st_mtime_ns, info.st_size)
    return state


def pdf_problem(path):
    text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout
    total = REPORT_TOTAL.search(text)
    if not total or int(total.group(1)) == 0:
        return "%s lists no carcass:\n%s" % (os.path.basename(path), text[:800])
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--programs", nargs="+", required=True, help="folders of the three programs")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "home"))
    os.makedirs(os.path.join(args.work, "tmp"))
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("R11_", "XDG_", "QT_")) and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({
        "PATH": os.pathsep.join([os.path.abspath(p) for p in args.programs] + [env.get("PATH", "/usr/bin:/bin")]),
        "HOME": os.path.join(args.work, "home"),
        "TMPDIR": os.path.join(args.work, "tmp"),
        "LC_ALL": "C.UTF-8",
        # What the reader types when the administration examples ask for a new password.
        "R11_NEW_PASSWORD": "nova-senha-do-exemplo",
    })

    with open(args.readme, encoding="utf-8") as f:
        blocks = code_blocks(f.read())

    exports, demo, failures, ran, skipped = [], None, [], 0, []
    for number, block in enumerate(blocks, 1):
        commands = [c for c in block if first_word(c) in PROGRAMS + ("export",)]
        if not commands:
            continue
        folder = os.path.join(args.work, "block-%d" % number)
        if demo:
            shutil.copytree(demo, folder)
        else:
            os.makedirs(folder)
        for command in commands:
            if first_word(command) == "export":
                exports.append(command)
                continue
            if opens_window(command):
                skipped.append(command)
                continue
            before = snapshot(folder)
            run = subprocess.run(["bash", "-c", "\n".join(exports + [command])], cwd=folder, env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
            after = snapshot(folder)
            written = [name for name, state in after.items() if before.get(name) != state]
            ran += 1
            print("$ %s\n  exit %d; %s; files written: %s" % (
                command, run.returncode, "%d bytes on standard output" % len(run.stdout),
                ", ".join(written) or "none"))
            problems = []
            if run.returncode != 0:
                problems.append("exit code %d" % run.returncode)
            if run.stderr:
                problems.append("standard error: " + run.stderr.strip())
            if not run.stdout.strip() and not any(after[name][1] > 0 for name in written):
                problems.append("no result: nothing on standard output and no file written")
            for name in written:
                if name.endswith(".pdf"):
                    problem = pdf_problem(os.path.join(folder, name))
                    if problem:
                        problems.append(problem)
            if problems:
                failures.append("%s\n    %s" % (command, "\n    ".join(problems)))
        if demo is None and any(c.startswith("r11-plantdb create") for c in commands):
            demo = folder

    for command in skipped:
        print("skipped (opens a window, needs a display): " + command)
    if ran == 0 or demo is None:
        failures.append("README.md has no example that creates a plant database and runs the programs")
    if failures:
        print("\nREADME examples that do not work as written:\n" + "\n".join(failures), file=sys.stderr)
        return 1
    print("%d README commands ran, each with a result" % ran)
    return 0


if __name__ == "__main__":
    sys.exit(main())
