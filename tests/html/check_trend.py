#!/usr/bin/env python3
"""Opens normcheck's HTML trend in headless Chromium and checks what the
rendered page shows against the JSON trend of the same reports: the verdict
and the count of each state, the runs by their labels (markup among them)
or file names, a chart a changed case worst first with a point a run that
judged it coloured by its verdict, its axis labelled with its lowest and
highest values, the tolerance drawn or named at the edge it lies beyond and
the run where its change began marked at that run's point; beyond the
charts' limit the worst drawn and the rest counted; the strip of runs by
logs, a cell a run coloured by the log's verdict (beyond its limit, the logs
that ever failed or came and went first); no element the logs' bytes made;
and that its screenshots, light and dark, are not blank.

    check_trend.py CHROMIUM COMMAND...

Exits 1 with the faults found.
"""

import json
import math
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_page as page  # noqa: E402  (its DOM, screenshots and faults)

expect, faults = page.expect, page.faults
# What the trend page adds to the report's elements.
ELEMENTS = page.ELEMENTS | {"div", "circle", "path"}
CASES_DRAWN, STRIP_LOGS = 300, 500
RANK = ("newly_failing", "flaky", "vanished", "drifting", "appeared", "fixed", "moved")
STATES = ("steady", "moved", "drifting", "flaky", "newly_failing", "fixed", "appeared",
          "vanished")
CELL = {"pass": "pass", "fail": "fail", "unreadable": "unreadable", None: "absent"}


def case_line(name, computed, eps="1e-5", expected="1"):
    return "Check NRM= %.17g\nEND TEST CASE NRM=%s EPS=%s %s\n" % (computed, expected, eps, name)


def solver_log(r, runs):
    """A case of each state over the runs (r of runs)."""
    last = r == runs - 1
    out = case_line("steady", 1 + 1e-7)
    out += case_line("eighth digit", 1.0000001 if r < 3 else 1.00000011)  # moved in run 4
    out += case_line("walking", 1 + 1e-6 * (1 + r))  # drifting
    out += case_line("close", 1 + (9.5e-6 if r % 2 else 5e-6))  # a near miss now and then
    out += case_line("flips", 1.5 if r % 2 else 1 + 1e-7)  # flaky
    out += case_line("newly failing", 1.5 if last else 1 + 2e-7)
    out += case_line("fixed", 1.5 if r < 2 else 1 + 2e-7)
    if r >= 2:
        out += case_line("appeared", 1)
    if not last:
        out += case_line("vanished", 1)
    out += case_line("nan once", float("nan") if r == 2 else 1 + 3e-7)
    # One-sided: no margin, its computed norm drawn, the expected one below.
    out += case_line("one-sided", 2 + 1e-9 * r, eps="-1", expected="0.5")
    out += case_line("known", 1.5 + 0.1 * r)  # an expected failure, by the policy
    return out


def write_runs(normcheck, tmp):
    """Six runs of a small suite, each its JSON report: a log with a hostile
    name, one gone after the fourth run; labels with markup, and one run
    named by its file; a policy that expects one case to fail."""
    suite = os.path.join(tmp, "suite")
    os.makedirs(suite)
    policy = os.path.join(tmp, "known.tol")
    with open(policy, "w") as f:
        f.write("**:known xfail\n")
    reports = []
    runs = 6
    for r in range(runs):
        with open(os.path.join(suite, "solver.log"), "w") as f:
            f.write(solver_log(r, runs))
        with open(os.path.join(suite, "<b>&amp;\x01.log"), "w") as f:
            f.write(case_line("<i>drift</i>", 1 + 1e-5 * r))
        # Bytes that are not UTF-8 and a control in a log's name.
        with open(os.path.join(suite, os.fsdecode(b"\xff\x1b[31m.log")), "w") as f:
            f.write("(CPU,REAL): %g 1\n" % (0.25 * (r + 1)) + case_line("timed", 1 + 1e-6 * r))
        gone = os.path.join(suite, "gone.log")
        if r < 4:
            with open(gone, "w") as f:
                f.write(case_line("kept", 1))
        elif os.path.exists(gone):
            os.remove(gone)
        report = os.path.join(tmp, "run-%d.json" % (r + 1))
        label = [] if r == 1 else ["--label=<i>pipeline</i> & %d" % (r + 1)]
        page.run(normcheck + ["--suite", "--all", "--report=json", "--output=" + report,
                              "--tolerances=" + policy] + label + [suite])
        reports.append(report)
    return reports


