// The HTML report: one page that a person opens from a CI job's artifacts,
// with nothing outside it (its style and its chart inline, no script). Its
// verdict and counts come first, then a chart of the cases' margins, worst
// first, then a section a log with its failing cases; so the page is
// written at the end, from what is kept of the cases: a bounded amount
// whatever their number. Up to CHART_CASES cases the chart draws a mark a
// case; beyond, a histogram of the margins and the worst cases named. In a
// suite's, each log's report is a record a case and its section, which the
// suite's part reads back into the one chart. With a baseline, the chart
// draws each case's move from its margin there, and the page lists the
// changed cases, worst first.

#include "escape.h"
#include "html_page.h"
#include "number.h"
#include "report_out.h"
#include "report_writer.h"
#include "suite_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{

constexpr size_t CHART_CASES = 2000;  // a mark a case up to this many
constexpr size_t WORST_NAMED = 50;    // the worst cases named under the chart
constexpr size_t FAILS_LISTED = 50;   // the failing cases listed in a log's section
constexpr size_t MESSAGE_BYTES = 300; // a message shown longer is cut
constexpr size_t LOG_ROWS = 1000;     // rows of a suite's table of logs; failing logs first
constexpr size_t SECTIONS_BYTES = size_t(1) << 20; // the sections of a suite's failing logs
constexpr size_t CHANGES_LISTED = 50;              // the changed cases listed, worst first
constexpr size_t CHANGES_NAMED = 5;                // under a histogram, the worst changes named

// --- what a case is on the page ---

enum Kind : unsigned char { K_FAIL, K_NEAR, K_PASS, K_SKIP };
const char *const KIND_CLASS[] = {"fail", "near", "pass", "skip"};
const char *const KIND_WORD[] = {"failed", "near miss", "passed", "skipped"};
const char KIND_LETTER[] = "fnps"; // in a suite's records

// An expected failure is drawn as a skip, as JUnit has it: judged, but
// failing nothing.
Kind kind_of(const CaseRecord &c)
{
	if (c.known == KNOWN_XFAIL)
		return K_SKIP;
	return !c.pass ? K_FAIL : c.near_miss ? K_NEAR : c.rule == RULE_SKIP ? K_SKIP : K_PASS;
}

// A case as the chart and the table of the worst have it. With a baseline,
// its margin there and its change, and draw_marks() draws the move from
// one to the other.
struct Mark {
	bool has_margin = false;
	double margin = 0;
	Kind kind = K_PASS;
	unsigned long long order = 0; // in the suite's order of cases, for ties
	std::string label;            // "log: name", as HTML
	ChangeKind change = CHANGE_NONE;
	bool has_base_margin = false;
	double base_margin = 0;
};

// Worst first: a margin of NaN, then the largest margins, then the cases
// without one (a failing one first); ties in the order of the cases.
int band(const Mark &m)
{
	return !m.has_margin ? 2 : std::isnan(m.margin) ? 0 : 1;
}

bool worse(const Mark &a, const Mark &b)
{
	int x = band(a), y = band(b);
	if (x != y)
		return x < y;
	if (x == 1 && a.margin != b.margin)
		return a.margin > b.margin;
	if (x == 2 && (a.kind == K_FAIL) != (b.kind == K_FAIL))
		return a.kind == K_FAIL;
	return a.order < b.order;
}

// The histogram's bins: a quarter of a decade each, from 1e-20 to 1e20;
// smaller margins (0 too) count in the first, larger ones (and infinity and
// NaN) in the last.
constexpr int BIN_STEPS = 4, BIN_LOW = -20 * BIN_STEPS, BINS = 40 * BIN_STEPS;

int bin_of(double m)
{
	if (std::isnan(m) || m >= 1e20)
		return BINS - 1;
	if (!(m >= 1e-20))
		return 0;
	int k = int(std::floor(std::log10(m) * BIN_STEPS)) - BIN_LOW;
	return std::min(std::max(k, 0), BINS - 1);
}

// What the chart keeps: every case's mark up to CHART_CASES of them, then
// the WORST_NAMED worst and the histogram.
struct Chart {
	double warn_margin = 0.9;
	unsigned long long cases = 0, no_margin = 0;
	unsigned long long kinds[4] = {};
	unsigned long long bins[BINS][3] = {}; // failed, near misses, passed
	std::vector<Mark> marks;
	bool aggregated = false;
	Mark cut;             // once aggregated, the least bad of the worst kept
	ChangeCounts changes; // with a baseline, set before the chart is drawn
	// With a baseline, a bin's cases (by today's margin) whose margin is
	// larger than in the baseline, and smaller: the histogram's moves.
	unsigned long long worse[BINS] = {}, better[BINS] = {};
};

void chart_count(Chart &ch, bool has_margin, double margin, Kind kind)
{
	ch.cases++;
	ch.kinds[kind]++;
	if (!has_margin)
		ch.no_margin++;
	else
		ch.bins[bin_of(margin)][kind == K_SKIP ? K_PASS : kind]++;
}

// A case's move since the baseline, counted in its bin: where it has a
// margin on both sides and they differ (a NaN neither worse nor better).
void chart_move(Chart &ch, const Mark &m)
{
	if (m.change == CHANGE_NONE || !m.has_margin || !m.has_base_margin)
		return;
	int k = bin_of(m.margin);
	if (m.margin > m.base_margin)
		ch.worse[k]++;
	else if (m.margin < m.base_margin)
		ch.better[k]++;
}

// Whether a case of these figures is kept: it is among the worst so far.
bool chart_wants(const Chart &ch, const Mark &probe)
{
	return !ch.aggregated || ch.marks.size() < WORST_NAMED || worse(probe, ch.cut);
}

void prune(Chart &ch)
{
	std::nth_element(ch.marks.begin(), ch.marks.begin() + (WORST_NAMED - 1), ch.marks.end(),
	                 worse);
	ch.marks.resize(WORST_NAMED);
	ch.cut = ch.marks.back();
	ch.cut.label.clear();
}

void chart_keep(Chart &ch, Mark &&m)
{
	ch.marks.push_back(std::move(m));
	if (!ch.aggregated && ch.marks.size() > CHART_CASES)
		ch.aggregated = true;
	if (ch.aggregated && ch.marks.size() >= 2 * WORST_NAMED)
		prune(ch);
}

// --- the changed cases since the baseline ---

// A case that is not the same as in the baseline, or one of the baseline
// that this run does not have (missing: nothing of today's).
struct Changed {
	ChangeKind kind = CHANGE_NONE;
	unsigned long long order = 0, number = 0;
	bool has_base = false, has_now = true;
	double base_computed = 0, computed = 0, shift = 0;
	bool base_has_margin = false, has_margin = false;
	double base_margin = 0, margin = 0;
	// Where the reference is not the baseline's: both sides of it.
	bool reference_moved = false;
	bool unreached = false; // new beyond where the baseline stopped
	double base_expected = 0, base_tolerance = 0, expected = 0, tolerance = 0;
	double base_atol = 0, atol = 0; // the floors, shown where either is one
	// Grown slower (--cpu-drift): both CPU times.
	bool slower = false;
	double cpu = 0, base_cpu = 0;
	std::string log, name; // as HTML; log in a suite's page alone
};

// Worst first, as the text report lists them: by change_rank(), then the
// larger relative change (NaN the largest), then in the order of the cases.
bool worse_change(const Changed &a, const Changed &b)
{
	int x = change_rank(a.kind), y = change_rank(b.kind);
	if (x != y)
		return x < y;
	bool an = std::isnan(a.shift), bn = std::isnan(b.shift);
	if (an != bn)
		return an;
	if (!an && a.shift != b.shift)
		return a.shift > b.shift;
	return a.order < b.order;
}

// What the page keeps of them: the CHANGES_LISTED worst so far.
struct ChangeList {
	std::vector<Changed> rows;
	bool full = false;
	Changed cut;                           // once full, the least bad of those kept
	unsigned long long slower_unmoved = 0; // the cases listed as slower alone
};

