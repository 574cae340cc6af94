#!/usr/bin/env python3
"""Opens normcheck's HTML reports in headless Chromium and checks what the
rendered page shows against the JSON report of the same call: the counts, one
mark a case (or, beyond the chart's limit, the histogram's counts and the
worst case named), each failing case's message, each failing log's section,
no element that the log's bytes could have made; and that a screenshot, in
light and in dark mode, is not blank. With a baseline: the counts of
changes, a move a case with a margin in the baseline (or, beyond the chart's
limit, the counts of changes under the histogram), and the changed cases
listed worst first with their change and figures.

    check_page.py CHROMIUM DATA_DIR COMMAND...

Exits 1 with the faults found.
"""

import collections
import html.parser
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

faults = []

# What the page is made of; a log's bytes that made another element would
# show here.
ELEMENTS = {"html", "head", "meta", "title", "style", "body", "header", "main", "h1", "h2",
            "h3", "p", "section", "table", "caption", "thead", "tbody", "tr", "th", "td",
            "code", "figure", "figcaption", "span", "svg", "desc", "g", "rect", "line",
            "text", "tspan", "a", "ul", "li"}
CHART_CASES, WORST_NAMED, FAILS_LISTED, CHANGES_LISTED = 2000, 50, 50, 50
CHANGES = ("same", "moved", "drifted", "reference_changed", "newly_failing", "fixed", "new",
           "missing")
RANK = ("newly_failing", "missing", "drifted", "reference_changed", "new", "fixed", "moved")
LIGHT_FAIL, DARK_BG = (0xC6, 0x28, 0x28), (0x14, 0x14, 0x14)


def expect(got, want, what):
    if got != want:
        faults.append("%s: %r, want %r" % (what, got, want))


def faults_status():
    """The faults and their count printed; the exit status, 1 where there are any."""
    for f in faults:
        print(f)
    print("%d faults" % len(faults))
    return 1 if faults else 0


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.kids = tag, dict(attrs), parent, []

    def text(self):
        return "".join(k if isinstance(k, str) else k.text() for k in self.kids)

    def all(self, tag=None, cls=None):
        for k in self.kids:
            if isinstance(k, Node):
                if (tag is None or k.tag == tag) and (
                        cls is None or cls in k.attrs.get("class", "").split()):
                    yield k
                yield from k.all(tag, cls)


class Tree(html.parser.HTMLParser):
    VOID = {"meta", "link", "br", "img", "input", "hr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#root", [], None)
        self.at = self.root

    def handle_starttag(self, tag, attrs):
        n = Node(tag, attrs, self.at)
        self.at.kids.append(n)
        if tag not in self.VOID:
            self.at = n

    def handle_startendtag(self, tag, attrs):
        self.at.kids.append(Node(tag, attrs, self.at))

    def handle_endtag(self, tag):
        n = self.at
        while n.parent and n.tag != tag:
            n = n.parent
        if n.parent:
            self.at = n.parent

    def handle_data(self, data):
        self.at.kids.append(data)


def chromium_args(chromium, profile):
    args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile]
    if os.geteuid() == 0:  # Chromium's sandbox does not run as root
        args.append("--no-sandbox")
    return args


def dom(chromium, tmp, page):
    p = subprocess.run(chromium_args(chromium, os.path.join(tmp, "profile")) +
                       ["--dump-dom", "file://" + page], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=120)
    expect(p.returncode, 0, "chromium --dump-dom " + page)
    t = Tree()
    t.feed(p.stdout.decode("utf-8"))
    return t.root


