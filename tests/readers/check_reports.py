#!/usr/bin/env python3
"""Reads normcheck's reports of one log with the readers that CI systems use
and holds each to the JSON report, which the in-process tests hold to the
scan: Python's json for JSON; xmllint and junitparser for JUnit XML; prove,
its TAP parser and PyYAML for TAP.

    check_reports.py TAP_RESULTS_PL LOG NAME COMMAND...

COMMAND is normcheck, after what runs it (valgrind, say). NAME, unless it
is "-", is the file name the log is copied to first (bytes in hex), so that
hostile names are read too. Exits 1 with the faults found.
"""

import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import junitparser
import yaml

faults = []


def fault(what):
    faults.append(what)


def exit_with_faults():
    """The first 50 faults and their count, and exit 1, where there are any."""
    for f in faults[:50]:
        print(f)
    if faults:
        print("%d faults" % len(faults))
        sys.exit(1)


def bits(v):
    return struct.pack("<d", float(v))


def same(a, b):
    """Two figures are the same double, any NaN being the same as any NaN."""
    a, b = float(a), float(b)
    return (math.isnan(a) and math.isnan(b)) or bits(a) == bits(b)


def figure(s):
    """A figure as TAP and JUnit write it: nan, inf, -inf or a decimal."""
    if s in ("nan", "inf", "-inf"):
        return float(s)
    if not re.fullmatch(r"-?[0-9]+(\.[0-9]+)?(e[-+][0-9]+)?", s):
        raise ValueError("not a figure: %r" % s)
    return float(s)


def json_figure(v):
    if isinstance(v, str):
        if v not in ("nan", "inf", "-inf"):
            raise ValueError("a string that is no figure: %r" % v)
        return float(v)
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        raise ValueError("not a number: %r" % v)
    return float(v)


def xml_chars(s):
    """The text as XML 1.0 can hold it: forbidden characters as U+FFFD."""
    ok = lambda c: (c in "\t\n\r" or "\x20" <= c <= "\ud7ff" or "\ue000" <= c <= "\ufffd"
                    or "\U00010000" <= c)
    return "".join(c if ok(c) else "\ufffd" for c in s)


