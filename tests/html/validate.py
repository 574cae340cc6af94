#!/usr/bin/env python3
"""Reads normcheck's HTML reports with html5lib's strict parser, which raises
on every parse error of the HTML standard: a report of each fixture log, of a
suite of them all, and of a log beyond the chart's limit of marks; each
also with a baseline, where the page draws the moves and lists the
changes; and the trend page of runs of a suite.

    validate.py DATA_DIR COMMAND...

Exits 1 with the reports that are not valid.
"""

import os
import subprocess
import sys
import tempfile

import html5lib

faults = []


def validate(normcheck, args, what):
    page = subprocess.run(normcheck + ["--report=html"] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout
    if not page.startswith(b"<!DOCTYPE html>\n"):
        faults.append("%s: no page" % what)
        return
    try:
        html5lib.HTMLParser(strict=True).parse(page)
    except html5lib.html5parser.ParseError as e:
        faults.append("%s: %s" % (what, e))


def json_report(normcheck, args, path):
    with open(path, "wb") as f:
        f.write(subprocess.run(normcheck + ["--report=json"] + args, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL).stdout)


def check_trends(normcheck, tmp, data):
    """The trend pages: of the fixtures' suite over runs whose norms move,
    with labels of markup, and of a log beyond the limit of charts drawn."""
    suite = os.path.join(tmp, "trend-suite")
    os.makedirs(suite)
    reports = []
    for r in range(4):
        for name in ("a.log", "<b>&.log"):
            with open(os.path.join(suite, name), "w") as f:
                for i in range(400):
                    x = 1 + 1e-7 * (1 + i % 7) * (1 + r * (i % 3)) if i % 9 else 1.5 * (r % 2)
                    f.write("Check NRM= %.17g\nEND TEST CASE NRM=1 EPS=1e-6 <i>&%d\n" % (x, i))
        report = os.path.join(tmp, "trend-%d.json" % r)
        json_report(normcheck, ["--suite", "--all", "--label=<run> & %d" % r, suite, data], report)
        reports.append(report)
    validate(normcheck, ["--trend"] + reports, "the trend of 4 runs")
    validate(normcheck, ["--trend", reports[0]], "the trend of 1 run")


def main():
    data, normcheck = sys.argv[1], sys.argv[2:]
    logs = sorted(os.path.join(d, f) for d, _, fs in os.walk(data) for f in fs
                  if f.endswith(".log"))
    if len(logs) < 60:
        faults.append("only %d fixture logs found" % len(logs))
    for log in logs:
        validate(normcheck, ["--all", log], log)
        validate(normcheck, ["--strict", log], log + " (--strict)")
    validate(normcheck, ["--suite", "--all", data], "the suite")
    with tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR") or None) as tmp:
        big = os.path.join(tmp, "big.log")
        with open(big, "w") as f:
            for i in range(3000):
                f.write("Check NRM= %.17g\nEND TEST CASE NRM=1 EPS=1e-6 <b>&%d\n"
                        % (1 + 1e-9 * (i % 1500), i))
        validate(normcheck, ["--all", big], "3000 cases")
        validate(normcheck, ["--suite", "--all", big, data], "3000 cases and the suite")
        # Against a baseline: of the same logs, then with their norms changed
        # and cases gone, beyond the chart's limit and within it.
        base = os.path.join(tmp, "base.json")
        for args in (["--all", big], ["--all", logs[0]], ["--suite", "--all", data],
                     ["--suite", "--all", big, data]):
            json_report(normcheck, args, base)
            validate(normcheck, ["--baseline=" + base] + args, " ".join(args[1:]) + " (a baseline)")
        for n, step, what in ((3000, 2, "1500 cases changed"), (40, 1, "40 cases changed")):
            with open(big, "w") as f:
                for i in range(0, n, step):
                    f.write("Check NRM= %.17g\nEND TEST CASE NRM=1 EPS=1e-6 <b>&%d\n"
                            % (1 + 1e-7 * (i % 15), i))
            validate(normcheck, ["--baseline=" + base, "--suite", "--all", big, data],
                     what + ", in a suite (a baseline)")
            validate(normcheck, ["--baseline=" + base, "--all", big], what + " (a baseline)")
            json_report(normcheck, ["--all", big], base)
        check_trends(normcheck, tmp, data)
    for f in faults:
        print(f)
    print("%d reports not valid" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