// Counts a case listed for being slower alone, which the counts of the
// changes do not tell apart.
bool change_wanted(ChangeList &l, const Changed &probe)
{
	bool moved = probe.kind != CHANGE_NONE && probe.kind != CHANGE_SAME;
	if (!moved && !probe.slower)
		return false;
	l.slower_unmoved += !moved;
	return !l.full || worse_change(probe, l.cut);
}

void change_keep(ChangeList &l, Changed &&c)
{
	l.rows.push_back(std::move(c));
	if (l.rows.size() >= 2 * CHANGES_LISTED) {
		std::nth_element(l.rows.begin(), l.rows.begin() + (CHANGES_LISTED - 1),
		                 l.rows.end(), worse_change);
		l.rows.resize(CHANGES_LISTED);
		l.full = true;
		l.cut = l.rows.back();
	}
}

// A case's change as the list has it, without its names.
Changed change_of(const CaseRecord &c, unsigned long long order)
{
	Changed x;
	x.kind = c.change.kind;
	x.order = order;
	x.number = c.number;
	x.has_base = c.change.has_base;
	x.base_computed = c.change.base.computed;
	x.base_has_margin = c.change.has_base && c.change.base.has_margin;
	x.base_margin = c.change.base.margin;
	x.shift = c.change.has_base ? c.change.shift : 0;
	x.computed = c.computed;
	x.has_margin = c.has_margin;
	x.margin = c.margin;
	x.reference_moved = reference_moved(c);
	x.unreached = c.change.unreached;
	x.base_expected = c.change.base.expected;
	x.base_tolerance = c.change.base.tolerance;
	x.expected = c.expected;
	x.tolerance = c.tolerance;
	x.base_atol = c.change.base.atol;
	x.atol = c.atol;
	x.slower = c.change.slower;
	x.cpu = c.cpu_delta;
	x.base_cpu = c.change.base.cpu;
	return x;
}

Changed missing_of(const MissingCase &m, unsigned long long order)
{
	Changed x;
	x.kind = CHANGE_MISSING;
	x.order = order;
	x.number = m.number;
	x.has_base = true;
	x.has_now = false;
	x.base_computed = m.base.computed;
	x.base_has_margin = m.base.has_margin;
	x.base_margin = m.base.margin;
	return x;
}

// --- pieces of the page ---

void put_fixed(std::string &b, double v, int digits = 1)
{
	char buf[48];
	std::snprintf(buf, sizeof buf, "%.*f", digits, v);
	b += buf;
}

// A chart's label: three digits.
void put_short(std::string &b, double v)
{
	char buf[48];
	std::snprintf(buf, sizeof buf, "%.3g", v);
	b += buf;
}

// A margin or a relative change as a person reads it.
void put_ratio(std::string &b, double v)
{
	b += figure_for_people(v, Reading::RATIO);
}

void put_margin(std::string &b, const Mark &m)
{
	if (m.has_margin)
		put_ratio(b, m.margin);
	else
		b += "none";
}

void put_base_margin(std::string &b, const Mark &m)
{
	if (m.has_base_margin)
		put_ratio(b, m.base_margin);
	else
		b += "none";
}

// A message cut to MESSAGE_BYTES, at a character, as HTML.
void put_message(std::string &b, const std::string &s)
{
	if (s.size() <= MESSAGE_BYTES) {
		html_text(b, s);
		return;
	}
	size_t n = MESSAGE_BYTES;
	while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80)
		n--;
	html_text(b, std::string_view(s).substr(0, n));
	b += "\xe2\x80\xa6"; // HORIZONTAL ELLIPSIS
}

// With a baseline, the moves in the chart, in the foreground's colour over
// the verdicts' (black in print), and the rows of the worst changes (a
// case's name keeps room for some 20 letters, or the notes of changed
// references beside it squeeze it to a few a line).
const char STYLE_CHANGES[] =
    ".move{stroke:var(--fg);stroke-width:1.2}.base{stroke:var(--fg);stroke-width:2.5}"
    "span.key.base{background:var(--fg);height:.25em;vertical-align:.2em}\n"
    "tr.newly_failing,tr.missing{background:var(--failbg)}.changes caption{white-space:nowrap}"
    ".changed th[scope=row]{min-width:12em}"
    ".worse{fill:var(--fail)}.better{fill:var(--pass)}"
    ".reference,.slower{display:block;color:var(--mute);font-size:.85em}\n";

void page_head(std::string &b, const std::string &title, bool changes)
{
	html_page_head(b, title, changes ? STYLE_CHANGES : "");
}

void text_row(std::string &b, const char *name, const std::string &html)
{
	b += "<tr><th scope=\"row\">";
	b += name;
	b += "</th><td>";
	b += html;
	b += "</td></tr>\n";
}

// --- the chart ---

// The plot's frame in the SVG's units: the axis labels left, the legend of
// the lines right.
constexpr double VIEW_W = 960, LEFT = 64, RIGHT = 130, TOP = 16, PLOT_H = 300, BOTTOM = 40;
constexpr double PLOT_W = VIEW_W - LEFT - RIGHT;

// The decades the chart shows: those of its margins, within 16 of the
// worst finite one, and always the warn margin's and 1's with one above.
struct Decades {
	int lo, hi;
};

Decades decades(const Chart &ch, const std::vector<Mark> &marks)
{
	int hi = 1, lo = int(std::floor(std::log10(ch.warn_margin))) - 1;
	bool any = false;
	int top = 0, bottom = 0;
	auto see = [&](double m) {
		if (!(m > 0) || !std::isfinite(m))
			return;
		int d = int(std::floor(std::log10(m)));
		top = any ? std::max(top, d + 1) : d + 1;
		bottom = any ? std::min(bottom, d) : d;
		any = true;
	};
	if (ch.aggregated) {
		for (int k = 0; k < BINS; k++)
			if (ch.bins[k][0] + ch.bins[k][1] + ch.bins[k][2])
				see(std::pow(10.0, double(k + BIN_LOW) / BIN_STEPS) * 1.0001);
	} else {
		for (const Mark &m : marks) {
			if (m.has_margin)
				see(m.margin);
			if (m.has_base_margin)
				see(m.base_margin);
		}
	}
	if (any) {
		hi = std::max(hi, std::min(top, 20));
		lo = std::min(lo, std::max(bottom, hi - 16));
	}
	return {lo, hi};
}

double y_of(const Decades &d, double m)
{
	double l = m > 0 ? std::log10(m) : d.lo;
	if (std::isnan(m) || l > d.hi)
		l = d.hi;
	l = std::max(l, double(d.lo));
	return TOP + (d.hi - l) / (d.hi - d.lo) * PLOT_H;
}

void svg_open(std::string &b, double height, const std::string &title, const std::string &desc)
{
	b += "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
	     "aria-labelledby=\"chart-title chart-desc\" viewBox=\"0 0 ";
	put_fixed(b, VIEW_W, 0);
	b += ' ';
	put_fixed(b, height, 0);
	b += "\">\n<title id=\"chart-title\">";
	b += title;
	b += "</title>\n<desc id=\"chart-desc\">";
	b += desc;
	b += "</desc>\n";
}

void line(std::string &b, const char *cls, double x1, double y1, double x2, double y2)
{
	b += "<line class=\"";
	b += cls;
	b += "\" x1=\"";
	put_fixed(b, x1);
	b += "\" y1=\"";
	put_fixed(b, y1);
	b += "\" x2=\"";
	put_fixed(b, x2);
	b += "\" y2=\"";
	put_fixed(b, y2);
	b += "\"/>\n";
}

void text_at(std::string &b, double x, double y, const char *anchor, const std::string &html)
{
	b += "<text x=\"";
	put_fixed(b, x);
	b += "\" y=\"";
	put_fixed(b, y);
	b += "\" text-anchor=\"";
	b += anchor;
	b += "\">";
	b += html;
	b += "</text>\n";
}

// The lines of the tolerance and of the warn margin across the plot, at y
// for a margin, named at the right.
void limit_lines(std::string &b, double y_tol, double y_warn, double warn, double right)
{
	line(b, "tol", LEFT, y_tol, right, y_tol);
	text_at(b, right + 6, y_tol + 4, "start", "tolerance (1)");
	line(b, "warn", LEFT, y_warn, right, y_warn);
	std::string w = "warn margin ";
	put_short(w, warn);
	// Apart from the tolerance's label where the lines are close.
	text_at(b, right + 6, y_warn + (y_warn - y_tol < 14 ? 16 : 4), "start", w);
}