def png_pixels(path):
    """The RGB pixels of an 8-bit RGB or RGBA PNG, as Chromium writes them."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, colour = head[:4]
    if depth != 8 or colour not in (2, 6):
        raise ValueError("PNG of depth %d, colour type %d" % (depth, colour))
    bpp = 3 if colour == 2 else 4
    raw, stride, prev, rows = zlib.decompress(idat), w * bpp, bytearray(w * bpp), []
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return [(r[i], r[i + 1], r[i + 2]) for r in rows for i in range(0, stride, bpp)]


def check_screenshot(chromium, tmp, page, what, dark):
    shot = os.path.join(tmp, "shot-%s.png" % ("dark" if dark else "light"))
    if os.path.exists(shot):
        os.remove(shot)
    args = chromium_args(chromium, os.path.join(tmp, "profile")) + [
        "--window-size=1000,900", "--hide-scrollbars", "--screenshot=" + shot]
    if dark:
        args.append("--force-dark-mode")
    subprocess.run(args + ["file://" + page], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    try:
        px = png_pixels(shot)
    except (OSError, ValueError, TypeError) as e:
        faults.append("%s: no screenshot (%s)" % (what, e))
        return
    colours = set(px)
    if len(colours) < 16:
        faults.append("%s: the screenshot has %d colours: blank" % (what, len(colours)))
    # The failing bars in the verdict's colour; the page's ground dark in dark mode.
    if not dark:
        expect(LIGHT_FAIL in colours, True, what + ": the fail colour in the light screenshot")
    else:
        expect(px[0], DARK_BG, what + ": the dark screenshot's background")


def as_html(s):
    """A text as the page shows it: the controls as their pictures, what HTML
    does not take as U+FFFD."""
    out = []
    for ch in s:
        c = ord(ch)
        if c < 0x20 and ch not in "\t\n":
            ch = chr(0x2400 + c)
        elif c == 0x7F:
            ch = "\u2421"
        elif 0x80 <= c < 0xA0 or 0xFDD0 <= c <= 0xFDEF or (c & 0xFFFE) == 0xFFFE:
            ch = "\ufffd"
        out.append(ch)
    return "".join(out)


def counts(root, cls="counts"):
    table = next(root.all("table", cls))
    return {tr.kids[0].text(): tr.kids[1].text() for tr in table.all("tr")}


def check_tags(root, what):
    tags = {n.tag for n in root.all()}
    expect(sorted(tags - ELEMENTS), [], what + ": elements beyond the page's own")


def name_of(c):
    return as_html(c["name"])


def check_chart(root, cases, what, label=lambda c: name_of(c), strict=False):
    svg = next(root.all("svg"))
    expect(svg.attrs.get("role"), "img", what + ": the chart's role")
    expect(bool(next(svg.all("title"), None)) and bool(next(svg.all("desc"), None)), True,
           what + ": the chart's title and description")
    marks = list(svg.all("rect", "mark"))
    def key(c):  # worst first, as the page ranks them
        m = c["margin"]
        if m is None:
            return (2, c["verdict"] != "fail", 0)
        if m == "nan":
            return (0, 0, 0)
        return (1, 0, -float(m))
    worst = sorted(cases, key=key)
    if len(cases) <= CHART_CASES:
        expect(len(marks), len(cases), what + ": marks")
        want = collections.Counter(
            "fail" if c["verdict"] == "fail" or (strict and c["verdict"] == "xpass") else
            "skip" if c["verdict"] == "xfail" else
            "near" if c["near_miss"] else "skip" if c["rule"] == "skip" else "pass"
            for c in cases)
        got = collections.Counter(next(k for k in ("fail", "near", "pass", "skip")
                                       if k in m.attrs["class"].split()) for m in marks)
        expect(dict(got), dict(want), what + ": the marks a verdict")
    else:
        expect(len(marks), 0, what + ": marks of a histogram")
        binned = sum(int(g.attrs["data-count"]) for g in svg.all("g", "bin"))
        expect(binned, sum(c["margin"] is not None for c in cases), what + ": the histogram's cases")
    rows = list(next(root.all("table", "worst")).all("tbody"))[0].all("tr")
    named = [r.kids[1].text() for r in rows]
    expect(len(named), min(len(cases), WORST_NAMED), what + ": cases named as worst")
    if worst and named:
        expect(named[0], label(worst[0]), what + ": the worst case named first")
    lines = {l.attrs.get("class") for l in svg.all("line")}
    expect({"tol", "warn"} <= lines, True, what + ": the lines of the tolerance and warn margin")


def check_section(section, log, what):
    failing = [c for c in log["cases"] if c["verdict"] == "fail"]
    table = next(section.all("table", "failing"), None)
    rows = list(table.all("tbody"))[0].all("tr") if table else []
    rows = list(rows)
    expect(len(rows), min(len(failing), FAILS_LISTED), what + ": failing cases listed")
    for r, c in zip(rows, failing):
        cells = [k for k in r.kids if isinstance(k, Node)]
        expect(cells[0].text(), str(c["case"]), what + ": a failing case's number")
        expect(cells[2].text(), name_of(c), what + ": a failing case's name")
        expect(same_figure(number(cells[3].text()), c["margin"] and people(c["margin"])), True,
               what + ": case %d's margin %r" % (c["case"], cells[3].text()))
        shown = cells[4].text()
        full = "[FAILED]: " + as_html(c["text"]) + ", Computed NRM="
        if shown.endswith("\u2026"):
            full, shown = full[:len(shown) - 1], shown[:-1]
        expect(shown[:len(full)], full, what + ": case %d's message" % c["case"])
    more = len(failing) - len(rows)
    said = [p.text() for p in section.all("p") if "more failing case" in p.text()]
    expect(said, ["And %s, not listed here: the JSON report has every case."
                  % plural(more, "more failing case", "more failing cases")] if more else [],
           what + ": the failing cases not listed")


def people(v, seconds=False):
    """A figure as the page shows it to a person, worked out with Python's
    own formatting from the JSON report's: a margin or a relative change to
    6 significant digits; seconds to 0.01 s, or to 4 significant digits
    where those are finer."""
    v = float(v) + 0.0
    if seconds and 10 <= abs(v) < 1e17:
        return float("%.2f" % v)
    return float(("%.4g" if seconds else "%.6g") % v)


def check_figures(got, s, what):
    """The counts table's worst margin and CPU time, rounded for people."""
    if s["worst_margin"] is not None:
        shown = got.get("worst margin", "").split(" (")[0]
        expect(same_figure(number(shown), people(s["worst_margin"])), True,
               "%s: the worst margin %r, JSON %r" % (what, shown, s["worst_margin"]))
    if s["cpu"] is not None:
        shown = got.get("CPU time", "")
        expect(shown.endswith(" s") and same_figure(number(shown[:-2]), people(s["cpu"], True)),
               True, "%s: the CPU time %r, JSON %r" % (what, shown, s["cpu"]))


