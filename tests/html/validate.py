#!/usr/bin/env python3
"""Reads normcheck's HTML reports with html5lib's strict parser, which raises
on every parse error of the HTML standard: a report of each fixture log, of a
suite of them all, and of a log beyond the chart's limit of marks.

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
    for f in faults:
        print(f)
    print("%d reports not valid" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