// The y axis of the mark chart: a line and a label a decade.
void decade_axis(std::string &b, const Decades &d)
{
	for (int k = d.lo; k <= d.hi; k++) {
		double y = TOP + double(d.hi - k) / (d.hi - d.lo) * PLOT_H;
		line(b, "grid", LEFT, y, LEFT + PLOT_W, y);
		std::string label;
		put_short(label, std::pow(10.0, k));
		text_at(b, LEFT - 6, y + 4, "end", label);
	}
	line(b, "axis", LEFT, TOP, LEFT, TOP + PLOT_H);
	line(b, "axis", LEFT, TOP + PLOT_H, LEFT + PLOT_W, TOP + PLOT_H);
}

void mark_title(std::string &b, const Mark &m)
{
	b += "<title>";
	b += m.label;
	b += ": margin ";
	put_margin(b, m);
	b += ", ";
	b += KIND_WORD[m.kind];
	if (m.change == CHANGE_NEW) {
		b += "; new since the baseline";
	} else if (m.change != CHANGE_NONE) {
		b += "; in the baseline ";
		put_base_margin(b, m);
		b += ", ";
		b += change_name(m.change);
	}
	b += "</title>";
}

// A case's move since the baseline, over its bar of width w at x whose top
// is at y: a tick at its margin there, and a line from it to the bar's top.
void draw_move(std::string &b, const Mark &m, double x, double w, double y, double y_base)
{
	double mid = x + w / 2, half = std::max(w / 2, 2.0);
	b += "<g class=\"move-mark\"><title>";
	b += m.label;
	b += ": margin ";
	put_base_margin(b, m);
	b += " in the baseline, ";
	put_margin(b, m);
	b += " now, ";
	b += change_name(m.change);
	b += "</title>";
	line(b, "move", mid, y_base, mid, y);
	line(b, "base", mid - half, y_base, mid + half, y_base);
	b += "</g>\n";
}

// A bar a case, worst first, from the axis's foot to its margin; the cases
// without a margin after a gap, as short bars at the foot.
void draw_marks(std::string &b, const Chart &ch, const std::vector<Mark> &sorted, const Decades &d)
{
	size_t n = sorted.size(), with = 0;
	while (with < n && sorted[with].has_margin)
		with++;
	double slots = double(n) + (with < n && with > 0 ? 2 : 0);
	double w = PLOT_W / std::max(slots, 1.0), foot = TOP + PLOT_H;
	auto x_at = [&](size_t i) {
		return LEFT + w * (double(i) + (i >= with && with > 0 ? 2 : 0));
	};
	auto top = [&](bool has, double margin) {
		return has ? std::min(y_of(d, margin), foot - 2) : foot - 6;
	};
	for (size_t i = 0; i < n; i++) {
		const Mark &m = sorted[i];
		double x = x_at(i), y = top(m.has_margin, m.margin);
		b += "<rect class=\"mark ";
		b += KIND_CLASS[m.kind];
		b += "\" x=\"";
		put_fixed(b, x, 2);
		b += "\" y=\"";
		put_fixed(b, y);
		b += "\" width=\"";
		put_fixed(b, std::max(w * 0.85, 0.3), 2);
		b += "\" height=\"";
		put_fixed(b, foot - y);
		b += "\">";
		mark_title(b, m);
		b += "</rect>\n";
	}
	// The moves over every bar, so that none hides one.
	for (size_t i = 0; i < n; i++) {
		const Mark &m = sorted[i];
		if (m.change != CHANGE_NONE && m.has_base_margin)
			draw_move(b, m, x_at(i), std::max(w * 0.85, 0.3),
			          top(m.has_margin, m.margin), top(true, m.base_margin));
	}
	if (with < n)
		text_at(b, LEFT + w * (double(with) + (with > 0 ? 2 : 0)), foot + 30, "start",
		        "no margin");
	limit_lines(b, y_of(d, 1), y_of(d, ch.warn_margin), ch.warn_margin, LEFT + PLOT_W);
	std::string x = "cases, worst first (";
	put_count(x, n);
	x += ')';
	text_at(b, LEFT + PLOT_W / 2, foot + 16, "middle", x);
}

// The histogram: a row a bin, the worst at the top, as long as the log of
// its count, its parts coloured by verdict and the count written after.
constexpr double ROW = 13;

// A row of the histogram: its bin, and the bins beyond the rows drawn
// folded into the lowest and the highest (a margin of 0 among them).
struct BinRow {
	unsigned long long c[3] = {};
	unsigned long long worse = 0, better = 0;
	int lo = 0, hi = 0; // the bins it holds
};

std::vector<BinRow> bin_rows(const Chart &ch, int top_bin, int low_bin)
{
	std::vector<BinRow> rows(size_t(top_bin - low_bin + 1));
	for (size_t i = 0; i < rows.size(); i++)
		rows[i].lo = rows[i].hi = low_bin + int(i);
	rows.front().lo = 0;
	rows.back().hi = BINS - 1;
	for (int j = 0; j < BINS; j++) {
		BinRow &r = rows[size_t(std::min(std::max(j, low_bin), top_bin) - low_bin)];
		for (int v = 0; v < 3; v++)
			r.c[v] += ch.bins[j][v];
		r.worse += ch.worse[j];
		r.better += ch.better[j];
	}
	return rows;
}

void draw_bins(std::string &b, const Chart &ch, int top_bin, int low_bin)
{
	std::vector<BinRow> rows = bin_rows(ch, top_bin, low_bin);
	unsigned long long most = 1;
	for (const BinRow &r : rows)
		most = std::max(most, r.c[0] + r.c[1] + r.c[2]);
	// With a baseline, room at the right for each bin's moves.
	double scale = PLOT_W * (ch.changes.on ? 0.72 : 0.9) / std::log10(1.0 + double(most));
	auto bound = [](int k) { return std::pow(10.0, double(k + BIN_LOW) / BIN_STEPS); };
	for (int k = top_bin; k >= low_bin; k--) {
		const BinRow &r = rows[size_t(k - low_bin)];
		const unsigned long long *c = r.c;
		unsigned long long n = c[0] + c[1] + c[2];
		double y = TOP + double(top_bin - k) * ROW;
		if ((k + BIN_LOW) % BIN_STEPS == 0) {
			std::string label;
			put_short(label, bound(k));
			line(b, "grid", LEFT, y + ROW, LEFT + PLOT_W, y + ROW);
			text_at(b, LEFT - 6, y + ROW + 4, "end", label);
		}
		if (!n)
			continue;
		b += "<g class=\"bin\" data-count=\"";
		put_count(b, n);
		b += "\" data-bins=\"";
		put_count(b, (unsigned long long)r.lo);
		b += ' ';
		put_count(b, (unsigned long long)r.hi);
		if (ch.changes.on) {
			b += "\" data-worse=\"";
			put_count(b, r.worse);
			b += "\" data-better=\"";
			put_count(b, r.better);
		}
		b += "\"><title>margins ";
		if (r.lo < k && r.hi > k) {
			b += "of any size";
		} else if (r.lo < k) {
			b += "below ";
			put_short(b, bound(k + 1));
		} else {
			b += "from ";
			put_short(b, bound(k));
			if (r.hi > k) {
				b += " up";
			} else {
				b += " to ";
				put_short(b, bound(k + 1));
			}
		}
		b += ": ";
		put_counted(b, n, "case", "cases");
		for (int v = 0; v < 3; v++)
			if (c[v]) {
				b += ", ";
				put_count(b, c[v]);
				b += ' ';
				b += KIND_WORD[v];
			}
		if (r.worse || r.better) {
			b += "; since the baseline ";
			put_count(b, r.worse);
			b += " worse, ";
			put_count(b, r.better);
			b += " better";
		}
		b += "</title>";
		double len = std::max(std::log10(1.0 + double(n)) * scale, 1.0), x = LEFT;
		for (int v = 0; v < 3; v++) {
			if (!c[v])
				continue;
			double part = len * double(c[v]) / double(n);
			b += "<rect class=\"";
			b += KIND_CLASS[v];
			b += "\" x=\"";
			put_fixed(b, x);
			b += "\" y=\"";
			put_fixed(b, y + 1);
			b += "\" width=\"";
			put_fixed(b, std::max(part, 0.5), 2);
			b += "\" height=\"";
			put_fixed(b, ROW - 2);
			b += "\"/>";
			x += part;
		}
		b += "</g>\n";
		std::string count;
		put_count(count, n);
		text_at(b, x + 4, y + ROW - 2, "start", count);
		if (r.worse || r.better) {
			std::string moves;
			if (r.worse) {
				moves += "<tspan class=\"worse\">";
				put_count(moves, r.worse);
				moves += " worse</tspan>";
			}
			if (r.better) {
				moves += r.worse ? ", <tspan class=\"better\">"
				                 : "<tspan class=\"better\">";
				put_count(moves, r.better);
				moves += " better</tspan>";
			}
			text_at(b, LEFT + PLOT_W, y + ROW - 2, "end", moves);
		}
	}
	double foot = TOP + double(top_bin - low_bin + 1) * ROW;
	if (ch.changes.on)
		text_at(b, LEFT + PLOT_W, TOP - 4, "end", "since the baseline");
	line(b, "axis", LEFT, TOP, LEFT, foot);
	// A margin's place within its row.
	auto y_in = [&](double m) {
		double q = std::log10(m) * BIN_STEPS;
		return TOP + (double(top_bin + BIN_LOW) + 1 - q) * ROW;
	};
	limit_lines(b, y_in(1), y_in(ch.warn_margin), ch.warn_margin, LEFT + PLOT_W);
	text_at(b, LEFT + PLOT_W / 2, foot + 16, "middle",
	        "cases a bin of margins, worst at the top (log scale of counts)");
}

