#!/usr/bin/env python3
"""Opens normcheck's HTML reports in headless Chromium and checks what the
rendered page shows against the JSON report of the same call: the counts, one
mark a case (or, beyond the chart's limit, the histogram's counts and the
worst case named), each failing case's message, each failing log's section,
no element that the log's bytes could have made; and that a screenshot, in
light and in dark mode, is not blank.

    check_page.py CHROMIUM DATA_DIR COMMAND...

Exits 1 with the faults found.
"""

import collections
import html.parser
import json
import os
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
            "text", "a", "ul", "li"}
CHART_CASES, WORST_NAMED, FAILS_LISTED = 2000, 50, 50
LIGHT_FAIL, DARK_BG = (0xC6, 0x28, 0x28), (0x14, 0x14, 0x14)


def expect(got, want, what):
    if got != want:
        faults.append("%s: %r, want %r" % (what, got, want))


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


def counts(root):
    table = next(root.all("table", "counts"))
    return {tr.kids[0].text(): tr.kids[1].text() for tr in table.all("tr")}


def check_tags(root, what):
    tags = {n.tag for n in root.all()}
    expect(sorted(tags - ELEMENTS), [], what + ": elements beyond the page's own")


def name_of(c):
    return as_html(c["name"])


def check_chart(root, cases, what, label=lambda c: name_of(c)):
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
            "fail" if c["verdict"] == "fail" else "near" if c["near_miss"] else
            "skip" if c["rule"] == "skip" else "pass" for c in cases)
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
        shown = cells[4].text()
        full = "[FAILED]: " + as_html(c["text"]) + ", Computed NRM="
        if shown.endswith("\u2026"):
            full, shown = full[:len(shown) - 1], shown[:-1]
        expect(shown[:len(full)], full, what + ": case %d's message" % c["case"])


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
    verdict = next(root.all("p", "verdict")).text()
    expect(verdict.startswith("Verdict %d" % s["verdict"]), True, what + ": verdict " + verdict)
    check_chart(root, doc["cases"], what)
    check_section(next(root.all("section", "log")), doc, what)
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


def big_log(tmp, n):
    """n cases, the margins spread over decades, a few failing."""
    path = os.path.join(tmp, "big-%d.log" % n)
    with open(path, "w") as f:
        for i in range(n):
            d = 10.0 ** (-8 + 9 * ((i * 7919) % n) / n)
            f.write("Check NRM= %.17g\nEND TEST CASE NRM=1 EPS=1e-6 step %d\n" % (1 + 1e-6 * d, i))
    return path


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
    for f in faults:
        print(f)
    print("%d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
