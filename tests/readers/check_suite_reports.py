#!/usr/bin/env python3
"""Reads the reports of a suite with the readers that CI systems use: Python's
json, xmllint and junitparser, prove and TAP::Parser. The suite is every
fixture log, and some of them again under hostile names; each log's part of
the JSON report is held to the JSON report of its own call. Then against a
baseline of it, with a log gone: the JUnit document's last test suite, of no
test, holds the counts of changes and names the missing log.

    check_suite_reports.py TAP_RESULTS_PL DATA_DIR COMMAND...

Exits 1 with the faults found.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import junitparser

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_reports as reports  # noqa: E402  (its faults and XML's characters)

expect, faults, xml_chars = reports.expect, reports.faults, reports.xml_chars


def strict_json(data):
    def no_constant(name):
        raise ValueError("%s is not JSON" % name)
    return json.loads(data.decode("utf-8"), parse_constant=no_constant)


def make_suite(data, tmp):
    suite = os.path.join(os.fsencode(tmp), b"suite")
    shutil.copytree(os.fsencode(data), suite)
    for hex_name in ("6126623c633e226427655d5d3e2e6c6f67", "fffe011b5b33316d2e6c6f67",
                     "74616209686572650d63720a6c662e6c6f67", "eda08020efbfbec2852e6c6f67",
                     "612023205349502e6c6f67"):
        shutil.copyfile(os.path.join(suite, b"all.log"),
                        os.path.join(suite, bytes.fromhex(hex_name)))
    return suite


CHANGES = ("same", "moved", "drifted", "reference_changed", "newly_failing", "fixed", "new",
           "missing")


def check_baseline(normcheck, tmp, suite, base):
    gone = os.path.join(suite, b"all.log")
    os.remove(gone)
    call = normcheck + ["--suite", "--all", "--baseline=" + base]
    doc = strict_json(subprocess.run(call + ["--report=json", suite], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL).stdout)
    path = os.path.join(tmp, "baseline.junit")
    subprocess.run(call + ["--report=junit", "--output=" + path, suite],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x = subprocess.run(["xmllint", "--noout", "--nonet", path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    expect((x.returncode, x.stdout[:2000]), (0, b""), "xmllint, with a baseline")
    xml = junitparser.JUnitXml.fromfile(path)
    suites = list(xml)
    expect([t.name for t in suites],
           [xml_chars(l["log"]) for l in doc["logs"]] + ["normcheck: changes since the baseline"],
           "junit suite names, with a baseline")
    changes = suites[-1]
    expect((changes.tests, len(list(changes))), (0, 0), "the changes' suite: no test")
    expect(xml.tests, sum(t.tests for t in suites), "junit tests, with a baseline")
    want = doc["summary"]["changes"]
    expect(want["missing"] > 0, True, "cases missing since the baseline")
    expect([(p.name, p.value) for p in changes.properties()],
           [(k, str(want[k])) for k in CHANGES], "the changes' properties")
    said = changes._elem.findtext("system-out")
    missing = [l["log"] for l in doc["summary"]["missing_logs"]]
    expect(missing, [gone.decode()], "the JSON's missing logs")
    for log in missing:
        expect("missing log %s: " % log in said, True, "the missing log %s named" % log)


def main():
    tap_pl, data, normcheck = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR") or None) as tmp:
        suite = make_suite(data, tmp)
        # The logs in byte order of their paths.
        names = sorted(os.path.join(d, f) for d, _, fs in os.walk(suite) for f in fs
                       if f.endswith(b".log"))
        expect(len(names) > 60, True, "fixture logs found")
        out = {f: os.path.join(tmp, "suite." + f) for f in ("json", "junit", "tap")}
        status = {}
        for f in out:
            p = subprocess.run(normcheck + ["--suite", "--all", "--report=" + f,
                                            "--output=" + out[f], suite],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            status[f] = p.returncode
            expect(p.returncode, 1, f + " exit status")

        with open(out["json"], "rb") as fh:
            doc = strict_json(fh.read())
        expect(sorted(doc), ["logs", "summary"], "json keys")
        # Bytes that are not UTF-8 become U+FFFD, as a reader may count them.
        mask = lambda t: None if "\ufffd" in t else t
        expect([mask(l["log"]) for l in doc["logs"]],
               [mask(n.decode("utf-8", "replace")) for n in names], "json logs")
        for l, name in zip(doc["logs"], names):
            one = subprocess.run(normcheck + ["--all", "--report=json", name],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            expect(l, strict_json(one), "json of %r" % name)
        s = doc["summary"]
        expect(s["logs"], len(names), "json logs")
        expect(s["cases"], sum(l["summary"]["cases"] for l in doc["logs"]), "json cases")
        expect(s["failed"], sum(l["summary"]["failed"] for l in doc["logs"]), "json failed")
        expect(s["bytes"], sum(l["summary"]["bytes"] for l in doc["logs"]), "json bytes")
        expect(s["logs_passed"], sum(l["summary"]["verdict"] for l in doc["logs"]),
               "json logs passed")
        expect(s["verdict"], 0, "json verdict")

        x = subprocess.run(["xmllint", "--noout", "--nonet", out["junit"]],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        expect((x.returncode, x.stdout[:2000]), (0, b""), "xmllint")
        xml = junitparser.JUnitXml.fromfile(out["junit"])
        suites = list(xml)
        expect([t.name for t in suites], [xml_chars(l["log"]) for l in doc["logs"]],
               "junit suite names")
        expect(xml.failures, sum(t.failures for t in suites), "junit failures")
        expect(xml.tests, sum(t.tests for t in suites), "junit tests")
        expect(sum(len(list(t)) for t in suites), xml.tests, "junit testcases")

        p = subprocess.run(["prove", "--exec", "cat", out["tap"]], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        said = p.stdout.decode("utf-8", "replace")
        expect(p.returncode, 1, "prove's exit status")
        if re.search(r"Parse errors|Bad plan|No plan|Dubious", said):
            faults.append("prove: " + said[:2000])
        m = re.search(r"Files=1, Tests=(\d+),", said)
        expect(int(m.group(1)) if m else None, len(names), "prove's count")
        r = json.loads(subprocess.run(["perl", tap_pl, out["tap"]], check=True,
                                      stdout=subprocess.PIPE).stdout)
        expect(r["parse_errors"], [], "TAP::Parser's parse errors")
        expect(r["tests_run"], len(names), "TAP::Parser's tests run")
        tests = [t for t in r["results"] if t["kind"] == "test"]
        expect([t["actual_ok"] for t in tests], [l["summary"]["verdict"] for l in doc["logs"]],
               "TAP points")
        expect([t["skip"] for t in tests], [0] * len(tests), "TAP points without directives")
        check_baseline(normcheck, tmp, suite, out["json"])
    reports.exit_with_faults()


if __name__ == "__main__":
    main()