// What the chart shows, in words: its title and its description.
std::string chart_desc(const Chart &ch, const std::vector<Mark> &sorted)
{
	std::string d;
	put_counted(d, ch.cases, "case", "cases");
	d += ": ";
	for (int v = 0; v < 4; v++) {
		d += v ? ", " : "";
		put_count(d, ch.kinds[v]);
		d += ' ';
		d += KIND_WORD[v];
	}
	d += ". ";
	if (!sorted.empty() && sorted[0].has_margin) {
		d += "The worst margin is ";
		put_ratio(d, sorted[0].margin);
		d += " (";
		d += sorted[0].label;
		d += "). ";
	}
	if (ch.no_margin) {
		put_counted(d, ch.no_margin, "case has", "cases have");
		d += " no margin (a skip, one-sided or zero tolerance). ";
	}
	d += "A margin above 1 is beyond the tolerance; above ";
	put_short(d, ch.warn_margin);
	d += ", the warn margin, a pass is a near miss.";
	if (ch.changes.on) {
		d += " Changes since the baseline: ";
		d += change_counts(ch.changes);
		d += ch.aggregated ? ". At a bin's right, its cases of a larger margin than in the "
		                     "baseline (worse) and of a smaller (better)."
		                   : ". A tick marks a case's margin in the baseline, and a "
		                     "line joins it to today's.";
	}
	return d;
}

void legend(std::string &b, const Chart &ch)
{
	b += "<figcaption>";
	for (int v = 0; v < 4; v++) {
		b += "<span class=\"key ";
		b += KIND_CLASS[v];
		b += "\"></span>";
		b += KIND_WORD[v];
		b += " (";
		put_count(b, ch.kinds[v]);
		b += ')';
	}
	if (ch.changes.on && !ch.aggregated)
		b += "<span class=\"key base\"></span>margin in the baseline, a line to today's";
	b += "</figcaption>\n";
}

void worst_table(std::string &b, const std::vector<Mark> &sorted, bool changes)
{
	size_t n = std::min(sorted.size(), WORST_NAMED);
	if (!n)
		return;
	b += "<table class=\"worst\">\n<caption>The ";
	put_count(b, n);
	b += n == sorted.size() && n < WORST_NAMED ? " cases" : " worst cases";
	b += ", worst first</caption>\n<thead><tr><th scope=\"col\">rank</th>"
	     "<th scope=\"col\">case</th><th scope=\"col\">margin</th>"
	     "<th scope=\"col\">verdict</th>";
	if (changes)
		b += "<th scope=\"col\">margin in the baseline</th><th scope=\"col\">change</th>";
	b += "</tr></thead>\n<tbody>\n";
	for (size_t i = 0; i < n; i++) {
		const Mark &m = sorted[i];
		b += "<tr class=\"";
		b += KIND_CLASS[m.kind];
		b += "\"><td class=\"n\">";
		put_count(b, i + 1);
		b += "</td><th scope=\"row\">";
		b += m.label;
		b += "</th><td class=\"n\">";
		put_margin(b, m);
		b += "</td><td>";
		b += KIND_WORD[m.kind];
		if (changes) {
			b += "</td><td class=\"n\">";
			if (m.change == CHANGE_NONE || m.change == CHANGE_NEW)
				b += "-";
			else
				put_base_margin(b, m);
			b += "</td><td>";
			b += change_name(m.change);
		}
		b += "</td></tr>\n";
	}
	b += "</tbody>\n</table>\n";
}

// A changed case as the lists name it: "log: name".
std::string change_label(const Changed &c)
{
	return c.log.empty() ? c.name : c.log + ": " + c.name;
}

// The chart's section: the marks or the histogram, the legend, the worst;
// under a histogram, with a baseline, the counts of changes and the worst
// of them named (changes: the worst first).
void chart_section(std::string &b, Chart &ch, const std::vector<Changed> &changes)
{
	std::vector<Mark> sorted = std::move(ch.marks);
	std::sort(sorted.begin(), sorted.end(), worse);
	b += "<section aria-labelledby=\"chart-h\">\n<h2 id=\"chart-h\">Margins</h2>\n";
	b += "<p>Each case's margin: its difference over its tolerance, on a log scale. "
	     "Beyond 1 it fails.</p>\n<figure>\n";
	std::string title = ch.aggregated ? "A histogram of the margins of " : "The margins of ";
	put_counted(title, ch.cases, "case", "cases");
	title += ch.aggregated ? ", worst at the top" : ", worst first";
	Decades d = decades(ch, sorted);
	if (!ch.aggregated) {
		svg_open(b, TOP + PLOT_H + BOTTOM, title, chart_desc(ch, sorted));
		decade_axis(b, d);
		draw_marks(b, ch, sorted, d);
	} else {
		int top_bin = std::min((d.hi - BIN_LOW / BIN_STEPS) * BIN_STEPS - 1, BINS - 1);
		int low_bin = std::max((d.lo - BIN_LOW / BIN_STEPS) * BIN_STEPS, 0);
		svg_open(b, TOP + double(top_bin - low_bin + 1) * ROW + BOTTOM, title,
		         chart_desc(ch, sorted));
		draw_bins(b, ch, top_bin, low_bin);
	}
	b += "</svg>\n";
	legend(b, ch);
	b += "</figure>\n";
	if (ch.aggregated && ch.no_margin) {
		b += "<p>Not in the histogram: ";
		put_counted(b, ch.no_margin, "case", "cases");
		b += " without a margin.</p>\n";
	}
	if (ch.aggregated && ch.changes.on) {
		b += "<p class=\"moves\">Too many cases to draw each move since the baseline: at "
		     "its right, a bin counts its cases of a larger margin than in the baseline "
		     "(worse) and of a smaller (better). Changes: ";
		b += change_counts(ch.changes);
		b += '.';
		for (size_t i = 0; i < changes.size() && i < CHANGES_NAMED; i++) {
			b += i ? "; " : " The worst: ";
			b += change_label(changes[i]);
			b += " (";
			b += change_name(changes[i].kind);
			b += ')';
		}
		b += changes.empty() ? "</p>\n" : ".</p>\n";
	}
	worst_table(b, sorted, ch.changes.on);
	b += "</section>\n";
}

// --- the changes since the baseline: their counts and the worst listed ---