def plural(n, one, many):
    return "%d %s" % (n, one if n == 1 else many)


def headline(doc, suite, strict=False):
    """What the verdict line says, from the JSON report: the verdict, each
    reason for it counted (under --strict the unexpected passes among
    them), and with a baseline the cases newly failing and drifted."""
    s = doc["summary"]
    if s["verdict"]:
        why = ["every log passed" if suite else "every case passed"]
    elif suite:
        why = []
        if s["logs"] == 0:
            why.append("no log in the suite")
        if s["logs_failed"]:
            why.append(plural(s["logs_failed"], "log failed", "logs failed"))
        if s["logs_unreadable"]:
            why.append("%d could not be read" % s["logs_unreadable"] if s["logs_failed"] else
                       plural(s["logs_unreadable"], "log could not be read", "logs could not be read"))
    else:
        why = [plural(s["failed"], "case", "cases") + " failed"] if s["failed"] else []
        if strict and s.get("xpassed"):
            why.append(plural(s["xpassed"], "unexpected pass", "unexpected passes") +
                       " under --strict")
        if s["trouble"] is not None:
            why.append("the log could not be read")
        elif not why:
            why.append("the log holds no case" if s["cases"] == 0 else "the log fails as a whole")
    line = "Verdict %d: %s" % (s["verdict"], ", ".join(why))
    if "changes" in s:
        n = s["changes"]
        line += "; since the baseline %s, %d drifted" % (
            plural(n["newly_failing"], "case newly failing", "cases newly failing"), n["drifted"])
    return line


def bin_of(m):
    """The histogram's bin of a margin, as the page has it: a quarter of a
    decade each from 1e-20 to 1e20."""
    if m != m or m >= 1e20:
        return 159
    if not m >= 1e-20:
        return 0
    return min(max(math.floor(math.log10(m) * 4) + 80, 0), 159)


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def check_log(chromium, normcheck, tmp, log, shots=False):
    what = os.path.basename(log)
    page = os.path.join(tmp, "page.html")
    run(normcheck + ["--all", "--report=html", "--output=" + page, log])
    doc = json.loads(run(normcheck + ["--all", "--report=json", log]).stdout)
    root = dom(chromium, tmp, page)
    check_tags(root, what)
    s = doc["summary"]
    got = counts(root)
    for k, key in (("cases", "cases"), ("passed", "passed"), ("failed", "failed"),
                   ("skipped", "skipped"), ("near misses", "near_misses"),
                   ("findings", "findings")):
        expect(got.get(k), str(s[key]), "%s: %s" % (what, k))
    check_figures(got, s, what)
    expect(next(root.all("p", "verdict")).text(), headline(doc, False), what + ": the headline")
    check_chart(root, doc["cases"], what)
    check_section(next(root.all("section", "log")), doc, what)
    expect([n.tag for n in root.all(cls="changes")] + [n.tag for n in root.all(cls="move-mark")],
           [], what + ": changes shown without a baseline")
    if shots:
        check_screenshot(chromium, tmp, page, what, False)
        check_screenshot(chromium, tmp, page, what, True)


