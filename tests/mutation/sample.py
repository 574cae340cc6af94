#!/usr/bin/env python3
"""A mutation sample of src/: small changes to operators and constants, each
built and run against the whole suite, to find behaviour that no test holds.

    tests/mutation/sample.py [-n 320] [--seed 1] [--workers 4] [--jobs 2]

Sites are taken from the committed HEAD, so that a sample names the commit
it ran on. Each worker has a copy of that commit, a build tree and a
temporary folder of its own (TEST_TMPDIR, TMPDIR), so that workers never
share a file. The suite must pass on each copy before any mutant is built.
A mutant is killed when the suite fails (or times out), survives when it
passes, and is not counted when it does not compile, when its file is not
built here, or when it changes a classifier path that this processor does
not run. The results go to DIR/results.tsv; --recheck re-runs the survivors
of an earlier results file against the HEAD as it is now.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

# The mutations: a pattern over a line whose strings, characters and
# comments are blanked out, and what replaces the match (a function for the
# constants).
BINARY = r"(?<=\s){}(?=\s|$)"  # an operator between blanks, as clang-format writes it
OPERATORS = [
    ("<=", BINARY.format(r"<="), "<"),
    ("<", BINARY.format(r"<"), "<="),
    (">=", BINARY.format(r">="), ">"),
    (">", BINARY.format(r">"), ">="),
    ("==", BINARY.format(r"=="), "!="),
    ("!=", BINARY.format(r"!="), "=="),
    ("&&", BINARY.format(r"&&"), "||"),
    ("||", BINARY.format(r"\|\|"), "&&"),
    ("!", r"(?<![\w)\]!])!(?!=)", ""),
    ("+", BINARY.format(r"\+"), "-"),
    ("-", BINARY.format(r"-"), "+"),
    ("&", BINARY.format(r"&"), "|"),
    ("|", BINARY.format(r"\|"), "&"),
    ("<<", BINARY.format(r"<<"), ">>"),
    (">>", BINARY.format(r">>"), "<<"),
    ("true", r"\btrue\b", "false"),
    ("false", r"\bfalse\b", "true"),
]
DECIMAL = re.compile(r"(?<![\w.])(\d+)([uUlL]*)(?![\w.])")
HEX = re.compile(r"(?<![\w.])0[xX]([0-9A-Fa-f]+)([uUlL]*)(?![\w.])")
CHAR = re.compile(r"'([ -&(-\[\]-~])'")  # a plain character literal

# Files that only a processor with a given feature runs (a flag of
# /proc/cpuinfo); elsewhere their mutants cannot be told from the unchanged code.
NEEDS_CPU = {"src/classify_avx512.cpp": "avx512bw", "src/classify_avx2.cpp": "avx2"}


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], check=True, capture_output=True,
                          text=True).stdout


def blank(line):
    """The line with the insides of strings and character literals, and any
    comment, replaced by blanks of the same length, so that a pattern
    matches code alone and keeps its columns."""
    out, i, n = [], 0, len(line)
    while i < n:
        c = line[i]
        if line.startswith("//", i):
            out.append(" " * (n - i))
            break
        if c in "\"'":
            j = i + 1
            while j < n and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)[:n]


def sites_of(path, text):
    """Every mutant of a file: (path, line index, column, what, new line,
    old line)."""
    sites = []
    for i, line in enumerate(text.split("\n")):
        s = line.strip()
        if not s or s.startswith(("#", "//", "/*", "*")) or "static_assert" in line:
            continue
        code = blank(line)
        for name, pattern, rep in OPERATORS:
            for m in re.finditer(pattern, code):
                new = line[:m.start()] + rep + line[m.end():]
                sites.append((path, i, m.start(), f"{name} -> {rep or 'nothing'}", new, line))
        for m in DECIMAL.finditer(code):
            n, suffix = int(m.group(1)), m.group(2)
            for v in (n + 1, n - 1):
                if v >= 0:
                    new = line[:m.start()] + str(v) + suffix + line[m.end():]
                    sites.append((path, i, m.start(), f"{n} -> {v}", new, line))
        for m in HEX.finditer(code):
            n, suffix = int(m.group(1), 16), m.group(2)
            for v in (n ^ 1, n >> 8):
                if v != n:
                    new = line[:m.start()] + hex(v).upper().replace("X", "x") + suffix + \
                        line[m.end():]
                    sites.append((path, i, m.start(), f"{m.group(0)} -> {hex(v)}", new, line))
        for m in CHAR.finditer(line):
            if code[m.start()] != "'":
                continue  # inside a string or a comment
            c = chr(ord(m.group(1)) + 1)
            if c in "'\\" or ord(c) > 126:
                continue
            new = line[:m.start()] + f"'{c}'" + line[m.end():]
            sites.append((path, i, m.start(), f"{m.group(0)} -> '{c}'", new, line))
    return sites


def sample(sites, n, rng):
    """n sites, every file's share in proportion to its sites, and at least
    two a file where n leaves room for them."""
    by_file = {}
    for s in sites:
        by_file.setdefault(s[0], []).append(s)
    total = len(sites)
    least = min(2, n // len(by_file))
    quota = {f: max(min(least, len(v)), n * len(v) // total) for f, v in by_file.items()}
    # The rest goes to the files with the largest remainders.
    rest = n - sum(quota.values())
    order = sorted(by_file, key=lambda f: -(n * len(by_file[f]) % total))
    for f in order:
        if rest <= 0:
            break
        if quota[f] < len(by_file[f]):
            quota[f] += 1
            rest -= 1
    chosen = []
    for f in sorted(by_file):
        chosen += rng.sample(by_file[f], min(quota[f], len(by_file[f])))
    rng.shuffle(chosen)
    return chosen


def run(cmd, timeout=None, env=None, cwd=None):
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, env=env,
                           cwd=cwd)
        return p.returncode, p.stdout + p.stderr
    except subprocess.TimeoutExpired as e:
        out = e.stdout or b""
        return None, out.decode() if isinstance(out, bytes) else out


class Worker:
    def __init__(self, k, args, commit, root):
        self.dir = os.path.join(args.dir, f"w{k}")
        self.src = os.path.join(self.dir, "src")
        self.build = os.path.join(self.dir, "build")
        self.tmp = os.path.join(self.dir, "tmp")
        self.args = args
        self.env = dict(os.environ, TEST_TMPDIR=self.tmp, TMPDIR=self.tmp)
        shutil.rmtree(self.src, ignore_errors=True)
        os.makedirs(self.src)
        os.makedirs(self.tmp, exist_ok=True)
        archive = subprocess.run(["git", "-C", root, "archive", commit], check=True,
                                 capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", self.src], input=archive, check=True)

    def configure(self):
        if self.args.preset:
            cmd = ["cmake", "--preset", self.args.preset, "-B", self.build]
        else:
            cmd = ["cmake", "-S", self.src, "-B", self.build, "-DCMAKE_BUILD_TYPE=Release",
                   "-DNORMCHECK_STATIC=OFF"]
        rc, out = run(cmd + ["-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], cwd=self.src)
        if rc != 0:
            raise RuntimeError(f"{self.dir}: configure failed\n{out}")
        rc, out = self.make()
        if rc != 0:
            raise RuntimeError(f"{self.dir}: build failed\n{out}")
        rc, out, secs = self.test()
        if rc != 0:
            raise RuntimeError(f"{self.dir}: the suite fails before any mutant\n{out[-3000:]}")
        with open(os.path.join(self.build, "compile_commands.json")) as f:
            self.built = {os.path.relpath(e["file"], self.src) for e in json.load(f)}
        return secs

    def make(self):
        return run(["cmake", "--build", self.build, "-j", str(self.args.jobs)])

    def test(self):
        cmd = ["ctest", "--test-dir", self.build, "-j", str(self.args.jobs), "--timeout",
               str(self.args.timeout), "--stop-on-failure"]
        if self.args.tests:
            cmd += ["-R", self.args.tests]
        start = time.time()
        rc, out = run(cmd, timeout=20 * self.args.timeout, env=self.env)
        return rc, out, time.time() - start

    def try_mutant(self, m, cpu_flags):
        path, i, col, what, new, old = m
        if path.endswith(".cpp") and path not in self.built:
            return "not built", ""
        need = NEEDS_CPU.get(path)
        if need and need not in cpu_flags:
            return "not run here", ""
        p = os.path.join(self.src, path)
        with open(p) as f:
            orig = f.read()
        lines = orig.split("\n")
        lines[i] = new
        with open(p, "w") as f:
            f.write("\n".join(lines))
        try:
            rc, _ = self.make()
            if rc != 0:
                return "no compile", ""
            rc, out, _ = self.test()
            if rc is None:
                return "killed", "(timeout)"
            if rc == 0:
                return "SURVIVED", ""
            failed = re.findall(r"^\s*\d+ - (\S+) \(", out, re.M)
            return "killed", " ".join(failed[:3]) or "(ctest failed)"
        finally:
            with open(p, "w") as f:
                f.write(orig)
            # The unchanged file's objects again, so the next mutant starts clean.
            os.utime(p)


def cpu_flags():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith(("flags", "Features")):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return set()


def recheck_sites(results, root):
    """The survivors of an earlier results file, found again in the HEAD as
    it is now by their unchanged line (the nearest copy of it)."""
    sites = []
    with open(results) as f:
        for row in f:
            cols = row.rstrip("\n").split("\t")
            if len(cols) < 7 or cols[0] != "SURVIVED":
                continue
            _, path, line, col, what, old, new = cols[:7]
            old, new = json.loads(old), json.loads(new)
            text = git(root, "show", "HEAD:" + path).split("\n")
            hits = [k for k, l in enumerate(text) if l == old]
            if not hits:
                print(f"gone: {path}:{line}: {old}", file=sys.stderr)
                continue
            k = min(hits, key=lambda k: abs(k - (int(line) - 1)))
            sites.append((path, k, int(col), what, new, old))
    return sites


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-n", type=int, default=320, help="mutants in the sample (default 320)")
    ap.add_argument("--seed", type=int, default=1, help="of the sample (default 1)")
    ap.add_argument("--workers", type=int, default=4, help="build trees at once (default 4)")
    ap.add_argument("--jobs", type=int, default=2, help="make and ctest jobs a worker (default 2)")
    ap.add_argument("--timeout", type=int, default=120, help="seconds a test (default 120)")
    ap.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "normcheck-mutants"),
                    help="where the workers' trees go")
    ap.add_argument("--files", default=r"^src/", help="paths to sample (a regular expression)")
    ap.add_argument("--preset", help="configure with this preset of the project (sanitize, "
                    "linux-aarch64, ...), not a plain release build")
    ap.add_argument("--tests", help="only the ctest tests that match")
    ap.add_argument("--recheck", metavar="RESULTS", help="re-run the survivors of RESULTS")
    ap.add_argument("--list", action="store_true", help="list the sample and stop")
    args = ap.parse_args()

    root = git(os.path.dirname(os.path.abspath(__file__)), "rev-parse", "--show-toplevel").strip()
    commit = git(root, "rev-parse", "HEAD").strip()
    files = [f for f in git(root, "ls-tree", "-r", "--name-only", "HEAD").split()
             if re.search(args.files, f) and f.endswith((".cpp", ".h"))]
    if args.recheck:
        muts = recheck_sites(args.recheck, root)
    else:
        sites = []
        for f in files:
            sites += sites_of(f, git(root, "show", "HEAD:" + f))
        muts = sample(sites, args.n, random.Random(args.seed))
        print(f"commit {commit[:12]}: {len(sites)} sites in {len(files)} files, "
              f"{len(muts)} sampled (seed {args.seed})", flush=True)
    if args.list:
        for m in muts:
            print(f"{m[0]}:{m[1] + 1}:{m[2] + 1}: {m[3]}")
        return 0

    os.makedirs(args.dir, exist_ok=True)
    flags = cpu_flags()
    workers = [Worker(k, args, commit, root) for k in range(args.workers)]
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as ex:
        secs = list(ex.map(Worker.configure, workers))
    print(f"suite passes in every tree ({max(secs):.0f} s)", flush=True)

    results = os.path.join(args.dir, "results.tsv")
    out = open(results, "w")
    out.write(f"# commit {commit}\n")
    done = [0]

    def work(k):
        w, rows = workers[k], []
        for m in muts[k::len(workers)]:
            status, why = w.try_mutant(m, flags)
            path, i, col, what, new, old = m
            row = (status, path, str(i + 1), str(col), what, json.dumps(old), json.dumps(new),
                   why)
            rows.append(row)
            out.write("\t".join(row) + "\n")
            out.flush()
            done[0] += 1
            print(f"[{done[0]}/{len(muts)}] {status:12} {path}:{i + 1}: {what} {why}",
                  flush=True)
        return rows

    rows = []
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as ex:
        for r in ex.map(work, range(len(workers))):
            rows += r
    out.close()
    count = lambda s: sum(r[0] == s for r in rows)
    ran = count("killed") + count("SURVIVED")
    print(f"\ncommit {commit[:12]}: {len(rows)} mutants, {ran} built and run: "
          f"{count('killed')} killed, {count('SURVIVED')} survived; "
          f"{count('no compile')} did not compile, {count('not built')} not built here, "
          f"{count('not run here')} not run on this processor")
    for r in sorted(rows):
        if r[0] == "SURVIVED":
            print(f"  {r[1]}:{r[2]}: {r[4]}\n      {json.loads(r[6]).strip()}")
    print(f"results: {results}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