// A table of its own in the counts' section: a row a kind, as the JSON
// report's "changes" has them.
void change_counts_table(std::string &b, const ChangeCounts &n)
{
	if (!n.on)
		return;
	b += "<table class=\"counts changes\">\n<caption>Changes since the baseline</caption>\n";
	for (int k = CHANGE_SAME; k < CHANGE_KINDS; k++)
		html_count_row(b, change_name(ChangeKind(k)), n.n[k]);
	if (n.cpu)
		html_count_row(b, "slower", n.slower);
	b += "</table>\n";
}

// A cell of a figure after the one before: "-" where that side has no
// case, "none" where it has no such figure; exact for a norm, as a person
// reads it for a margin and a relative change.
void put_optional(std::string &b, bool side, bool has, double v, bool exact)
{
	b += "</td><td class=\"n\">";
	if (!side)
		b += "-";
	else if (!has)
		b += "none";
	else if (exact)
		put_figure(b, v);
	else
		put_ratio(b, v);
}

// The note under a list cut short, where it left n out: "And N more
// ..., not listed here: the JSON report has every case" (or every log).
void left_out_note(std::string &b, unsigned long long n, const char *one, const char *many,
                   const char *every)
{
	if (!n)
		return;
	b += "<p>And ";
	put_counted(b, n, one, many);
	b += ", not listed here: the JSON report has every ";
	b += every;
	b += ".</p>\n";
}

// A side's reference, "expected E, tolerance T", with its floor where
// either side has one.
void put_reference(std::string &b, double expected, double tolerance, double atol, bool floors)
{
	b += "expected ";
	put_figure(b, expected);
	b += ", tolerance ";
	put_figure(b, tolerance);
	if (floors) {
		b += ", atol ";
		put_figure(b, atol);
	}
}

// The section of the changed cases (every kind but same), the worst first
// up to CHANGES_LISTED; log: a column of the log, as in a suite's page.
void changes_section(std::string &b, const ChangeCounts &n, ChangeList &list, bool log)
{
	if (!n.on)
		return;
	unsigned long long changed = list.slower_unmoved;
	for (int k = CHANGE_SAME + 1; k < CHANGE_KINDS; k++)
		changed += n.n[k];
	std::vector<Changed> &rows = list.rows;
	b += "<section aria-labelledby=\"changes-h\">\n<h2 id=\"changes-h\">Changes since the "
	     "baseline</h2>\n";
	if (rows.empty()) {
		b += "<p>No case changed: each computed norm is the baseline's, bit for bit.</p>\n"
		     "</section>\n";
		return;
	}
	b += "<table class=\"changed\">\n<caption>";
	if (changed > rows.size()) {
		b += "The ";
		put_count(b, rows.size());
		b += " worst of ";
	} else {
		b += "The ";
	}
	put_counted(b, changed, "changed case", "changed cases");
	b += ", worst first</caption>\n<thead><tr><th scope=\"col\">rank</th>";
	if (log)
		b += "<th scope=\"col\">log</th>";
	b += "<th scope=\"col\">case</th><th scope=\"col\">name</th>"
	     "<th scope=\"col\">change</th><th scope=\"col\">computed in the baseline</th>"
	     "<th scope=\"col\">computed</th><th scope=\"col\">margin in the baseline</th>"
	     "<th scope=\"col\">margin</th><th scope=\"col\">relative change</th></tr>"
	     "</thead>\n<tbody>\n";
	for (size_t i = 0; i < rows.size(); i++) {
		const Changed &c = rows[i];
		b += "<tr class=\"";
		b += change_name(c.kind);
		b += "\"><td class=\"n\">";
		put_count(b, i + 1);
		if (log) {
			b += "</td><td>";
			b += c.log;
		}
		b += "</td><td class=\"n\">";
		put_count(b, c.number);
		b += "</td><th scope=\"row\">";
		b += c.name;
		b += "</th><td>";
		b += change_name(c.kind);
		if (c.unreached)
			b.append("<span class=\"reference\">").append(UNREACHED).append("</span>");
		if (c.reference_moved) {
			bool floors = c.atol != 0 || c.base_atol != 0;
			b += "<span class=\"reference\">";
			put_reference(b, c.base_expected, c.base_tolerance, c.base_atol, floors);
			b += " in the baseline; now ";
			put_reference(b, c.expected, c.tolerance, c.atol, floors);
			b += "</span>";
		}
		if (c.slower) {
			b += "<span class=\"slower\">slower: cpu ";
			b += figure_for_people(c.cpu, Reading::SECONDS);
			b += " s, baseline ";
			b += figure_for_people(c.base_cpu, Reading::SECONDS);
			b += " s</span>";
		}
		put_optional(b, c.has_base, true, c.base_computed, true);
		put_optional(b, c.has_now, true, c.computed, true);
		put_optional(b, c.has_base, c.base_has_margin, c.base_margin, false);
		put_optional(b, c.has_now, c.has_margin, c.margin, false);
		put_optional(b, c.has_base && c.has_now, true, c.shift, false);
		b += "</td></tr>\n";
	}
	b += "</tbody>\n</table>\n";
	if (changed > rows.size())
		left_out_note(b, changed - rows.size(), "more changed case", "more changed cases",
		              "case");
	b += "</section>\n";
}

void sort_changes(ChangeList &list)
{
	std::sort(list.rows.begin(), list.rows.end(), worse_change);
	if (list.rows.size() > CHANGES_LISTED)
		list.rows.resize(CHANGES_LISTED);
}

// --- a log's section: its counts, why it fails, its failing cases ---

// What a log's section holds of its cases: the failing ones, up to
// FAILS_LISTED, as table rows.
struct Failing {
	std::string rows;
	unsigned long long listed = 0, more = 0;
	// The known failures apart, as many: rows, and those not listed.
	std::string known_rows;
	unsigned long long known_listed = 0, known_more = 0;
};

// A case as the page names it: its name, or "case N" for a nameless one.
void case_label(std::string &b, const CaseRecord &c)
{
	if (c.name.empty())
		put_name(b, c);
	else
		html_text(b, c.name);
}

// A listed case's number, line and name, the cells that each list of a
// log's cases starts with.
void case_cells(std::string &b, const CaseRecord &c)
{
	b += "<td class=\"n\">";
	put_count(b, c.number);
	b += "</td><td class=\"n\">";
	put_count(b, c.line);
	b += "</td><th scope=\"row\">";
	case_label(b, c);
	b += "</th>";
}

// Under a policy, where a listed case's tolerance and floor came from.
void sources(std::string &b, const CaseRecord &c)
{
	if (!c.has_policy)
		return;
	b += " <span>(";
	put_message(b, case_sources(c));
	b += ")</span>";
}

void known_case(Failing &f, const CaseRecord &c)
{
	if (f.known_listed == FAILS_LISTED) {
		f.known_more++;
		return;
	}
	f.known_listed++;
	std::string &b = f.known_rows;
	b += c.known == KNOWN_XFAIL ? "<tr class=\"xfail\"><td>expected failure</td>"
	                            : "<tr class=\"xpass\"><td>unexpected pass</td>";
	case_cells(b, c);
	b += "<td><code>";
	put_message(b, known_note(c));
	b += "</code>";
	sources(b, c);
	b += "</td></tr>\n";
}

void failing_case(Failing &f, const CaseRecord &c)
{
	if (c.known != KNOWN_NONE) {
		known_case(f, c);
		return;
	}
	if (c.pass)
		return;
	if (f.listed == FAILS_LISTED) {
		f.more++;
		return;
	}
	f.listed++;
	std::string &b = f.rows;
	b += "<tr class=\"fail\">";
	case_cells(b, c);
	b += "<td class=\"n\">";
	if (c.has_margin)
		put_ratio(b, c.margin);
	else
		b += "none";
	b += "</td><td><code>";
	put_message(b, case_failure(c));
	b += "</code>";
	sources(b, c);
	b += "</td></tr>\n";
}

// The policy's rules that matched no case, where there are any.
void unused_list(std::string &b, const std::vector<std::string> &rules)
{
	if (rules.empty())
		return;
	b += "<p>Rules that matched no case:</p>\n<ul>\n";
	for (const std::string &rule : rules) {
		b += "<li><code>";
		put_message(b, rule);
		b += "</code></li>\n";
	}
	b += "</ul>\n";
}