def hostile_suite(tmp, data):
    """The fixtures, and all.log again under names with markup, bytes that are
    not UTF-8, controls, and characters that HTML does not take."""
    suite = os.path.join(os.fsencode(tmp), b"suite")
    shutil.copytree(os.fsencode(data), suite)
    for hex_name in ("6126623c633e226427655d5d3e2e6c6f67", "fffe011b5b33316d2e6c6f67",
                     "74616209686572650d63720a6c662e6c6f67", "eda08020efbfbec2852e6c6f67",
                     b"<img src=x onerror=alert(1)><svg onload=alert(2)>.log".hex()):
        shutil.copyfile(os.path.join(suite, b"all.log"),
                        os.path.join(suite, bytes.fromhex(hex_name)))
    return suite


def check_suite(chromium, normcheck, tmp, data):
    data = hostile_suite(tmp, data)
    page = os.path.join(tmp, "suite.html")
    run(normcheck + ["--suite", "--all", "--report=html", "--output=" + page, data])
    doc = json.loads(run(normcheck + ["--suite", "--all", "--report=json", data]).stdout)
    root = dom(chromium, tmp, page)
    check_tags(root, "suite")
    s, got = doc["summary"], counts(root)
    for k, key in (("logs", "logs"), ("logs passed", "logs_passed"),
                   ("logs failed", "logs_failed"), ("cases", "cases"), ("failed", "failed"),
                   ("near misses", "near_misses"), ("findings", "findings")):
        expect(got.get(k), str(s[key]), "suite: " + k)
    check_figures(got, s, "suite")
    expect(next(root.all("p", "verdict")).text(), headline(doc, True), "suite: the headline")
    cases = [dict(c, log=l["log"]) for l in doc["logs"] for c in l["cases"]]
    check_chart(root, cases, "suite", lambda c: as_html(c["log"]) + ": " + name_of(c))
    sections = {next(n.all("h3")).text(): n for n in root.all("section", "log")}
    failing = [l for l in doc["logs"] if l["summary"]["verdict"] == 0]
    expect(len(sections), len(failing), "suite: sections of failing logs")
    for l in failing:
        name = as_html(l["log"])
        if name in sections:
            check_section(sections[name], l, "suite " + name)
        else:
            faults.append("suite: no section for " + name)
    check_screenshot(chromium, tmp, page, "suite", False)


def number(cell):
    return None if cell in ("-", "none") else float(cell)


def same_figure(got, want):
    if want is None or got is None:
        return got == want
    want = float(want)
    return got == want or (got != got and want != want)


def changed_cases(doc):
    """The changed cases of a JSON report, of a log or a suite, worst first
    as the page lists them: (log, case, name, change, baseline, case)."""
    logs = doc["logs"] if "logs" in doc else [dict(doc, log=None)]
    rows = []
    for l in logs:
        for c in l["cases"]:
            if c["change"] != "same":
                rows.append((l["log"], c["case"], name_of(c), c["change"], c["baseline"], c))
        for m in l.get("missing", []):
            rows.append((l["log"], m["case"], as_html(m["name"]), "missing", m["baseline"], None))
    for l in doc["summary"].get("missing_logs", []):
        for m in l["missing"]:
            rows.append((l["log"], m["case"], as_html(m["name"]), "missing", m["baseline"], None))
    def key(r):
        shift = float(r[5]["shift"]) if r[5] and r[5]["shift"] is not None else 0.0
        return (RANK.index(r[3]), 0 if shift != shift else 1, -shift if shift == shift else 0)
    return sorted(rows, key=key)  # stable: in the order of the cases


