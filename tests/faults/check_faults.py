#!/usr/bin/env python3
"""The real program under the faults of a pipeline. Linux.

    check_faults.py descriptors PROGRAM DATA_DIR
        standard input, output or error closed: each report and copy of the
        log holds its own bytes alone, and the exit status is right
    check_faults.py pipe PROGRAM DATA_DIR
        standard output a pipe without a reader and SIGPIPE ignored: the
        first write that fails ends the run, which reads no further
    check_faults.py tmpdir PROGRAM DATA_DIR
        a full folder of temporary files (a tmpfs of 128 KiB, mounted in a
        namespace of the test's own): told as that folder's fault, the
        earlier report intact, nothing left there
    check_faults.py io PROGRAM SHIM DATA_DIR [STRIDE]
        every output mode once for every input or output call the run makes,
        that call failed by the LD_PRELOAD library SHIM (io_faults.cpp) with
        each error of its kind (ENOSPC, EIO, EMFILE) and with EINTR: the run
        either is the same as without the fault, or says what failed and
        why, exits 2, leaves the earlier report as it was and no temporary
        file behind.
        STRIDE (default 1, every call) tries every STRIDE-th call alone.

Each check works in a folder of its own, made in TEST_TMPDIR or TMPDIR and
removed afterwards. Exits 1 with the faults found.
"""

import concurrent.futures
import errno
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

faults = []
EARLIER = b"the earlier report\n"


def fault(what):
    faults.append(what)


def scratch(name):
    base = os.environ.get("TEST_TMPDIR") or None
    return tempfile.mkdtemp(prefix="normcheck-faults-%s-" % name, dir=base)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def log_of(cases, fail_at=None):
    """A log of cases test cases, the one at fail_at failing."""
    out = []
    for k in range(cases):
        norm = "2.0" if k == fail_at else "1.0"
        out.append("Check NRM= %s\nEND TEST CASE case %d NRM=1.0 EPS=1e-5\n" % (norm, k))
    out.append("(CPU,REAL): 1.5 2\n")
    return "".join(out).encode()