def trend_of(normcheck, tmp, reports, name):
    html = os.path.join(tmp, name + ".html")
    page.run(normcheck + ["--report=html", "--output=" + html, "--trend"] + reports)
    doc = json.loads(page.run(normcheck + ["--report=json", "--trend"] + reports).stdout)
    return html, doc


def check_tags(root, what):
    tags = {n.tag for n in root.all()}
    expect(sorted(tags - ELEMENTS), [], what + ": elements beyond the page's own")


def finite(vs):
    return [float(v) for v in vs if v is not None and math.isfinite(float(v))]


def near(label, v):
    """An axis label against the figure it names: equal to 6 digits."""
    try:
        got = float(label)
    except ValueError:
        return False
    return got == v or abs(got - v) <= 1e-6 * max(abs(got), abs(v))


def check_figure(fig, c, runs, what):
    """A changed case's chart against its series in the JSON trend."""
    expect(fig.attrs.get("data-state"), c["state"], what + ": the state")
    margins = any(m is not None for m in c["margin"])
    series = c["margin"] if margins else c["computed"]
    expect(fig.attrs.get("data-series"), "margin" if margins else "computed", what + ": series")
    svg = next(fig.all("svg"))
    points = list(svg.all("circle"))
    titles = [next(p.all("title")).text() for p in points]
    judged = [r for r in range(len(runs)) if series[r] is not None]
    expect([int(re.match(r"run (\d+) ", t).group(1)) - 1 for t in titles], judged,
           what + ": a point a run that judged it")
    for p, t, r in zip(points, titles, judged):
        expect(t.startswith("run %d (%s): computed " % (r + 1, page.as_html(runs[r]["name"]))),
               True, what + ": point %d names its run: %r" % (r + 1, t))
        # A near miss as the report page colours it: a pass of a margin
        # above the warn margin (0.9, as the runs were judged).
        # An expected failure (the policy's one rule) as a skip.
        margin = c["margin"][r]
        kind = ("skip" if c["name"] == "known" and c["verdict"][r] == "fail" else
                "fail" if c["verdict"][r] != "pass" else
                "near" if margin is not None and float(margin) > 0.9 else "pass")
        expect(kind in p.attrs["class"].split(), True, what + ": point %d's verdict" % (r + 1))
        # Its figures for people: the margin and the CPU time rounded from
        # the JSON trend's, the computed norm as the log has it.
        m = re.search(r": computed (\S+), margin (\S+), (passed|failed|a near miss|an expected failure)"
                      r"(?:, CPU (\S+) s)?$", t)
        expect(bool(m), True, what + ": point %d's figures %r" % (r + 1, t))
        if m:
            expect(page.same_figure(float(m.group(1)), c["computed"][r]), True,
                   what + ": point %d's computed norm %r" % (r + 1, t))
            want = c["margin"][r]
            expect(page.same_figure(page.number(m.group(2)), want and page.people(want)), True,
                   what + ": point %d's margin %r" % (r + 1, t))
            cpu = c["cpu"][r]
            expect(m.group(4) is not None and page.same_figure(float(m.group(4)),
                                                                page.people(cpu, True)),
                   cpu is not None, what + ": point %d's CPU time %r" % (r + 1, t))
        odd = not math.isfinite(float(series[r]))
        expect("odd" in p.attrs["class"].split(), odd, what + ": point %d not finite" % (r + 1))
    values = finite(series)
    hi = next(svg.all("text", "hi"), None)
    lo = next(svg.all("text", "lo"), None)
    if values and max(values) > min(values):
        expect(hi is not None and near(hi.text(), max(values)), True,
               what + ": the axis's top label %r, highest %r" % (hi and hi.text(), max(values)))
        expect(lo is not None and near(lo.text(), min(values)), True,
               what + ": the axis's foot label %r, lowest %r" % (lo and lo.text(), min(values)))
        ys = {float(p.attrs["cy"]) for p, r in zip(points, judged)
              if math.isfinite(float(series[r]))}
        expect(max(ys) - min(ys) >= 52 / 3, True,
               what + ": the values spread over the plot (zoomed), %r" % sorted(ys))
    # The tolerance (a margin of 1), or for a one-sided case the expected
    # norm: drawn in view, else named at the edge beyond which it lies.
    limit = 1.0 if margins else (float(c["expected"][judged[-1]])
                                 if float(c["tolerance"][judged[-1]]) <= 0 else None)
    drawn = list(svg.all("line", "tol"))
    off = [t.text() for t in svg.all("text", "tol-off")]
    if limit is not None:
        expect(len(drawn) + len(off), 1, what + ": the limit drawn or named once")
        for t in off:
            above = t.endswith("\u2191")
            expect(above, not values or limit > max(values), what + ": the limit's side " + t)
        # A line drawn above the points it lies above, below those below
        # (on a point's height where they are closer than the figures show).
        for line in drawn:
            y = float(line.attrs["y1"])
            for p, r in zip(points, judged):
                v = float(series[r])
                if math.isfinite(v) and v != limit:
                    expect(y <= float(p.attrs["cy"]) if limit > v else y >= float(p.attrs["cy"]),
                           True, what + ": the limit's line against run %d's point" % (r + 1))
    # The run where the change began, at that run's point.
    begin = list(svg.all("line", "begin"))
    expect(len(begin), 1 if c["began"] else 0, what + ": the mark of the run it began")
    if begin and c["began"] - 1 in judged:
        at = points[judged.index(c["began"] - 1)]
        expect(float(begin[0].attrs["x1"]), float(at.attrs["cx"]),
               what + ": the mark at the point of run %d" % c["began"])
    caption = next(fig.all("figcaption")).text()
    expect(caption.startswith(c["state"] + " " + page.as_html(c["log"]) + ": " +
                              page.as_html(c["name"])), True, what + ": the caption " + caption)
    said = re.search(r"; relative change (\S+)$", caption)
    expect(bool(said) and page.same_figure(float(said.group(1)), page.people(c["change"])),
           True, what + ": the caption's relative change, JSON %r" % c["change"])
    if c["began"]:
        expect("began in run %d (%s)" % (c["began"], page.as_html(runs[c["began"] - 1]["name"]))
               in caption, True, what + ": the caption's run where it began")