def check_changes(root, doc, what, suite):
    """The counts of changes, the moves in the chart and the list of the
    changed cases, against the JSON report of the same call."""
    want = doc["summary"]["changes"]
    got = counts(root, "changes")
    expect(got, {k: str(want[k]) for k in CHANGES}, what + ": the counts of changes")
    logs = doc["logs"] if suite else [dict(doc, log=None)]
    cases = [dict(c, log=l["log"]) for l in logs for c in l["cases"]]
    label = (lambda c: as_html(c["log"]) + ": " + name_of(c)) if suite else name_of
    svg = next(root.all("svg"))
    moves = [next(g.all("title")).text() for g in svg.all("g", "move-mark")]
    drawn = [c for c in cases if c["baseline"] and c["baseline"]["margin"] is not None]
    if len(cases) <= CHART_CASES:
        expect(len(moves), len(drawn), what + ": a move a case with a margin in the baseline")
        expect(sorted(t.split(": margin ")[0] + " " + t.rsplit(", ", 1)[1] for t in moves),
               sorted(label(c) + " " + c["change"] for c in drawn), what + ": the moves' cases")
        for g in svg.all("g", "move-mark"):
            expect(len(list(g.all("line"))), 2, what + ": a move's tick and line")
    else:
        expect(len(moves), 0, what + ": moves over a histogram")
        shown = next(root.all("p", "moves")).text()
        expect(", ".join("%s %d" % (k, want[k]) for k in CHANGES) in shown, True,
               what + ": the counts of changes under the histogram: " + shown)
        # Each bin's cases worse (a larger margin) and better than in the
        # baseline, in its attributes and in the words it shows.
        bins = list(svg.all("g", "bin"))
        held = [tuple(int(x) for x in g.attrs["data-bins"].split()) for g in bins]
        n, worse, better = (collections.Counter() for _ in range(3))
        for c in cases:
            if c["margin"] is None:
                continue
            m = float(c["margin"])
            k = next((r for r in held if r[0] <= bin_of(m) <= r[1]), None)
            n[k] += 1
            bm = c["baseline"] and c["baseline"]["margin"]
            if bm is not None and bm is not False:
                worse[k] += m > float(bm)
                better[k] += m < float(bm)
        expect([(int(g.attrs["data-count"]), int(g.attrs["data-worse"]),
                 int(g.attrs["data-better"])) for g in bins],
               [(n[k], worse[k], better[k]) for k in held],
               what + ": each bin's cases, worse and better than in the baseline")
        expect(n[None], 0, what + ": cases of a margin in no bin drawn")
        for g, k in zip(bins, held):
            said = next(g.all("title")).text()
            expect(("; since the baseline %d worse, %d better" % (worse[k], better[k]) in said)
                   if worse[k] or better[k] else "since the baseline" not in said, True,
                   what + ": a bin's moves told: " + said)
        expect(sum(worse.values()) + sum(better.values()) > 0, True,
               what + ": cases moved under the histogram")
    expect(next(root.all("p", "verdict")).text(), headline(doc, suite), what + ": the headline")
    tables = [t.attrs.get("class") for t in root.all("table")]
    expect("changed" in tables and "worst" in tables and
           tables.index("changed") < tables.index("worst"), True,
           what + ": the table of changes before the worst cases: %r" % tables)
    rows = changed_cases(doc)
    table = next(root.all("table", "changed"), None)
    listed = [[k for k in r.kids if isinstance(k, Node)]
              for r in list(table.all("tbody"))[0].all("tr")] if table else []
    expect(len(listed), min(len(rows), CHANGES_LISTED), what + ": changed cases listed")
    for i, (cells, (log, case, name, change, base, c)) in enumerate(zip(listed, rows)):
        texts = [k.text() for k in cells]
        if suite:
            expect(texts[1], as_html(log), what + ": change %d's log" % (i + 1))
            texts = texts[:1] + texts[2:]
        row = "%s: change %d" % (what, i + 1)
        # A reference not the baseline's is told under the change: both sides.
        ref = next(cells[3 + suite].all("span", "reference"), None)
        if ref is not None:
            texts[3] = texts[3][:-len(ref.text())]
        moved = bool(c and base) and not (same_figure(float(c["expected"]), base["expected"]) and
                                          same_figure(float(c["tolerance"]), base["tolerance"]))
        expect(ref is not None, moved, row + ": the reference told where it changed")
        if ref is not None and moved:
            m = re.fullmatch(r"expected (\S+), tolerance (\S+) in the baseline; "
                             r"now expected (\S+), tolerance (\S+)", ref.text())
            expect(bool(m) and [float(x) for x in m.groups()] ==
                   [float(base["expected"]), float(base["tolerance"]),
                    float(c["expected"]), float(c["tolerance"])], True,
                   row + ": the reference's two sides " + ref.text())
        expect(texts[:4], [str(i + 1), str(case), name, change], row)
        expect(same_figure(number(texts[4]), base and base["computed"]), True,
               row + ": the baseline's computed norm " + texts[4])
        expect(same_figure(number(texts[5]), c and c["computed"]), True,
               row + ": the computed norm " + texts[5])
        expect(texts[6] != "-" and texts[6] != "none", bool(base and base["margin"] is not None),
               row + ": the baseline's margin " + texts[6])
        expect(texts[7] != "-" and texts[7] != "none", bool(c and c["margin"] is not None),
               row + ": the margin " + texts[7])
        # The margins and the relative change, rounded for people.
        for k, v in ((6, base and base["margin"]), (7, c and c["margin"]),
                     (8, c and base and c["shift"])):
            if v is not None and v is not False:
                expect(same_figure(number(texts[k]), people(v)), True,
                       row + ": figure %d %r, JSON %r" % (k, texts[k], v))
    more = sum(want[k] for k in CHANGES[1:]) - len(listed)
    said = [p.text() for p in root.all("p") if "more changed case" in p.text()]
    expect(said, ["And %d more changed case%s, not listed here: the JSON report has every case."
                  % (more, "" if more == 1 else "s")] if more else [], what + ": the changes not listed")