def run(cmd, env=None, stdin=subprocess.DEVNULL, cwd=None, timeout=300):
    p = subprocess.run(cmd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, cwd=cwd, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


# --- closed standard descriptors ---


def check_descriptors(prog, data):
    work = scratch("descriptors")
    try:
        log = os.path.join(work, "run.log")
        write(log, log_of(5, fail_at=2))
        # Each mode: its arguments, with the files it writes.
        modes = {
            "json and tee": (["--report=json", "--output=OUT/report", "--tee=OUT/copy", log],
                             ["report", "copy"]),
            "junit and tee": (["--all", "--report=junit", "--output=OUT/report", "--tee=OUT/copy",
                               log], ["report", "copy"]),
            "tee alone": (["--tee=OUT/copy", log], ["copy"]),
            "suite": (["--suite", "--report=junit", "--output=OUT/report", log,
                       os.path.join(data, "timing.log")], ["report"]),
        }
        for name, (args, files) in modes.items():
            ref_dir = os.path.join(work, "ref")
            os.mkdir(ref_dir)
            ref = run([prog] + [a.replace("OUT", ref_dir) for a in args])
            want = {f: read(os.path.join(ref_dir, f)) for f in files}
            for fd in (0, 1, 2):
                out_dir = os.path.join(work, "fd%d" % fd)
                os.mkdir(out_dir)
                cmd = ["sh", "-c", 'exec "$0" "$@" %d>&-' % fd, prog]
                cmd += [a.replace("OUT", out_dir) for a in args]
                rc, out, err = run(cmd)
                what = "%s, descriptor %d closed" % (name, fd)
                for f in files:
                    got = read(os.path.join(out_dir, f))
                    if got != want[f]:
                        fault("%s: %s holds %r, want %r" % (what, f, got, want[f]))
                if fd == 1:
                    # The report line cannot be written, and says so.
                    want_rc, want_err = 2, ref[2] + b"normcheck: stdout: Bad file descriptor\n"
                else:
                    want_rc, want_err = ref[0], (ref[2] if fd != 2 else b"")
                if rc != want_rc:
                    fault("%s: exit status %d, want %d" % (what, rc, want_rc))
                if fd != 1 and out != ref[1]:
                    fault("%s: standard output %r, want %r" % (what, out, ref[1]))
                if err != want_err:
                    fault("%s: standard error %r, want %r" % (what, err, want_err))
                shutil.rmtree(out_dir)
            shutil.rmtree(ref_dir)
    finally:
        shutil.rmtree(work)


# --- a broken pipe with SIGPIPE ignored ---


def check_pipe(prog, data):
    """Standard output is a pipe whose reader is gone; the last log is standard
    input, fed up to TOTAL bytes of passing cases. A run that goes on after the
    first failed write reads it all; one that ends there reads none of it, or
    (a single log's report streaming) what a few blocks take."""
    total = 256 << 20
    work = scratch("pipe")
    try:
        logs = os.path.join(work, "logs")
        os.mkdir(logs)
        for k in range(400):
            write(os.path.join(logs, "log-with-a-name-of-some-length-%03d.log" % k), log_of(3))
        modes = {
            "a log's JSON report": ["--report=json", "-"],
            "a log's TAP report": ["--report=tap", "-"],
            "a suite's lines": ["--suite", "-j1", logs, "-"],
            "a suite's lines with times": ["--suite", "-j1", "--seconds=0", logs, "-"],
            "a suite's report": ["--suite", "-j1", "--report=json", logs, "-"],
        }
        chunk = log_of(2000)
        for name, args in modes.items():
            r, w = os.pipe()
            os.close(r)
            p = subprocess.Popen([prog] + args, stdin=subprocess.PIPE, stdout=w,
                                 stderr=subprocess.PIPE,
                                 preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
            os.close(w)
            sent = [0]

            def feed():
                try:
                    while sent[0] < total:
                        p.stdin.write(chunk)
                        sent[0] += len(chunk)
                    p.stdin.close()
                except BrokenPipeError:
                    pass

            t = threading.Thread(target=feed)
            t.start()
            err = p.stderr.read()
            try:
                rc = p.wait(timeout=300)
            except subprocess.TimeoutExpired:
                p.kill()
                rc = p.wait()
            t.join()
            if rc != 2:
                fault("%s: exit status %d, want 2" % (name, rc))
            if err.count(b"normcheck: stdout: Broken pipe\n") != 1:
                fault("%s: standard error %r, want the broken pipe once" % (name, err[-300:]))
            if sent[0] >= total // 8:
                fault("%s: read %d bytes of standard input after the pipe broke" % (name, sent[0]))
    finally:
        shutil.rmtree(work)


# --- a full folder of temporary files ---


def check_tmpdir(prog, data):
    work = scratch("tmpdir")
    try:
        tmp = os.path.join(work, "tmp")
        out = os.path.join(work, "out")
        os.mkdir(tmp)
        os.mkdir(out)
        big = os.path.join(work, "big.log")
        write(big, log_of(4000, fail_at=3999))
        shard = os.path.join(work, "shard.json")
        rc, _, err = run([prog, "--suite", "--report=json", "--output=" + shard, big])
        if rc != 1:
            fault("the shard: exit status %d, %r" % (rc, err))
        # A baseline with a case before the log's first: every case of the
        # log waits for its partner until the log's end, more than a block.
        whole = os.path.join(work, "whole.log")
        cases = os.path.join(work, "cases.log")
        write(whole, log_of(20000))
        write(cases, log_of(20000).split(b"\n", 2)[2])
        base = os.path.join(work, "base.json")
        rc, _, err = run([prog, "--all", "--report=json", "--output=" + base, whole])
        if rc != 0:
            fault("the baseline: exit status %d, %r" % (rc, err))
        mount = 'mount -t tmpfs -o size=128k tmpfs "$T" || exit 77; exec "$@"'
        probe = subprocess.run(["unshare", "-rm", "sh", "-c", mount, "sh", "true"],
                               env=dict(os.environ, T=tmp), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            print("tmpdir: skipped, no tmpfs can be mounted in a namespace of our own")
            return
        report = os.path.join(out, "report")
        modes = {
            "a log's JUnit report": ["--report=junit", "--output=" + report, big],
            "a suite's report": ["--suite", "--report=json", "--output=" + report, big],
            "a suite's JUnit report": ["--suite", "--report=junit", "--output=" + report, big],
            "a merge": ["--merge", "--report=junit", "--output=" + report, shard],
            "a log's cases waiting for their partners":
                ["--all", "--report=json", "--baseline=" + base, "--output=" + report, cases],
            "the same under --strict, without a report":
                ["--all", "--strict", "--baseline=" + base, cases],
        }
        want = "normcheck: temporary folder %s: %s\n" % (tmp, os.strerror(errno.ENOSPC))
        for name, args in modes.items():
            write(report, EARLIER)
            cmd = ["unshare", "-rm", "sh", "-c", mount, "sh", prog] + args
            rc, _, err = run(cmd, env=dict(os.environ, T=tmp, TMPDIR=tmp))
            if rc != 2:
                fault("%s: exit status %d, want 2" % (name, rc))
            if want.encode() not in err:
                fault("%s: standard error %r, want %r" % (name, err, want))
            if b"Input/output error" in err or report.encode() in err:
                fault("%s: the report blamed: %r" % (name, err))
            if read(report) != EARLIER:
                fault("%s: the earlier report was not left as it was" % name)
            if sorted(os.listdir(out)) != ["report"]:
                fault("%s: left in the output folder: %s" % (name, os.listdir(out)))
            if os.listdir(tmp):
                fault("%s: left in the temporary folder: %s" % (name, os.listdir(tmp)))
    finally:
        shutil.rmtree(work)


# --- every input or output call failed in turn ---

# Each mode: its arguments (IN: the inputs' folder, OUT: the output folder)
# and the files in OUT it writes.
IO_MODES = {
    "text": (["--report=text", "--output=OUT/report", "IN/a.log"], ["report"]),
    "json": (["--report=json", "--output=OUT/report", "IN/a.log"], ["report"]),
    "junit": (["--report=junit", "--output=OUT/report", "IN/a.log"], ["report"]),
    "tap": (["--report=tap", "--output=OUT/report", "IN/a.log"], ["report"]),
    "html": (["--report=html", "--output=OUT/report", "IN/a.log"], ["report"]),
    "baseline": (["--report=json", "--output=OUT/report", "--baseline=IN/base.json", "IN/a.log"],
                 ["report"]),
    "tee": (["--report=json", "--output=OUT/report", "--tee=OUT/copy", "IN/a.log"],
            ["report", "copy"]),
    "suite json": (["--suite", "-j2", "--report=json", "--output=OUT/report", "IN/a.log",
                    "IN/b.log", "IN/c.log"], ["report"]),
    "suite junit": (["--suite", "-j2", "--report=junit", "--output=OUT/report", "IN/a.log",
                     "IN/b.log", "IN/c.log"], ["report"]),
    "suite text": (["--suite", "-j2", "--report=text", "--output=OUT/report", "IN/a.log",
                    "IN/b.log", "IN/c.log"], ["report"]),
    "suite tap": (["--suite", "-j2", "--report=tap", "--output=OUT/report", "IN/a.log",
                   "IN/b.log", "IN/c.log"], ["report"]),
    "suite html": (["--suite", "-j2", "--report=html", "--output=OUT/report",
                    "--baseline=IN/s2.json", "IN/a.log", "IN/b.log", "IN/c.log"], ["report"]),
    "suite list": (["--suite", "-j2", "--report=json", "--output=OUT/report",
                    "--files-from=IN/list", "--files0-from=IN/list0"], ["report"]),
    "suite lines": (["--suite", "-j2", "IN/a.log", "IN/b.log", "IN/c.log"], []),
    "merge json": (["--merge", "--report=json", "--output=OUT/report", "IN/s1.json",
                    "IN/s2.json"], ["report"]),
    "merge junit": (["--merge", "--report=junit", "--output=OUT/report", "IN/s1.json",
                     "IN/s2.json"], ["report"]),
    "merge html": (["--merge", "--report=html", "--output=OUT/report", "IN/s1.json",
                    "IN/s2.json"], ["report"]),
}

def io_inputs(prog, inputs):
    write(os.path.join(inputs, "a.log"), log_of(6, fail_at=4))
    write(os.path.join(inputs, "b.log"), log_of(3))
    write(os.path.join(inputs, "c.log"), b"Check NRM= 1\nEND TEST CASE NRM=1 EPS=1e-5\n"
          b"Check NRM= 3\n")
    write(os.path.join(inputs, "list"), ("%s/a.log\n%s/b.log\n" % (inputs, inputs)).encode())
    write(os.path.join(inputs, "list0"), ("%s/c.log\0" % inputs).encode())
    steps = [
        ["--report=json", "--output=IN/base.json", "IN/b.log"],
        ["--suite", "--report=json", "--output=IN/s1.json", "IN/a.log"],
        ["--suite", "--report=json", "--output=IN/s2.json", "IN/b.log", "IN/c.log"],
    ]
    for args in steps:
        rc, _, err = run([prog] + [a.replace("IN", inputs) for a in args])
        if rc == 2:
            raise SystemExit("inputs: %r: %r" % (args, err))


class IoRun:
    """One run of a mode, in a folder of its own: OUT (the earlier report in
    place) and TMP, its TMPDIR."""

    def __init__(self, prog, shim, inputs, base, mode, at, err_name):
        self.dir = tempfile.mkdtemp(prefix="run-", dir=base)
        self.inputs = inputs
        self.out = os.path.join(self.dir, "out")
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.out)
        os.mkdir(self.tmp)
        args, self.files = IO_MODES[mode]
        self.args = [a.replace("OUT", self.out).replace("IN", inputs) for a in args]
        for f in self.files:
            write(os.path.join(self.out, f), EARLIER)
        self.log = os.path.join(self.dir, "calls")
        env = dict(os.environ, TMPDIR=self.tmp, LD_PRELOAD=shim, NORMCHECK_FAULT_AT=str(at),
                   NORMCHECK_FAULT_ERRNO=err_name, NORMCHECK_FAULT_LOG=self.log)
        self.rc, self.stdout, self.stderr = run([prog] + self.args, env=env, timeout=120)
        self.outputs = {f: read(os.path.join(self.out, f)) for f in self.files}
        self.left = sorted(set(os.listdir(self.out)) - set(self.files)) + \
            sorted(os.listdir(self.tmp))
        notes = (read(self.log) or b"").decode("utf-8", "replace").splitlines()
        self.calls = next((int(n.split()[1]) for n in notes if n.startswith("calls ")), None)
        self.faulted = next((n.split(" ", 4)[1:] for n in notes if n.startswith("fault ")), None)
        shutil.rmtree(self.dir)

    def same_as(self, ref):
        return (self.rc, self.stdout, self.stderr, self.outputs) == \
            (ref.rc, ref.stdout, ref.stderr, ref.outputs)

    def named(self, kind, fd, path):
        """What a message about the faulted call names."""
        if fd == "1" and not path.startswith("/"):
            return "stdout"
        for k in ("tmp", "out"):
            root = os.path.join(self.dir, k)
            if path == root or path.startswith(root + "/"):
                if k == "tmp":
                    return "temporary folder " + root
                # The report's temporary file or the report itself: the
                # report as the command line names it; a temporary file
                # that could not be made, with the folder it goes in.
                for a in self.args:
                    if a.startswith("--tee=") and path == a[6:]:
                        return a[6:]
                report = next(a[9:] for a in self.args if a.startswith("--output="))
                if kind == "open" and ".normcheck-" in os.path.basename(path):
                    return "%s: cannot create its temporary file in %s" % (
                        report, os.path.dirname(path))
                return report
        return path


def check_io(prog, shim, data, stride=1):
    work = scratch("io")
    try:
        inputs = os.path.join(work, "in")
        os.mkdir(inputs)
        io_inputs(prog, inputs)
        runs = os.path.join(work, "runs")
        os.mkdir(runs)
        jobs = []
        refs = {}
        for mode in IO_MODES:
            ref = IoRun(prog, shim, inputs, runs, mode, 0, "auto")
            if ref.rc == 2 or ref.calls is None or ref.left:
                fault("%s: the run without a fault: exit %d, %r, calls %r, left %r" %
                      (mode, ref.rc, ref.stderr, ref.calls, ref.left))
                continue
            refs[mode] = ref
            for at in range(1, ref.calls + 1, stride):
                for err_name in ("auto", "other", "EINTR"):
                    jobs.append((mode, at, err_name))
        workers = max(2, min(8, (os.cpu_count() or 2) // 2))

        def one(job):
            mode, at, err_name = job
            return job, IoRun(prog, shim, inputs, runs, mode, at, err_name)

        tried = 0
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for (mode, at, err_name), r in pool.map(one, jobs):
                tried += 1
                judge_io(refs[mode], r, "%s, call %d failed with %s" % (mode, at, err_name))
        print("io: %d modes, %d runs, each with a call failed" % (len(refs), tried))
    finally:
        shutil.rmtree(work)


def judge_io(ref, r, what):
    if r.faulted is None:
        # Fewer calls than the run without the fault (threads take their
        # logs in another order): nothing failed, nothing changed.
        if not r.same_as(ref):
            fault("%s: no call failed, yet the run differs: exit %d, %r" % (what, r.rc, r.stderr))
        return
    kind, err_name, fd, path = r.faulted
    what += " (%s of %s, %s)" % (kind, path, err_name)
    if r.left:
        fault("%s: left behind: %s" % (what, r.left))
    if r.same_as(ref):
        return  # a fault the run had no need to mind, or one it retried
    if err_name == "EINTR" and kind in ("open", "read") and path.endswith(".log"):
        # A log is opened and read with the system's calls, which are made
        # again where a signal interrupted them.
        fault("%s: not made again: exit %d, %r" % (what, r.rc, r.stderr))
    e = getattr(errno, err_name)
    want = "normcheck: %s: %s\n" % (r.named(kind, fd, path), os.strerror(e))
    if r.rc != 2:
        fault("%s: exit status %d, want 2 (standard error %r)" % (what, r.rc, r.stderr))
    if want.encode() not in r.stderr:
        fault("%s: standard error %r, want %r" % (what, r.stderr, want))
    # A report's file, or a temporary one, failed: the earlier report stays.
    # Any other fault leaves either that or a whole report: the run's own
    # where standard output or the copy failed; where an input could not be
    # read, one of the rest that says why where that was a log (a list's
    # logs not read are not in it).
    own = r.named(kind, fd, path)
    ours = own.startswith("temporary folder ") or own in \
        [a[9:] for a in r.args if a.startswith("--output=")]
    given = path.startswith(r.inputs + "/")
    for f, got in r.outputs.items():
        if f == "copy" or got == EARLIER:
            continue  # the copy is a live one: as far as it got
        if ours:
            fault("%s: %s is %r, not the earlier one" % (what, f, (got or b"")[:80]))
        elif given and path.endswith(".log") and os.strerror(e).encode() not in got:
            fault("%s: %s does not say why the log was not read: %r" % (what, f, got[:200]))
        elif not given and got != ref.outputs[f]:
            fault("%s: %s is neither the earlier one nor the run's: %r" % (what, f, got[:80]))


def main():
    what, prog = sys.argv[1], sys.argv[2]
    if what == "io":
        check_io(prog, sys.argv[3], sys.argv[4], int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    else:
        {"descriptors": check_descriptors, "pipe": check_pipe,
         "tmpdir": check_tmpdir}[what](prog, sys.argv[3])
    for f in faults[:100]:
        print(f)
    if len(faults) > 100:
        print("... and %d more" % (len(faults) - 100))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
