#!/usr/bin/env python3
"""Runs the examples of a Markdown page and compares what they print.

An example is a code block (fenced, or indented by four spaces) below the
line `<!-- doc-test -->`: its lines that begin with `$ ` are commands, and the
lines up to the next command are what it prints: standard output and
standard error together, the two streams' bytes interleaved in any way (a
terminal shows a suite's message after its line, a pipe before it), each in
its own order. Each command runs in
bash, in turn in a scratch folder of its block's own that holds copies of examples/
and tests/data, with the program's folder first on PATH and a stand-in
`solver` (it writes examples/pass.log) beside it. `<!-- doc-test stdout -->`
marks an example that shows standard output alone; `<!-- doc-test form -->`
one whose figures depend on the machine: each number there matches any
number, in standard output and standard error as a pipe joins them. A code block with a `$ ` line and no marker fails the
check, so that no example goes unchecked.

usage: check_docs.py PROGRAM ROOT PAGE...
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- doc-test( form| stdout)? -->$")
NUMBER = re.compile(r"\d+(?:\.\d+)?(?:e[-+]?\d+)?")


def blocks(lines):
    """Yields (line number, marker or None, block lines) for each code block."""
    i, mark = 0, None
    while i < len(lines):
        line = lines[i]
        m = MARK.match(line)
        if m:
            mark = (m.group(1) or " exact").strip()
            i += 1
            continue
        if line.startswith("```"):
            start, i, body = i, i + 1, []
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            yield start + 1, mark, body
            mark = None
        elif line.startswith("    ") and (i == 0 or lines[i - 1].strip() == "" or MARK.match(lines[i - 1])):
            start, body = i, []
            while i < len(lines) and (lines[i].startswith("    ") or
                                      (lines[i].strip() == "" and i + 1 < len(lines) and lines[i + 1].startswith("    "))):
                body.append(lines[i][4:])
                i += 1
            yield start + 1, mark, body
            mark = None
            continue
        elif line.strip():
            mark = None
        i += 1


def examples(body):
    """Splits a block into (command, expected output lines)."""
    out = []
    for line in body:
        if line.startswith("$ "):
            out.append((line[2:], []))
        elif out:
            out[-1][1].append(line)
    return out


def interleaves(expected, out, err):
    """Whether expected is out's and err's characters, each in its order."""
    reach = {0}  # characters of out taken, after k of expected
    for k, c in enumerate(expected):
        reach = {i + 1 for i in reach if i < len(out) and out[i] == c} | \
                {i for i in reach if k - i < len(err) and err[k - i] == c}
        if not reach:
            return False
    return any(i == len(out) and len(expected) - i == len(err) for i in reach)


def matches(expected, out, err, mark):
    if mark == "exact":
        return interleaves(expected, out, err)
    if mark == "stdout":
        return expected == out
    parts = re.split("(" + NUMBER.pattern + ")", expected)
    pattern = "".join(re.escape(p) if k % 2 == 0 else NUMBER.pattern for k, p in enumerate(parts))
    return re.fullmatch(pattern, out) is not None


def drifted(want, mark):
    """The shown output with one character changed, as a page drifts."""
    digit = re.search(r"\d", want)
    if digit and mark != "form":
        k = digit.start()
        return want[:k] + str((int(want[k]) + 1) % 10) + want[k + 1:]
    return "x" + want


def main():
    program, root, pages = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    failures, count = 0, 0
    for page in pages:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            lines = f.read().split("\n")
        for at, mark, body in blocks(lines):
            cases = examples(body)
            if not cases:
                continue
            if mark is None:
                print(f"{page}:{at}: an example with no <!-- doc-test --> above it")
                failures += 1
                continue
            # The commands of one block run in turn in one folder, so that
            # a later one reads what an earlier one wrote.
            scratch = tempfile.mkdtemp(prefix="normcheck-docs-")
            try:
                shutil.copytree(os.path.join(root, "examples"), os.path.join(scratch, "examples"))
                shutil.copytree(os.path.join(root, "tests", "data"), os.path.join(scratch, "tests", "data"))
                bin_dir = os.path.join(scratch, ".bin")
                os.mkdir(bin_dir)
                os.symlink(program, os.path.join(bin_dir, "normcheck"))
                solver = os.path.join(bin_dir, "solver")
                with open(solver, "w") as f:
                    f.write(f"#!/bin/sh\ncat '{scratch}/examples/pass.log'\n")
                os.chmod(solver, 0o755)
                env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
                env.pop("NO_COLOR", None)
                for command, expected in cases:
                    count += 1
                    run = subprocess.run(["bash", "-c", command], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT if mark == "form" else subprocess.PIPE, timeout=120)
                    out = run.stdout.decode("utf-8", "replace")
                    err = (run.stderr or b"").decode("utf-8", "replace")
                    # The block shows each line with its line end.
                    want = "\n".join(expected).rstrip("\n")
                    want = want + "\n" if want else ""
                    if not matches(want, out, err, mark):
                        failures += 1
                        print(f"{page}:{at}: $ {command}\n--- the page shows:\n{want}--- the program printed:\n"
                              f"{out}{err}---")
                    elif matches(drifted(want, mark), out, err, mark):
                        failures += 1
                        print(f"{page}:{at}: $ {command}: a changed output would match too")
            finally:
                shutil.rmtree(scratch)
    print(f"{count} examples run, {failures} failed")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