def moves_log(path, n, base):
    """n cases of every change: the baseline's log (base), or today's with
    some norms moved, drifted, now failing or fixed, a reference changed, a
    case gone and one new."""
    with open(path, "w") as f:
        for i in range(n):
            k, computed, eps = i % 8, 1 + 1e-7 * (1 + i % 5), "1e-5"
            if not base:
                if k == 1:
                    computed *= 1 + 1e-9  # moved
                elif k == 2:
                    computed *= 1 + 1e-4 * (1 + i % 3)  # drifted, and fails
                elif k == 3:
                    eps = "2e-5"  # the reference changed
                elif k == 4:
                    computed += 3e-6  # drifted, and passes
                elif k == 5:
                    computed = 1 + 1e-6  # fixed
                elif k == 6:
                    continue  # missing
            elif k == 5:
                computed = 1.5  # fails in the baseline
            if k == 7:
                f.write("END TEST CASE NRM=1 EPS=0 nomargin %d\n" % i)
                continue
            f.write("Check NRM= %.17g\nEND TEST CASE NRM=1 EPS=%s case%d\n" % (computed, eps, i))
        if not base:
            f.write("Check NRM= 1\nEND TEST CASE NRM=1 EPS=1e-5 brand new\n")


def check_baseline(chromium, normcheck, tmp):
    # Today's log has seven cases in eight of the baseline's, and one more:
    # the last beyond the chart's limit.
    for n in (16, 40, CHART_CASES * 8 // 7 + 16):
        log = os.path.join(tmp, "moves.log")
        base = os.path.join(tmp, "base-%d.json" % n)
        moves_log(log, n, True)
        run(normcheck + ["--all", "--report=json", "--output=" + base, log])
        moves_log(log, n, False)
        page, what = os.path.join(tmp, "moves.html"), "baseline %d cases" % n
        call = ["--all", "--baseline=" + base]
        run(normcheck + call + ["--report=html", "--output=" + page, log])
        doc = json.loads(run(normcheck + call + ["--report=json", log]).stdout)
        root = dom(chromium, tmp, page)
        check_tags(root, what)
        check_chart(root, doc["cases"], what)
        check_changes(root, doc, what, False)
        if n == 16:
            check_screenshot(chromium, tmp, page, what, False)
            check_screenshot(chromium, tmp, page, what, True)
    # A suite: a log changed, one the same, one gone and one new.
    suite = os.path.join(tmp, "moves")
    os.makedirs(os.path.join(suite, "sub"))
    for name in ("a.log", "sub/<b>.log", "gone.log"):
        moves_log(os.path.join(suite, name), 24, True)
    base = os.path.join(tmp, "base-suite.json")
    run(normcheck + ["--suite", "--all", "--report=json", "--output=" + base, suite])
    os.remove(os.path.join(suite, "gone.log"))
    moves_log(os.path.join(suite, "a.log"), 24, False)
    moves_log(os.path.join(suite, "new.log"), 3, False)
    page, call = os.path.join(tmp, "moves-suite.html"), ["--suite", "--all", "--baseline=" + base]
    run(normcheck + call + ["--report=html", "--output=" + page, suite])
    doc = json.loads(run(normcheck + call + ["--report=json", suite]).stdout)
    root = dom(chromium, tmp, page)
    check_tags(root, "baseline suite")
    cases = [dict(c, log=l["log"]) for l in doc["logs"] for c in l["cases"]]
    check_chart(root, cases, "baseline suite", lambda c: as_html(c["log"]) + ": " + name_of(c))
    check_changes(root, doc, "baseline suite", True)
    check_screenshot(chromium, tmp, page, "baseline suite", True)


# Counts the lines each name in the table of changes takes, into the body's
# data-lines attribute, once the page is laid out.
LINES_SCRIPT = """<script>addEventListener("load", function () {
  var out = [];
  document.querySelectorAll(".changed th[scope=row]").forEach(function (th) {
    var r = document.createRange(), tops = {};
    r.selectNodeContents(th);
    Array.prototype.forEach.call(r.getClientRects(), function (q) { tops[Math.round(q.top)] = 1; });
    out.push(th.textContent + "=" + Object.keys(tops).length);
  });
  document.body.setAttribute("data-lines", out.join("|"));
});</script>"""


def check_names_whole(chromium, normcheck, tmp):
    """A case's name of some 15 characters stays on one line in the table of
    changes, however much the notes of changed references beside it take."""
    suite = os.path.join(tmp, "names")
    os.makedirs(suite)
    log = os.path.join(suite, "solver_run.log")

    def write(eps):
        with open(log, "w") as f:
            for i in range(12):
                f.write("Check NRM= %.17g\nEND TEST CASE NRM=1 EPS=%s solver_case_%d\n" %
                        (1 + 1e-6 * (1 + i % 3), eps if i % 2 else "1e-5", i))

    write("1e-5")
    base = os.path.join(tmp, "names.json")
    run(normcheck + ["--suite", "--all", "--report=json", "--output=" + base, suite])
    write("3e-5")
    page = os.path.join(tmp, "names.html")
    run(normcheck + ["--suite", "--all", "--baseline=" + base, "--report=html",
                     "--output=" + page, suite])
    with open(page, encoding="utf-8") as f:
        text = f.read()
    measured = os.path.join(tmp, "names-measured.html")
    with open(measured, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", LINES_SCRIPT + "</body>"))
    body = next(dom(chromium, tmp, measured).all("body"), None)
    lines = body.attrs.get("data-lines", "") if body else ""
    expect(len(lines.split("|")) if lines else 0, 6, "names: the changed cases measured")
    for entry in filter(None, lines.split("|")):
        name, n = entry.rsplit("=", 1)
        expect(n, "1", "names: the lines of '%s' in the table of changes" % name)


def big_log(tmp, n):
    """n cases, the margins spread over decades, a few failing."""
    path = os.path.join(tmp, "big-%d.log" % n)
    with open(path, "w") as f:
        for i in range(n):
            d = 10.0 ** (-8 + 9 * ((i * 7919) % n) / n)
            f.write("Check NRM= %.17g\nEND TEST CASE NRM=1 EPS=1e-6 step %d\n" % (1 + 1e-6 * d, i))
    return path


def check_known(chromium, normcheck, tmp, data):
    """A log judged with a policy of known failures: the counts of expected
    failures and unexpected passes, an expected failure drawn as a skip, the
    known failures listed apart from the failing cases with their messages
    and where their tolerance came from, and the rule that matched no case.
    Under --strict (all.tol: every rule matches a case, so that none is a
    finding) an unexpected pass fails the log, still counted as one, and the
    headline says so."""
    for strict in (False, True):
        check_known_page(chromium, normcheck, tmp, data, strict)
    check_known_suite(chromium, normcheck, tmp, data)


def logs_table(root):
    """The suite page's table of logs: its headings, and each row's cells by
    the log's name."""
    table = next(root.all("table", "logs"))
    heads = [th.text() for th in next(table.all("thead")).all("th")]
    rows = {}
    for tr in next(table.all("tbody")).all("tr"):
        cells = [k.text() for k in tr.kids if isinstance(k, Node)]
        rows[cells[-1]] = cells
    return heads, rows


def check_known_suite(chromium, normcheck, tmp, data):
    """A suite's table of logs: under a policy each log's expected failures
    and unexpected passes after its failures, as its JSON report counts
    them (none where it has none); without one the columns it always had."""
    logs = [os.path.join(data, "known", "known.log"), os.path.join(data, "all.log")]
    plain = ["verdict", "cases", "failed", "near misses", "worst margin", "log"]
    for policy in ([], ["--tolerances=" + os.path.join(data, "known", "known.tol")]):
        what = "suite of known failures" + (" under a policy" if policy else "")
        page = os.path.join(tmp, "known-suite.html")
        run(normcheck + ["--suite", "--all", "--report=html", "--output=" + page] + policy + logs)
        doc = json.loads(run(normcheck + ["--suite", "--all", "--report=json"] + policy +
                             logs).stdout)
        heads, rows = logs_table(dom(chromium, tmp, page))
        want = plain[:3] + (["expected failures", "unexpected passes"] if policy else []) + \
            plain[3:]
        expect(heads, want, what + ": the headings of the logs")
        for l in doc["logs"]:
            cells = rows.get(as_html(l["log"]), [])
            got = dict(zip(heads, cells))
            s = l["summary"]
            for head, key in (("cases", "cases"), ("failed", "failed"),
                              ("expected failures", "xfailed"),
                              ("unexpected passes", "xpassed")):
                if head in heads:
                    expect(got.get(head), str(s.get(key, 0)), "%s: %s's %s" % (what, l["log"], head))
        if policy:
            known = doc["logs"][0]["summary"]
            expect((known["xfailed"], known["xpassed"]), (1, 1), what + ": known.log's counts")


def check_known_page(chromium, normcheck, tmp, data, strict):
    what = "known.log" + (" --strict" if strict else "")
    log = os.path.join(data, "known", "known.log")
    policy = (["--strict", "--tolerances=" + os.path.join(data, "known", "all.tol")] if strict
              else ["--tolerances=" + os.path.join(data, "known", "known.tol")])
    page = os.path.join(tmp, "page.html")
    run(normcheck + ["--all", "--report=html", "--output=" + page] + policy + [log])
    doc = json.loads(run(normcheck + ["--all", "--report=json"] + policy + [log]).stdout)
    root = dom(chromium, tmp, page)
    check_tags(root, what)
    s = doc["summary"]
    got = counts(root)
    for k, key in (("passed", "passed"), ("failed", "failed"),
                   ("expected failures", "xfailed"), ("unexpected passes", "xpassed")):
        expect(got.get(k), str(s[key]), "%s: %s" % (what, k))
    expect(next(root.all("p", "verdict")).text(), headline(doc, False, strict),
           what + ": the headline")
    # The fixture's stokes passes against its rule: an unexpected pass with
    # or without --strict.
    expect(s.get("xpassed"), 1, what + ": unexpected passes in the JSON report")
    check_chart(root, doc["cases"], what, strict=strict)
    section = next(root.all("section", "log"))
    check_section(section, doc, what)
    known = [c for c in doc["cases"] if c["verdict"] in ("xfail", "xpass")]
    table = next(section.all("table", "known"), None)
    rows = list(list(table.all("tbody"))[0].all("tr")) if table else []
    expect(len(rows), len(known), what + ": known failures listed")
    for r, c in zip(rows, known):
        cells = [k for k in r.kids if isinstance(k, Node)]
        w = "%s: case %d" % (what, c["case"])
        expect(cells[0].text(), {"xfail": "expected failure", "xpass": "unexpected pass"}[c["verdict"]],
               w + "'s verdict")
        expect(cells[1].text(), str(c["case"]), w + "'s number")
        expect(cells[3].text(), name_of(c), w + "'s name")
        want = ("expected failure: [FAILED]: " + as_html(c["text"]) if c["verdict"] == "xfail"
                else "unexpected pass: rule %s says it fails" % c["xfail_from"])
        expect(cells[4].text()[:len(want)], want, w + "'s message")
        expect(cells[4].text().endswith("(tolerance from %s)" % c["tolerance_from"]), True,
               w + "'s tolerance source: " + cells[4].text())
    rules = [li.text() for ul in section.all("ul") for li in ul.all("li")]
    expect(rules, [x["rule"] for x in s.get("unused_rules", [])], what + ": the rules of no case")


def main():
    chromium, data, normcheck = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR") or None) as tmp:
        check_log(chromium, normcheck, tmp, os.path.join(data, "all.log"), shots=True)
        check_log(chromium, normcheck, tmp, os.path.join(data, "skip-near.log"))
        for f in sorted(os.listdir(os.path.join(data, "report"))):
            check_log(chromium, normcheck, tmp, os.path.join(data, "report", f))
        # Either side of the chart's limit: a mark a case, then a histogram.
        for n in (CHART_CASES, CHART_CASES + 1):
            check_log(chromium, normcheck, tmp, big_log(tmp, n))
        check_suite(chromium, normcheck, tmp, data)
        check_baseline(chromium, normcheck, tmp)
        check_names_whole(chromium, normcheck, tmp)
        check_known(chromium, normcheck, tmp, data)
    return faults_status()


if __name__ == "__main__":
    sys.exit(main())