def run(normcheck, args, log, out):
    p = subprocess.run(normcheck + args + ["--output=" + out, log],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode not in (0, 1):
        fault("%s: exit status %d: %r" % (args, p.returncode, p.stderr[-500:]))
    return p.returncode


def strict_json(path):
    def no_constant(name):
        raise ValueError("%s is not JSON" % name)

    def no_duplicates(pairs):
        keys = [k for k, _ in pairs]
        if len(keys) != len(set(keys)):
            raise ValueError("duplicate keys in %r" % keys)
        return dict(pairs)

    with open(path, "rb") as f:
        text = f.read().decode("utf-8")  # strict: a report is UTF-8
    return json.loads(text, parse_constant=no_constant, object_pairs_hook=no_duplicates)


def expect(got, want, what):
    if got != want:
        fault("%s: %r, want %r" % (what, got, want))


def expect_figure(got, want, what):
    if not same(got, want):
        fault("%s: %r, want %r" % (what, got, want))


def message_start(case):
    return "[FAILED]: " + case["text"] + ", Computed NRM="


def finding(w):
    """A finding as the reports' texts write it."""
    return ("line %d: " % w["line"] if w["line"] is not None else "") + w["what"]


def count_findings(ws):
    """The findings of a list, the count of those beyond the listed included."""
    n = 0
    for w in ws:
        m = re.fullmatch(r"([0-9]+) more", w["what"]) if w["line"] is None else None
        n += int(m.group(1)) if m else 1
    return n


def failure_ok(msg, case, strict):
    """Why a case failed: its failure message, or under --strict its first
    finding and how many more."""
    if msg.startswith(message_start(case)) and msg.endswith(": "):
        return True
    ws = case["warnings"]
    if not strict or not ws:
        return False
    more = count_findings(ws) - 1
    tail = "" if more == 0 else ", and 1 more finding" if more == 1 else \
        ", and %d more findings" % more
    return msg == finding(ws[0]) + tail


def fails(c, strict):
    """A case fails its log: it failed, or under --strict it passed
    unexpectedly (counted as an unexpected pass all the same)."""
    return c["verdict"] == "fail" or (strict and c["verdict"] == "xpass")


def failing_cases(s, strict):
    """The summary's count of the cases that fail their log."""
    return s["failed"] + (s.get("xpassed", 0) if strict else 0)


def log_fails(doc, strict):
    """The log fails a test of its own: trouble, a verdict of 0 without a
    failing case, or under --strict a finding that concerns no case."""
    s = doc["summary"]
    return (s["trouble"] is not None or (s["verdict"] == 0 and failing_cases(s, strict) == 0)
            or (strict and bool(s["warnings"])))


def tap_name(desc):
    """A TAP description back to the name: '\\#' and '\\\\' escapes, and the
    controls a terminal shows as \\xNN."""
    out, i = [], 0
    while i < len(desc):
        ch = desc[i]
        if ch == "#":
            raise ValueError("a bare # in %r" % desc)
        if ch != "\\":
            out.append(ch)
            i += 1
        elif desc[i + 1] in "\\#":
            out.append(desc[i + 1])
            i += 2
        elif desc[i + 1] == "x":
            out.append(chr(int(desc[i + 2:i + 4], 16)))
            i += 4
        else:
            raise ValueError("an unknown escape in %r" % desc)
    return "".join(out)


def check_junit(path, doc, status, strict, at):
    x = subprocess.run(["xmllint", "--noout", "--nonet", path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if x.returncode != 0 or x.stdout:
        fault("%s: xmllint: %s" % (at, x.stdout.decode("utf-8", "replace")[:2000]))
        return
    xml = junitparser.JUnitXml.fromfile(path)
    suites = list(xml)
    if len(suites) != 1:
        fault("%s: %d test suites" % (at, len(suites)))
        return
    suite = suites[0]
    cases, summary = doc["cases"], doc["summary"]
    log_point = log_fails(doc, strict)
    error = log_point and summary["trouble"] is not None
    expect(suite.name, xml_chars(doc["log"]), at + " suite name")
    expect(suite.tests, len(cases) + log_point, at + " tests")
    expect(suite.failures, failing_cases(summary, strict) + (log_point and not error),
           at + " failures")
    expect(suite.errors, int(error), at + " errors")
    # An expected failure is a skipped test, as dashboards show it.
    expect(suite.skipped, summary["skipped"] + summary.get("xfailed", 0), at + " skipped")
    times = re.findall(rb' time="([^"]*)"', open(path, "rb").read())
    bad = [t for t in times if not re.fullmatch(rb"[0-9]+(\.[0-9]{0,2}[1-9])?", t)]
    expect(bad, [], at + " times that are no decimal to the millisecond without a sign")
    got = list(suite)
    expect(len(got), len(cases) + log_point, at + " testcases")
    for tc, c in zip(got, cases):
        w = "%s case %d" % (at, c["case"])
        expect(tc.name, xml_chars(c["name"]), w + " name")
        expect(tc.classname, xml_chars(doc["log"]), w + " classname")
        cpu = c["cpu_delta"]
        want = json_figure(cpu) if cpu is not None and 0 < json_figure(cpu) < 1e300 else 0.0
        if abs(tc.time - want) > 0.0005 + want * 1e-15:
            fault("%s time: %r, want %r to the millisecond" % (w, tc.time, want))
        kinds = [type(r).__name__ for r in tc.result]
        want = ["Failure"] if fails(c, strict) else \
            ["Skipped"] if c["verdict"] == "xfail" or (c["rule"] == "skip" and c["verdict"] == "pass") \
            else []
        expect(kinds, want, w + " results")
        if c["verdict"] == "xfail":
            msg = tc.result[0].message or ""
            expect(msg.startswith("expected failure: " + xml_chars(message_start(c))), True,
                   "%s: skipped message %r" % (w, msg))
        # Under a policy, what decided the case: its properties.
        props = {p.get("name"): p.get("value") for p in tc._elem.iter("property")}
        want = {}
        if "tolerance_from" in c:
            want = {"tolerance": json_figure(c["tolerance"]), "tolerance_from": c["tolerance_from"],
                    "atol": json_figure(c["atol"]), "atol_from": c["atol_from"]}
        if c["verdict"] in ("xfail", "xpass"):
            want.update(verdict=c["verdict"], xfail_from=c["xfail_from"])
        got = {k: figure(v) if k in ("tolerance", "atol") else v for k, v in props.items()}
        expect(sorted(got), sorted(want), w + " properties")
        for k in want:
            if k in ("tolerance", "atol"):
                expect_figure(got.get(k, "nan"), want[k], w + " property " + k)
            else:
                expect(got.get(k), xml_chars(want[k]), w + " property " + k)
        out = tc.system_out or ""
        if kinds == ["Failure"]:
            # The figures once: the failure's text, no output beside it.
            f = tc.result[0]
            expect(f.type in (c["rule"], "finding"), True, w + " failure type " + str(f.type))
            expect(tc.system_out, None, w + " output beside the failure")
            out = f.text or ""
            msg = f.message or ""
            if not failure_ok(msg, dict(c, text=xml_chars(c["text"])), strict):
                fault("%s: failure message %r" % (w, msg))
        m = re.match(r"computed (\S+), expected (\S+), tolerance (\S+), rule (\S+)"
                     r"(?:, difference (\S+))?(?:, margin (\S+))?( \(near miss\))?\n"
                     r"line (\d+), offset (\d+): (.*)\n", out)
        if not m:
            fault("%s: system-out %r" % (w, out[:300]))
            continue
        for k, name in ((1, "computed"), (2, "expected"), (3, "tolerance"), (5, "difference"),
                        (6, "margin")):
            if c[name] is None:
                expect(m.group(k), None, w + " " + name)
            else:
                expect_figure(figure(m.group(k)), json_figure(c[name]), w + " " + name)
        expect(m.group(4), c["rule"], w + " rule")
        expect(bool(m.group(7)), c["near_miss"], w + " near miss")
        expect(int(m.group(8)), c["line"], w + " line")
        expect(int(m.group(9)), c["offset"], w + " offset")
        expect(m.group(10), xml_chars(c["text"]), w + " text")
    if log_point and len(got) == len(cases) + 1:
        kinds = [type(r).__name__ for r in got[-1].result]
        expect((got[-1].name, kinds), ("log", ["Error" if error else "Failure"]),
               at + " testcase of the log")


def yaml_blocks(text):
    """The YAML blocks of a TAP document, each after the test point it
    belongs to, read with PyYAML."""
    blocks, lines = {}, text.split("\n")
    point, i = None, 0
    while i < len(lines):
        m = re.match(r"(?:not )?ok (\d+) ", lines[i])
        if m:
            point = int(m.group(1))
        elif lines[i] == "  ---":
            j = lines.index("  ...", i)
            body = "\n".join(l[2:] for l in lines[i + 1:j])
            blocks[point] = yaml.safe_load(body)
            i = j
        i += 1
    return blocks


def check_tap(path, doc, status, tap_pl, strict, at):
    cases, summary = doc["cases"], doc["summary"]
    log_point = log_fails(doc, strict)
    p = subprocess.run(["prove", "--exec", "cat", path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    said = p.stdout.decode("utf-8", "replace")
    expect(p.returncode, 0 if summary["verdict"] else 1, at + " prove's exit status")
    if re.search(r"Parse errors|Bad plan|No plan|Dubious", said):
        fault("%s: prove: %s" % (at, said[:2000]))
    m = re.search(r"Files=1, Tests=(\d+),", said)
    expect(int(m.group(1)) if m else None, len(cases) + log_point, at + " prove's count")

    r = json.loads(subprocess.run(["perl", tap_pl, path], check=True,
                                  stdout=subprocess.PIPE).stdout)
    expect(r["parse_errors"], [], at + " TAP::Parser's parse errors")
    expect(r["version"], 13, at + " TAP version")
    expect(r["good_plan"], 1, at + " TAP::Parser's plan")
    expect(r["tests_run"], len(cases) + log_point, at + " tests run")
    unknown = [x["raw"] for x in r["results"] if x["kind"] == "unknown"]
    expect(unknown, [], at + " lines TAP::Parser does not know")
    tests = [x for x in r["results"] if x["kind"] == "test"]
    yamlish = {}
    for k, x in enumerate(r["results"]):
        if x["kind"] == "yaml" and k > 0 and r["results"][k - 1]["kind"] == "test":
            yamlish[r["results"][k - 1]["number"]] = x["data"]
    with open(path, "rb") as f:
        blocks = yaml_blocks(f.read().decode("utf-8"))
    for t, c in zip(tests, cases):
        w = "%s case %d" % (at, c["case"])
        expect(t["number"], c["case"], w + " number")
        desc = t["description"] or ""
        if not desc.startswith("- "):
            fault("%s: description %r" % (w, desc))
        else:
            expect(tap_name(desc[2:]), c["name"], w + " name")
        # A known failure is TAP's TODO: not ok as expected, or ok as a bonus;
        # under --strict an unexpected pass is a plain not ok.
        known = c["verdict"] == "xfail" or (c["verdict"] == "xpass" and not strict)
        expect(t["actual_ok"], int(c["verdict"] in ("pass", "xpass") and not fails(c, strict)),
               w + " ok")
        expect(t["skip"], int(c["rule"] == "skip" and c["verdict"] == "pass"), w + " skip")
        expect(t["todo"], int(known), w + " todo")
        expect(t["ok"], int(not fails(c, strict)), w + " ok as TAP counts it")
        y, ish = blocks.get(c["case"]), yamlish.get(c["case"])
        if not isinstance(y, dict) or not isinstance(ish, dict):
            fault("%s: no YAML block" % w)
            continue
        expect(y.get("line"), c["line"], w + " line")
        expect(y.get("offset"), c["offset"], w + " offset")
        expect(y.get("text"), c["text"], w + " text")
        expect(y.get("rule"), c["rule"], w + " rule")
        expect(y.get("verdict"), c["verdict"], w + " verdict")
        for name in ("tolerance_from", "atol_from", "xfail_from"):
            expect(y.get(name), c.get(name), w + " " + name)
        if "atol" in c:
            expect_figure(figure(y.get("atol", "nan")), json_figure(c["atol"]), w + " atol")
        expect(y.get("near_miss", False), c["near_miss"], w + " near miss")
        if (fails(c, strict) or c["verdict"] == "xfail") and \
                not failure_ok(str(y.get("message")), c, strict):
            fault("%s: message %r" % (w, y.get("message")))
        for name in ("computed", "expected", "tolerance", "difference", "margin", "cpu",
                     "cpu_delta"):
            for reader, block in (("PyYAML", y), ("TAP::Parser", ish)):
                if c[name] is None:
                    expect(block.get(name), None, "%s %s (%s)" % (w, name, reader))
                elif not isinstance(block.get(name), str):
                    fault("%s %s (%s): %r is no quoted figure" % (w, name, reader,
                                                                  block.get(name)))
                else:
                    expect_figure(figure(block[name]), json_figure(c[name]),
                                  "%s %s (%s)" % (w, name, reader))
    if log_point and len(tests) == len(cases) + 1:
        expect(tests[-1]["actual_ok"], 0, at + " test point of the log")


def check_json(doc, status, at):
    cases, summary = doc["cases"], doc["summary"]
    expect(sorted(doc), ["cases", "key", "log", "summary"], at + " keys")
    if not isinstance(doc["key"], str) or not doc["key"]:
        fault("%s: key %r" % (at, doc["key"]))
    expect([c["case"] for c in cases], list(range(1, len(cases) + 1)), at + " case numbers")
    expect(summary["cases"], len(cases), at + " cases")
    expect(summary["passed"], sum(c["verdict"] == "pass" for c in cases), at + " passed")
    expect(summary["failed"], sum(c["verdict"] == "fail" for c in cases), at + " failed")
    # The known failures are counted apart, and where there are any.
    for key, verdict in (("xfailed", "xfail"), ("xpassed", "xpass")):
        n = sum(c["verdict"] == verdict for c in cases)
        expect(summary.get(key), n if any(c["verdict"] in ("xfail", "xpass") for c in cases)
               else None, at + " " + key)
    expect(summary["skipped"], sum(c["rule"] == "skip" and c["verdict"] == "pass" for c in cases),
           at + " skipped")
    expect(summary["near_misses"], sum(c["near_miss"] for c in cases), at + " near misses")
    expect(summary["findings"], sum(count_findings(c["warnings"]) for c in cases + [summary]),
           at + " findings")
    for c in cases:
        if not isinstance(c["name"], str) or not c["name"] or c["name"] != c["name"].strip():
            fault("%s case %d: name %r" % (at, c["case"], c["name"]))
        for x in c["warnings"] + summary["warnings"]:
            if x["line"] == 0:
                fault("%s: a finding on line 0: %r" % (at, x))
    expect(status, 0 if summary["verdict"] else 1, at + " exit status")
    for c in cases:
        for name in ("computed", "expected", "tolerance"):
            json_figure(c[name])


def check_log(normcheck, tap_pl, log, tmp):
    # A log's policy, where a file beside it has one: LOG.tol for LOG.log.
    policy = log[:-4] + ".tol" if log.endswith(".log") else ""
    extra = ["--tolerances=" + policy] if os.path.exists(policy) else []
    for mode in (["--all"], [], ["--all", "--strict"]):
        mode = mode + extra
        at = "%s %s" % (os.path.basename(log), " ".join(mode))
        strict = "--strict" in mode
        out = {f: os.path.join(tmp, "report." + f) for f in ("json", "junit", "tap")}
        status = {f: run(normcheck, mode + ["--report=" + f], log, out[f]) for f in out}
        try:
            doc = strict_json(out["json"])
        except ValueError as e:
            fault("%s: JSON: %s" % (at, e))
            continue
        check_json(doc, status["json"], at + " json")
        for f in ("junit", "tap"):
            expect(status[f], status["json"], "%s %s exit status" % (at, f))
        check_junit(out["junit"], doc, status["junit"], strict, at + " junit")
        check_tap(out["tap"], doc, status["tap"], tap_pl, strict, at + " tap")


def main():
    tap_pl, log, hex_name, normcheck = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    # A folder of its own (mkdtemp), in TEST_TMPDIR or TMPDIR where set.
    with tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR") or None) as tmp:
        if hex_name != "-":
            name = os.path.join(os.fsencode(tmp), bytes.fromhex(hex_name))
            shutil.copyfile(log, name)
            log = os.fsdecode(name)
        try:
            check_log(normcheck, tap_pl, log, tmp)
        except Exception as e:  # a reader that gives up is a fault too
            fault("%s: %s: %s" % (log, type(e).__name__, e))
    exit_with_faults()


if __name__ == "__main__":
    main()