// The inside of a log's section, after its heading.
void section_body(std::string &b, const Failing &f, const Summary &s)
{
	b += "<p>";
	b += s.verdict ? "Verdict 1" : "Verdict 0";
	b += ": ";
	put_counted(b, s.cases, "case", "cases");
	b += ", ";
	put_count(b, s.failed);
	b += " failed, ";
	put_counted(b, s.near_misses, "near miss", "near misses");
	b += ", ";
	put_counted(b, s.findings, "finding", "findings");
	put_known_counts(b, s.xfailed, s.xpassed, true);
	b += s.complete ? "; read to its end." : "; not read to its end.";
	b += "</p>\n";
	if (s.log_fails) {
		b += "<p class=\"verdict fail\">The log fails as a whole: ";
		put_message(b, log_failure(s));
		b += "</p>\n";
	}
	if (f.listed) {
		b += "<table class=\"failing\">\n<caption>Failing cases</caption>\n<thead><tr>"
		     "<th scope=\"col\">case</th><th scope=\"col\">line</th>"
		     "<th scope=\"col\">name</th><th scope=\"col\">margin</th>"
		     "<th scope=\"col\">message</th></tr></thead>\n<tbody>\n";
		b += f.rows;
		b += "</tbody>\n</table>\n";
	}
	left_out_note(b, f.more, "more failing case", "more failing cases", "case");
	if (f.known_listed) {
		b += "<table class=\"known\">\n<caption>Known failures</caption>\n<thead><tr>"
		     "<th scope=\"col\">verdict</th><th scope=\"col\">case</th>"
		     "<th scope=\"col\">line</th><th scope=\"col\">name</th>"
		     "<th scope=\"col\">message</th></tr></thead>\n<tbody>\n";
		b += f.known_rows;
		b += "</tbody>\n</table>\n";
	}
	left_out_note(b, f.known_more, "more known failure", "more known failures", "case");
	unused_list(b, s.unused_rules);
	if (!s.warnings.empty()) {
		b += "<p>Findings about the log as a whole:</p>\n<ul>\n";
		for (const Warning &w : s.warnings) {
			std::string t;
			put_finding(t, w);
			b += "<li>";
			put_message(b, t);
			b += "</li>\n";
		}
		if (s.more_warnings) {
			b += "<li>";
			put_counted(b, s.more_warnings, "more finding", "more findings");
			b += "</li>\n";
		}
		b += "</ul>\n";
	}
}

void section_open(std::string &b, unsigned long long index, const std::string &path_html)
{
	std::string id = "log-" + std::to_string(index);
	b += "<section class=\"log\" id=\"" + id + "\" aria-labelledby=\"" + id +
	     "-h\">\n<h3 id=\"" + id + "-h\">";
	b += path_html;
	b += "</h3>\n";
}

// --- the headline: the verdict and each reason for it, counted ---

void add_reason(std::string &why, const std::string &reason)
{
	if (!why.empty())
		why += ", ";
	why += reason;
}

// With a baseline, what a reader of a regression looks for first: the
// cases newly failing and those drifted.
void since_baseline(std::string &why, const ChangeCounts &n)
{
	if (!n.on)
		return;
	why += "; since the baseline ";
	put_counted(why, n.n[CHANGE_NEWLY_FAILING], "case newly failing", "cases newly failing");
	why += ", ";
	put_count(why, n.n[CHANGE_DRIFTED]);
	why += " drifted";
}

std::string log_headline(const Summary &s, bool strict)
{
	std::string why;
	if (s.verdict) {
		why = "every case passed";
	} else {
		if (s.failed)
			add_reason(why, counted(s.failed, "case", "cases") + " failed");
		if (strict && s.xpassed)
			add_reason(why, counted(s.xpassed, "unexpected pass", "unexpected passes") +
			                    " under --strict");
		if (!s.trouble.empty())
			add_reason(why, "the log could not be read");
		else if (s.log_fails || why.empty())
			add_reason(why, s.cases == 0 ? "the log holds no case"
			                             : "the log fails as a whole");
	}
	since_baseline(why, s.changes);
	return why;
}

std::string suite_headline(const SuiteReport &r)
{
	std::string why;
	unsigned long long failed = r.logs - r.logs_passed - r.logs_unreadable;
	if (r.verdict) {
		why = "every log passed";
	} else if (suite_has_no_log(r)) {
		why = SUITE_NO_LOG;
		if (r.logs_lost)
			add_reason(why, SUITE_LOGS_LOST);
	} else {
		if (failed)
			why = counted(failed, "log failed", "logs failed");
		if (r.logs_unreadable)
			add_reason(why,
			           failed ? std::to_string(r.logs_unreadable) + " could not be read"
			                  : counted(r.logs_unreadable, "log could not be read",
			                            "logs could not be read"));
		if (r.opt.strict && !r.missing_logs.empty())
			add_reason(why,
			           counted(r.missing_logs.size(), "log of the baseline missing",
			                   "logs of the baseline missing"));
		if (r.logs_lost)
			add_reason(why, SUITE_LOGS_LOST);
		if (r.opt.strict && !r.unused_rules.empty())
			add_reason(why, counted(r.unused_rules.size(), "rule matched no case",
			                        "rules matched no case"));
	}
	since_baseline(why, r.changes);
	return why;
}

// --- the page of one log ---

struct HtmlWriter {
	ReportOut &out;
	Chart chart;
	Failing failing;
	ChangeList changes;

	explicit HtmlWriter(ReportOut &o) : out(o)
	{
		chart.warn_margin = o.opt.warn_margin;
	}
};

void html_begin(void *)
{
}

void html_case(void *state, const CaseRecord &c)
{
	HtmlWriter &w = *static_cast<HtmlWriter *>(state);
	Kind kind = kind_of(c);
	chart_count(w.chart, c.has_margin, c.margin, kind);
	Mark m;
	m.has_margin = c.has_margin;
	m.margin = c.margin;
	m.kind = kind;
	m.order = c.number;
	m.change = c.change.kind;
	m.has_base_margin = c.change.has_base && c.change.base.has_margin;
	m.base_margin = c.change.base.margin;
	chart_move(w.chart, m);
	if (chart_wants(w.chart, m)) {
		case_label(m.label, c);
		chart_keep(w.chart, std::move(m));
	}
	Changed x = change_of(c, c.number);
	if (change_wanted(w.changes, x)) {
		case_label(x.name, c);
		change_keep(w.changes, std::move(x));
	}
	failing_case(w.failing, c);
}

// The counts of known failures, where there are any.
void known_rows(std::string &b, const Summary &s)
{
	if (!s.xfailed && !s.xpassed)
		return;
	html_count_row(b, "expected failures", s.xfailed);
	html_count_row(b, "unexpected passes", s.xpassed);
}

void counts_table(std::string &b, const Summary &s, unsigned long long findings)
{
	b += "<section aria-labelledby=\"counts-h\">\n<h2 id=\"counts-h\">Counts</h2>\n"
	     "<table class=\"counts\">\n";
	html_count_row(b, "cases", s.cases);
	html_count_row(b, "passed", s.passed);
	html_count_row(b, "failed", s.failed);
	html_count_row(b, "skipped", s.skipped);
	html_count_row(b, "near misses", s.near_misses);
	known_rows(b, s);
	html_count_row(b, "findings", findings);
}

// The run's label under the heading, where it has one.
void label_line(std::string &b, const VerdictOptions &opt)
{
	if (!opt.label)
		return;
	b += "<p class=\"label\">label ";
	html_text(b, opt.label);
	b += "</p>\n";
}