def check_strip(root, doc, what):
    logs = doc["logs"]
    rows = list(root.all("g", "log-row"))
    want = logs
    if len(logs) > STRIP_LOGS:
        eventful = [l for l in logs if any(v != "pass" for v in l["verdicts"])]
        quiet = [l for l in logs if l not in eventful]
        keep = eventful[:STRIP_LOGS] + quiet[:max(STRIP_LOGS - len(eventful), 0)]
        want = [l for l in logs if l in keep]
        more = [p.text() for p in root.all("p", "more") if "more log" in p.text()]
        expect(len(more), 1, what + ": the logs not drawn counted")
        expect(bool(more) and more[0].startswith("And %d more logs" % (len(logs) - len(want))),
               True, what + ": the count of the logs not drawn %r" % more)
    expect(len(rows), len(want), what + ": a row a log")
    for g, l in zip(rows, want):
        name = page.as_html(l["log"])
        expect(next(g.all("title")).text(), name, what + ": a row's log")
        cells = [next(k for k in CELL.values() if k in r.attrs["class"].split())
                 for r in g.all("rect", "cell")]
        expect(cells, [CELL[v] for v in l["verdicts"]], what + ": %s's cells" % name)


def check_trend(chromium, tmp, html, doc, what, shots=False):
    root = page.dom(chromium, tmp, html)
    check_tags(root, what)
    s = doc["summary"]
    states = page.counts(root, "states")
    expect(states, {k: str(s["states"][k]) for k in STATES}, what + ": the counts of states")
    got = page.counts(root)
    for k in ("runs", "logs", "cases"):
        expect(got.get(k), str(s[k]), what + ": " + k)
    verdict = next(root.all("p", "verdict"))
    expect(verdict.attrs["class"].split(), ["verdict", "pass" if s["verdict"] else "fail"],
           what + ": the verdict's colour")
    said = verdict.text()
    newest = doc["runs"][-1]
    expect(said.startswith("Verdict %d: the newest run (%s) %s" % (
        s["verdict"], page.as_html(newest["name"]), "passed" if newest["verdict"] else "failed")),
        True, what + ": the headline " + said)
    for k in RANK:
        if s["states"][k]:
            expect("%d %s" % (s["states"][k], k) in said, True, what + ": %s in the headline" % k)
    runs = list(next(root.all("table", "runs")).all("tbody"))[0].all("tr")
    expect([r.kids[1].text() for r in runs], [page.as_html(r["name"]) for r in doc["runs"]],
           what + ": the runs by their names")
    # The changed cases drawn worst first: no case drawn after a worse one,
    # none left out that is worse than one drawn.
    changed = [c for c in doc["cases"] if c["state"] != "steady"]
    figures = list(root.all("figure", "case"))
    expect(len(figures), min(len(changed), CASES_DRAWN), what + ": a chart a changed case")
    by_label = {}
    for c in changed:
        by_label.setdefault((c["state"], page.as_html(c["log"]) + ": " +
                             page.as_html(c["name"])), []).append(c)
    ranks = []
    for i, fig in enumerate(figures):
        label = next(fig.all("span", "name")).text()
        state = fig.attrs.get("data-state")
        found = by_label.get((state, label))
        if not found:
            faults.append("%s: chart %d (%s %s) is no changed case" % (what, i + 1, state, label))
            continue
        c = found.pop(0)
        ranks.append(RANK.index(c["state"]))
        check_figure(fig, c, doc["runs"], "%s: chart %d (%s)" % (what, i + 1, label))
    expect(ranks, sorted(ranks), what + ": the charts worst first")
    left = [RANK.index(c["state"]) for cs in by_label.values() for c in cs]
    if ranks and left:
        expect(min(left) >= max(ranks), True, what + ": no case left out worse than one drawn")
    more = [p.text() for p in root.all("p", "more") if "more changed case" in p.text()]
    expect(more, ["And %d more changed case%s, not drawn here: the JSON trend has every case."
                  % (len(left), "" if len(left) == 1 else "s")] if left else [],
           what + ": the changed cases not drawn")
    check_strip(root, doc, what)
    if shots:
        page.check_screenshot(chromium, tmp, html, what, False)
        page.check_screenshot(chromium, tmp, html, what, True)


def write_wide(normcheck, tmp, logs, cases, runs, name):
    """runs of a suite of logs each of cases: every case moved in the last
    run, a log in a hundred failing in the middle one."""
    suite = os.path.join(tmp, name)
    os.makedirs(suite)
    reports = []
    for r in range(runs):
        for l in range(logs):
            with open(os.path.join(suite, "log%04d.log" % l), "w") as f:
                for k in range(cases):
                    x = 1 + 1e-7 * (1 + (k + l) % 7) * (1.5 if r == runs - 1 else 1)
                    if r == 1 and l % 100 == 7:
                        x = 2.0
                    f.write(case_line("c%d" % k, x))
        report = os.path.join(tmp, "%s-%d.json" % (name, r))
        page.run(normcheck + ["--suite", "--all", "--report=json", "--output=" + report, suite])
        reports.append(report)
    return reports


def main():
    chromium, normcheck = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR") or None) as tmp:
        reports = write_runs(normcheck, tmp)
        html, doc = trend_of(normcheck, tmp, reports, "trend")
        check_trend(chromium, tmp, html, doc, "trend", shots=True)
        html, doc = trend_of(normcheck, tmp, reports[:1], "one")
        check_trend(chromium, tmp, html, doc, "one run")
        # Beyond the charts' limit and the strip's: 600 logs of 1 case.
        wide = write_wide(normcheck, tmp, 600, 1, 3, "wide")
        html, doc = trend_of(normcheck, tmp, wide, "wide")
        check_trend(chromium, tmp, html, doc, "600 logs")
    return page.faults_status()


if __name__ == "__main__":
    sys.exit(main())