void html_end(void *state, const Summary &s)
{
	HtmlWriter &w = *static_cast<HtmlWriter *>(state);
	std::string path = html_text(w.out.log), &b = w.out.buf;
	page_head(b, "normcheck: " + path, s.changes.on);
	b += "<header>\n<h1>normcheck report</h1>\n<p class=\"path\">";
	b += path;
	b += "</p>\n";
	label_line(b, w.out.opt);
	html_verdict_line(b, s.verdict, log_headline(s, w.out.opt.strict));
	b += "</header>\n<main>\n";
	counts_table(b, s, s.findings);
	if (s.has_worst) {
		std::string worst;
		put_ratio(worst, s.worst_margin);
		worst += " (case " + std::to_string(s.worst_case) + ")";
		text_row(b, "worst margin", worst);
	}
	if (s.has_cpu) {
		text_row(b, "CPU time", figure_for_people(s.cpu, Reading::SECONDS) + " s");
	}
	html_count_row(b, "bytes read", s.bytes);
	b += "</table>\n";
	change_counts_table(b, s.changes);
	b += "</section>\n";
	for (size_t i = 0; i < s.missing.size(); i++) {
		Changed x = missing_of(s.missing[i], s.cases + 1 + i);
		if (change_wanted(w.changes, x)) {
			x.name = html_text(s.missing[i].name);
			change_keep(w.changes, std::move(x));
		}
	}
	// The changes before the margins: with a baseline, what a reader looks
	// for first.
	sort_changes(w.changes);
	changes_section(b, s.changes, w.changes, false);
	w.chart.changes = s.changes;
	chart_section(b, w.chart, w.changes.rows);
	emit_buf(w.out);
	b += "<section aria-labelledby=\"logs-h\">\n<h2 id=\"logs-h\">The log</h2>\n";
	section_open(b, 1, path);
	section_body(b, w.failing, s);
	b += "</section>\n</section>\n";
	html_page_tail(b);
	emit_buf(w.out, true);
}

// --- a log's report within a suite's: a record a case, then its section ---
//
//   C <kind letter> <case number> <margin, or -> <name as HTML, or nothing>\n
//   ...
//   S\n
//   <the inside of its section>
//
// With a baseline, a case's record is instead
//   B <kind letter> <case number> <margin> <change> <margin in the baseline>
//     <relative change> <computed> <computed in the baseline> <reference>
//     <name>\n
// (the reference: - where it is the baseline's, else its expected norm and
// tolerance and the baseline's, then its floor and the baseline's, six
// figures)
// (the change as its number, a figure absent as -), and each missing case's
// before S:
//   M <case number> <margin in the baseline> <computed in the baseline> <name>\n

struct HtmlLog {
	ReportOut &out;
	Failing failing;

	explicit HtmlLog(ReportOut &o) : out(o)
	{
	}
};

void put_field(std::string &b, bool has, double v)
{
	b += ' ';
	if (has)
		put_figure(b, v);
	else
		b += '-';
}

void html_log_case(void *state, const CaseRecord &c)
{
	HtmlLog &w = *static_cast<HtmlLog *>(state);
	std::string &b = w.out.buf;
	const CaseChange &ch = c.change;
	b += ch.kind == CHANGE_NONE ? "C " : "B ";
	b += KIND_LETTER[kind_of(c)];
	b += ' ';
	put_count(b, c.number);
	put_field(b, c.has_margin, c.margin);
	if (ch.kind != CHANGE_NONE) {
		b += ' ';
		put_count(b, ch.kind);
		if (ch.unreached)
			b += 'u';
		put_field(b, ch.has_base && ch.base.has_margin, ch.base.margin);
		put_field(b, ch.has_base, ch.shift);
		put_field(b, true, c.computed);
		put_field(b, ch.has_base, ch.base.computed);
		if (reference_moved(c)) {
			for (double v : {c.expected, c.tolerance, ch.base.expected,
			                 ch.base.tolerance, c.atol, ch.base.atol})
				put_field(b, true, v);
		} else {
			b += " -";
		}
		if (ch.slower) {
			put_field(b, true, c.cpu_delta);
			put_field(b, true, ch.base.cpu);
		} else {
			b += " -";
		}
	}
	b += ' ';
	// A name has no line end: its blanks are squeezed to spaces.
	html_text(b, c.name);
	b += '\n';
	failing_case(w.failing, c);
	emit_buf(w.out);
}

void html_log_end(void *state, const Summary &s)
{
	HtmlLog &w = *static_cast<HtmlLog *>(state);
	std::string &b = w.out.buf;
	for (const MissingCase &m : s.missing) {
		b += "M ";
		put_count(b, m.number);
		put_field(b, m.base.has_margin, m.base.margin);
		put_field(b, true, m.base.computed);
		b += ' ';
		html_text(b, m.name);
		b += '\n';
	}
	b += "S\n";
	section_body(b, w.failing, s);
	emit_buf(w.out, true);
}

ReportWriter html_log_report(ReportOut &out)
{
	return {own_state(new HtmlLog(out)), html_begin, html_log_case, html_log_end};
}

// --- its part in a suite's report: the one chart of every log's cases, a
// table of the logs, and the sections of the failing ones ---

struct SuitePage {
	Chart chart;
	ChangeList changes;
	std::string logs;     // the table's rows
	std::string sections; // of the failing logs
	unsigned long long rows = 0, rows_left_out = 0, sections_left_out = 0, order = 0;
};

SuitePage &page_of(SuiteReport &r)
{
	return *static_cast<SuitePage *>(r.part.get());
}

void html_suite_begin(SuiteReport &r)
{
	SuitePage *p = new SuitePage;
	p->chart.warn_margin = r.opt.warn_margin;
	r.part = own_state(p);
}

// The next field of a record, up to a space; the rest stays in rec.
std::string_view next_field(std::string_view &rec)
{
	size_t sp = rec.find(' ');
	std::string_view f = rec.substr(0, sp);
	rec = sp == rec.npos ? std::string_view() : rec.substr(sp + 1);
	return f;
}

// A figure of a record: false for -.
bool field_figure(std::string_view f, double &v)
{
	if (f == "-" || f.empty())
		return false;
	read_number(f.data(), f.data() + f.size(), v);
	return true;
}

unsigned long long field_count(std::string_view f)
{
	unsigned long long n = 0;
	for (char c : f)
		n = n * 10 + (unsigned char)(c - '0');
	return n;
}

// A log's missing case's record, into the list of changes.
void take_missing(SuitePage &p, std::string_view rec, const std::string &path_html)
{
	// "M N BM BC name"
	next_field(rec);
	MissingCase m;
	m.number = field_count(next_field(rec));
	m.base.has_margin = field_figure(next_field(rec), m.base.margin);
	field_figure(next_field(rec), m.base.computed);
	Changed x = missing_of(m, ++p.order);
	if (!change_wanted(p.changes, x))
		return;
	x.log = path_html;
	x.name = std::string(rec);
	change_keep(p.changes, std::move(x));
}

// A case's record, into the chart and, with a baseline, the list of changes.
void take_record(SuitePage &p, std::string_view rec, const std::string &path_html)
{
	// "C k N M name", or "B k N M change BM shift computed BC ref slower name",
	// the change followed by "u" where the baseline did not reach it
	if (rec.size() >= 2 && rec[0] == 'M')
		return take_missing(p, rec, path_html);
	if (rec.size() < 8 || (rec[0] != 'C' && rec[0] != 'B') || rec[1] != ' ')
		return;
	const char *kp = std::strchr(KIND_LETTER, rec[2]);
	if (!kp || !rec[2])
		return;
	bool changed = rec[0] == 'B';
	next_field(rec);
	next_field(rec);
	std::string_view number = next_field(rec);
	Mark probe;
	probe.kind = Kind(kp - KIND_LETTER);
	probe.order = ++p.order;
	probe.has_margin = field_figure(next_field(rec), probe.margin);
	Changed x;
	if (changed) {
		std::string_view change = next_field(rec);
		x.unreached = !change.empty() && change.back() == 'u';
		if (x.unreached)
			change.remove_suffix(1);
		unsigned long long k = field_count(change);
		x.kind = probe.change = k < CHANGE_KINDS ? ChangeKind(k) : CHANGE_NONE;
		x.base_has_margin = probe.has_base_margin =
		    field_figure(next_field(rec), probe.base_margin);
		x.base_margin = probe.base_margin;
		x.has_base = field_figure(next_field(rec), x.shift);
		field_figure(next_field(rec), x.computed);
		field_figure(next_field(rec), x.base_computed);
		x.reference_moved = field_figure(next_field(rec), x.expected);
		if (x.reference_moved) {
			field_figure(next_field(rec), x.tolerance);
			field_figure(next_field(rec), x.base_expected);
			field_figure(next_field(rec), x.base_tolerance);
			field_figure(next_field(rec), x.atol);
			field_figure(next_field(rec), x.base_atol);
		}
		x.slower = field_figure(next_field(rec), x.cpu);
		if (x.slower)
			field_figure(next_field(rec), x.base_cpu);
		x.order = probe.order;
		x.number = field_count(number);
		x.has_margin = probe.has_margin;
		x.margin = probe.margin;
	}
	// The name is the rest, or "case N" where the case has none.
	auto label = [&](std::string &b) {
		if (rec.empty())
			b.append("case ").append(number);
		else
			b += rec;
	};
	chart_count(p.chart, probe.has_margin, probe.margin, probe.kind);
	chart_move(p.chart, probe);
	if (changed && change_wanted(p.changes, x)) {
		x.log = path_html;
		label(x.name);
		change_keep(p.changes, std::move(x));
	}
	if (!chart_wants(p.chart, probe))
		return;
	probe.label = path_html;
	probe.label += ": ";
	label(probe.label);
	chart_keep(p.chart, std::move(probe));
}

// A log's row; under a policy with its expected failures and unexpected
// passes after its failures.
void log_row(SuitePage &p, unsigned long long index, const std::string &path_html,
             const LogRow &row, bool fails, bool section, bool known)
{
	if (p.rows >= LOG_ROWS && !(fails && p.rows < 2 * LOG_ROWS)) {
		p.rows_left_out++;
		return;
	}
	p.rows++;
	const Summary &s = row.sum;
	std::string &b = p.logs;
	b += fails ? "<tr class=\"fail\"><td>" : "<tr><td>";
	b += row.unreadable ? "unreadable" : row.verdict ? "passed" : "failed";
	b += "</td><td class=\"n\">";
	put_count(b, s.cases);
	b += "</td><td class=\"n\">";
	put_count(b, s.failed);
	if (known) {
		b += "</td><td class=\"n\">";
		put_count(b, s.xfailed);
		b += "</td><td class=\"n\">";
		put_count(b, s.xpassed);
	}
	b += "</td><td class=\"n\">";
	put_count(b, s.near_misses);
	b += "</td><td class=\"n\">";
	if (s.has_worst)
		put_ratio(b, s.worst_margin);
	else
		b += "-";
	b += "</td><th scope=\"row\">";
	if (section)
		b += "<a href=\"#log-" + std::to_string(index) + "\">" + path_html + "</a>";
	else
		b += path_html;
	b += "</th></tr>\n";
}

void html_suite_log(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report)
{
	SuitePage &p = page_of(r);
	std::string path_html = html_text(path);
	bool fails = row.verdict == 0 || row.unreadable || row.sum.log_fails;
	bool section = fails && p.sections.size() < SECTIONS_BYTES;
	if (fails && !section)
		p.sections_left_out++;
	if (section)
		section_open(p.sections, r.logs, path_html);
	// The records a line each up to "S", then the section's inside.
	std::string line;
	bool body = false;
	char buf[1 << 16];
	for (size_t n; (n = read_held(report, buf, sizeof buf)) > 0;) {
		size_t i = 0;
		while (!body && i < n) {
			const char *nl =
			    static_cast<const char *>(std::memchr(buf + i, '\n', n - i));
			size_t end = nl ? size_t(nl - buf) : n;
			line.append(buf + i, end - i);
			i = end;
			if (!nl)
				break;
			i++;
			if (line == "S")
				body = true;
			else
				take_record(p, line, path_html);
			line.clear();
		}
		if (body && section)
			p.sections.append(buf + i, n - i);
	}
	if (report.error && !r.out.temp_error)
		r.out.temp_error = report.error; // the temporary file it waited in failed
	if (section)
		p.sections += "</section>\n";
	log_row(p, r.logs, path_html, row, fails, section, r.opt.policy != nullptr);
}

void html_suite_end(SuiteReport &r)
{
	SuitePage &p = page_of(r);
	const Summary &t = r.sum;
	std::string b;
	page_head(b, "normcheck suite: " + counted(r.logs, "log", "logs"), r.changes.on);
	b += "<header>\n<h1>normcheck suite report</h1>\n<p class=\"path\">";
	put_counted(b, r.logs, "log", "logs");
	b += ", ";
	put_counted(b, t.cases, "case", "cases");
	b += "</p>\n";
	label_line(b, r.opt);
	unsigned long long failed = r.logs - r.logs_passed - r.logs_unreadable;
	html_verdict_line(b, r.verdict, suite_headline(r));
	b += "</header>\n<main>\n";
	b += "<section aria-labelledby=\"counts-h\">\n<h2 id=\"counts-h\">Counts</h2>\n"
	     "<table class=\"counts\">\n";
	html_count_row(b, "logs", r.logs);
	html_count_row(b, "logs passed", r.logs_passed);
	html_count_row(b, "logs failed", failed);
	html_count_row(b, "logs unreadable", r.logs_unreadable);
	html_count_row(b, "cases", t.cases);
	html_count_row(b, "passed", t.passed);
	html_count_row(b, "failed", t.failed);
	html_count_row(b, "skipped", t.skipped);
	html_count_row(b, "near misses", t.near_misses);
	known_rows(b, t);
	html_count_row(b, "findings", r.findings);
	if (t.has_worst) {
		std::string worst;
		put_ratio(worst, t.worst_margin);
		worst +=
		    " (" + html_text(r.worst_log) + ", case " + std::to_string(t.worst_case) + ")";
		text_row(b, "worst margin", worst);
	}
	text_row(b, "CPU time", figure_for_people(r.cpu, Reading::SECONDS) + " s");
	html_count_row(b, "bytes read", t.bytes);
	b += "</table>\n";
	change_counts_table(b, r.changes);
	unused_list(b, r.unused_rules);
	b += "</section>\n";
	for (const MissingLog &l : r.missing_logs) {
		std::string path_html = html_text(l.log);
		for (const MissingCase &m : l.cases) {
			Changed x = missing_of(m, ++p.order);
			if (change_wanted(p.changes, x)) {
				x.log = path_html;
				x.name = html_text(m.name);
				change_keep(p.changes, std::move(x));
			}
		}
	}
	sort_changes(p.changes);
	changes_section(b, r.changes, p.changes, true);
	p.chart.changes = r.changes;
	chart_section(b, p.chart, p.changes.rows);
	emit(r.out, b);
	b.clear();
	b += "<section aria-labelledby=\"logs-h\">\n<h2 id=\"logs-h\">The logs</h2>\n";
	if (p.rows) {
		b += "<table class=\"logs\">\n<thead><tr><th scope=\"col\">verdict</th>"
		     "<th scope=\"col\">cases</th><th scope=\"col\">failed</th>";
		if (r.opt.policy)
			b += "<th scope=\"col\">expected failures</th>"
			     "<th scope=\"col\">unexpected passes</th>";
		b += "<th scope=\"col\">near misses</th><th scope=\"col\">worst margin</th>"
		     "<th scope=\"col\">log</th></tr></thead>\n<tbody>\n";
		emit(r.out, b);
		emit(r.out, p.logs);
		b = "</tbody>\n</table>\n";
	}
	left_out_note(b, p.rows_left_out, "more log", "more logs", "log");
	if (p.sections_left_out)
		b += "<p>The sections of " +
		     counted(p.sections_left_out, "more failing log", "more failing logs") +
		     " are left out: the page would be too large.</p>\n";
	emit(r.out, b);
	emit(r.out, p.sections);
	b = "</section>\n";
	html_page_tail(b);
	emit(r.out, b);
	r.part.reset();
}

} // namespace

MakeWriter html_report; // the constructor that the table of formats names

ReportWriter html_report(ReportOut &out)
{
	return {own_state(new HtmlWriter(out)), html_begin, html_case, html_end};
}

extern const SuitePart html_suite; // the suite part that the table of formats names

const SuitePart html_suite = {html_suite_begin, html_suite_log, html_suite_end, html_log_report};
