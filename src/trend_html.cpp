// The HTML trend: one page, nothing outside it, as the report's. Its
// verdict and the count of each state first, then the runs, then a small
// chart a changed case, worst first (its margin across the runs, or its
// computed norm where it has no margin, on an axis zoomed on its own
// values), then the strip of runs by logs, coloured by verdict. Beyond
// CASES_DRAWN changed cases and STRIP_LOGS logs, the worst are drawn and the
// rest counted.

#include "escape.h"
#include "html_page.h"
#include "trend.h"
#include "trend_chart.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr size_t CASES_DRAWN = 300; // the changed cases drawn, worst first
constexpr size_t STRIP_LOGS = 500;  // the strip's rows; logs that ever failed or changed first

// The page's own: the charts in a grid, their lines and marks, the states'
// words in the verdicts' colours, the strip's cells.
const char TREND_STYLE[] =
    ".charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(19rem,1fr));"
    "gap:.2rem 1.4rem}\n"
    "figure.case{margin:.4rem 0}figure.case figcaption{font-size:.9rem;overflow-wrap:anywhere}"
    ".state{font-weight:700}.state.newly_failing,.state.flaky,.state.vanished{color:var(--fail)}"
    ".state.drifting,.state.appeared{color:var(--near)}.state.fixed{color:var(--pass)}"
    ".state.moved{color:var(--mute)}\n"
    "path.spark{fill:none;stroke:var(--fg);stroke-width:1.2}.odd{stroke:var(--fg);"
    "stroke-width:1.2}.begin{stroke:var(--near);stroke-width:1.5;stroke-dasharray:4 3}"
    "svg text.hi,svg text.lo{fill:var(--mute)}svg text.tol-off{fill:var(--fail)}\n"
    "svg.strip{width:auto;max-width:100%}.cell.absent{fill:var(--grid)}.cell.unreadable{fill:var(--"
    "near)}"
    "span.absent{background:var(--grid)}span.unreadable{background:var(--near)}\n";

bool judged(const TrendPoint &p)
{
	return (p.flags & POINT_JUDGED) != 0;
}

std::string run_html(const Trend &t, size_t r)
{
	return html_text(trend_run_name(t.runs[r]));
}

// --- the headline and the counts ---

std::string headline(const Trend &t)
{
	const TrendRun &newest = t.runs.back();
	std::string why = "the newest run (" + run_html(t, t.runs.size() - 1) + ") ";
	why += newest.verdict ? "passed" : "failed";
	if (t.strict && t.counts[TREND_DRIFTING] + t.counts[TREND_FLAKY]) {
		why += newest.verdict ? ", but " : ", and ";
		why += counted(t.counts[TREND_DRIFTING] + t.counts[TREND_FLAKY],
		               "case drifts or is flaky", "cases drift or are flaky");
		why += " under --strict";
	}
	why += "; ";
	bool any = false;
	for (int s = 0; s < TREND_STATES; s++) {
		if (s == TREND_STEADY || !t.counts[s])
			continue;
		why += any ? ", " : "";
		put_count(why, t.counts[s]);
		why += ' ';
		why += trend_state_name(TrendState(s));
		any = true;
	}
	if (!any)
		why += "every case steady";
	return why;
}

void counts_section(std::string &b, const Trend &t)
{
	b += "<section aria-labelledby=\"counts-h\">\n<h2 id=\"counts-h\">Counts</h2>\n"
	     "<table class=\"counts\">\n";
	html_count_row(b, "runs", t.runs.size());
	html_count_row(b, "logs", t.logs.size());
	html_count_row(b, "cases", t.cases.size());
	b += "</table>\n<table class=\"counts states\">\n<caption>Cases by their state over the "
	     "runs</caption>\n";
	for (int s = 0; s < TREND_STATES; s++)
		html_count_row(b, trend_state_name(TrendState(s)), t.counts[s]);
	b += "</table>\n</section>\n";
}

void runs_section(std::string &b, const Trend &t)
{
	b += "<section aria-labelledby=\"runs-h\">\n<h2 id=\"runs-h\">The runs</h2>\n"
	     "<table class=\"runs\">\n<thead><tr><th scope=\"col\">run</th><th "
	     "scope=\"col\">name</th>"
	     "<th scope=\"col\">verdict</th><th scope=\"col\">logs</th><th scope=\"col\">cases</th>"
	     "</tr></thead>\n<tbody>\n";
	for (size_t r = 0; r < t.runs.size(); r++) {
		const TrendRun &run = t.runs[r];
		b += run.verdict ? "<tr><td class=\"n\">" : "<tr class=\"fail\"><td class=\"n\">";
		put_count(b, r + 1);
		b += "</td><th scope=\"row\">";
		b += run_html(t, r);
		b += "</th><td>";
		b += run.verdict ? "passed" : "failed";
		b += "</td><td class=\"n\">";
		put_count(b, run.logs);
		b += "</td><td class=\"n\">";
		put_count(b, run.cases);
		b += "</td></tr>\n";
	}
	b += "</tbody>\n</table>\n</section>\n";
}

// --- a changed case's chart ---

// Whether the chart is of the case's margin: where a run gave it one.
bool has_margins(const Trend &t, size_t c)
{
	for (size_t r = 0; r < t.runs.size(); r++)
		if (t.point(c, r).flags & POINT_MARGIN)
			return true;
	return false;
}

// The line where the case fails: a margin of 1; for a computed norm, the
// expected one where the newest run's rule is one-sided or its tolerance
// zero; else none.
void set_limit(Sparkline &s, const Trend &t, size_t c, bool margins)
{
	if (margins) {
		s.has_limit = true;
		s.limit = 1;
		s.limit_label = "tolerance";
		return;
	}
	for (size_t r = t.runs.size(); r-- > 0;) {
		const TrendPoint &p = t.point(c, r);
		if (!judged(p))
			continue;
		if (p.tolerance <= 0 && p.computed != -1) {
			s.has_limit = true;
			s.limit = p.expected;
			s.limit_label = "expected";
		}
		return;
	}
}

// A run's verdict of the case as the report page has it: an expected
// failure drawn as a skip, judged but failing nothing.
SparkKind kind_of(const TrendPoint &p)
{
	if (p.flags & POINT_XFAIL)
		return SPARK_SKIP;
	return !(p.flags & POINT_PASS) ? SPARK_FAIL
	       : p.flags & POINT_NEAR  ? SPARK_NEAR
	                               : SPARK_PASS;
}

const char *verdict_word(const TrendPoint &p)
{
	const char *const WORDS[] = {"failed", "a near miss", "passed", "an expected failure"};
	return WORDS[kind_of(p)];
}

// A run's point: its figures for people in its title.
SparkPoint point_of(const Trend &t, size_t r, const TrendPoint &p, bool margins)
{
	SparkPoint q;
	q.present = judged(p) && (!margins || (p.flags & POINT_MARGIN));
	q.value = margins ? p.margin : p.computed;
	q.kind = kind_of(p);
	if (!q.present)
		return q;
	q.title = "run " + std::to_string(r + 1) + " (" + run_html(t, r) + "): computed ";
	put_figure(q.title, p.computed);
	q.title += ", margin ";
	q.title += p.flags & POINT_MARGIN ? figure_for_people(p.margin, Reading::RATIO) : "none";
	q.title += ", ";
	q.title += verdict_word(p);
	if (p.flags & POINT_CPU)
		q.title += ", CPU " + figure_for_people(p.cpu, Reading::SECONDS) + " s";
	return q;
}

Sparkline case_line(const Trend &t, size_t c, bool margins)
{
	Sparkline s;
	set_limit(s, t, c, margins);
	for (size_t r = 0; r < t.runs.size(); r++)
		s.points.push_back(point_of(t, r, t.point(c, r), margins));
	s.begin = t.cases[c].began >= 0 ? size_t(t.cases[c].began) : t.runs.size();
	return s;
}

std::string case_label(const Trend &t, const TrendCase &k)
{
	return html_text(t.logs[k.log].path) + ": " + html_text(trend_case_name(k));
}

void case_figure(std::string &b, const Trend &t, size_t c)
{
	const TrendCase &k = t.cases[c];
	const char *state = trend_state_name(k.state);
	bool margins = has_margins(t, c);
	Sparkline s = case_line(t, c, margins);
	std::string label = case_label(t, k);
	s.title =
	    label + ": " + (margins ? "margin" : "computed norm") + " across the runs, " + state;
	b += "<figure class=\"case\" data-state=\"";
	b += state;
	b += "\" data-series=\"";
	b += margins ? "margin" : "computed";
	b += "\"><figcaption><span class=\"state ";
	b += state;
	b += "\">";
	b += state;
	b += "</span> <span class=\"name\">";
	b += label;
	b += "</span>";
	if (k.began >= 0) {
		b += "; began in run ";
		put_count(b, (unsigned long long)k.began + 1);
		b += " (";
		b += run_html(t, size_t(k.began));
		b += ')';
	}
	b += "; relative change ";
	b += figure_for_people(k.change, Reading::RATIO);
	b += "</figcaption>\n";
	draw_sparkline(b, s);
	b += "</figure>\n";
}

void cases_section(std::string &b, const Trend &t, ReportOut &out)
{
	unsigned long long changed = t.cases.size() - t.counts[TREND_STEADY];
	b += "<section aria-labelledby=\"cases-h\">\n<h2 id=\"cases-h\">Changed cases</h2>\n";
	if (!changed) {
		b += "<p>No case changed: each is bit for bit the same in every run that judged "
		     "it.</p>\n</section>\n";
		return;
	}
	b += "<p>Each changed case's margin across the runs (its computed norm where it has no "
	     "margin), oldest first, on an axis from its lowest value to its highest: the "
	     "tolerance drawn where it falls in view, else named at the edge it lies beyond; "
	     "the dashed line marks the run where the change began. Worst first.</p>\n"
	     "<div class=\"charts\">\n";
	size_t drawn = 0;
	for (size_t c : trend_order(t)) {
		if (t.cases[c].state == TREND_STEADY || drawn == CASES_DRAWN)
			break;
		case_figure(b, t, c);
		drawn++;
		emit_buf(out);
	}
	b += "</div>\n";
	if (changed > drawn) {
		b += "<p class=\"more\">And ";
		put_counted(b, changed - drawn, "more changed case", "more changed cases");
		b += ", not drawn here: the JSON trend has every case.</p>\n";
	}
	b += "</section>\n";
}

// --- the strip of runs by logs ---

StripCell cell_of(signed char v)
{
	switch (v) {
	case LOG_PASSED:
		return CELL_PASS;
	case LOG_FAILED:
		return CELL_FAIL;
	case LOG_UNREADABLE:
		return CELL_UNREADABLE;
	default:
		return CELL_ABSENT;
	}
}

// Whether a log's row says something: it failed, could not be read, or
// came or went in some run.
bool eventful(const TrendLog &l)
{
	for (signed char v : l.verdicts)
		if (v != LOG_PASSED)
			return true;
	return false;
}

// The rows drawn, in the logs' order: every log where they fit, else the
// eventful ones first.
std::vector<size_t> strip_logs(const Trend &t)
{
	std::vector<size_t> rows;
	for (int pass = 0; pass < 2 && rows.size() < STRIP_LOGS; pass++)
		for (size_t l = 0; l < t.logs.size() && rows.size() < STRIP_LOGS; l++)
			if (t.logs.size() <= STRIP_LOGS ? pass == 0
			                                : eventful(t.logs[l]) == (pass == 0))
				rows.push_back(l);
	std::sort(rows.begin(), rows.end());
	return rows;
}

void strip_legend(std::string &b)
{
	b += "<figcaption>";
	for (int v = 0; v < 4; v++) {
		b += "<span class=\"key ";
		b += STRIP_CELL_CLASS[v];
		b += "\"></span>";
		b += STRIP_CELL_WORD[v];
	}
	b += "</figcaption>\n";
}

// The strip itself: its rows' logs drawn.
void draw_strip(std::string &b, const Trend &t, const std::vector<size_t> &rows, ReportOut &out)
{
	StripFrame f;
	f.runs = t.runs.size();
	f.cell_w = std::min(18.0, std::max(700.0 / double(f.runs), 2.0));
	std::vector<std::string> labels;
	for (size_t r = 0; r < f.runs; r++)
		labels.push_back("run " + std::to_string(r + 1) + " (" + run_html(t, r) + ")");
	std::string desc = "A row a log, a cell a run, oldest first, coloured by the log's "
	                   "verdict in that run: ";
	put_counted(desc, rows.size(), "log", "logs");
	desc += " of ";
	put_count(desc, t.logs.size());
	desc += ", over ";
	put_counted(desc, f.runs, "run", "runs");
	desc += '.';
	strip_open(b, f, rows.size(), "Each log's verdict in each run", desc);
	std::vector<StripCell> cells;
	for (size_t i = 0; i < rows.size(); i++) {
		const TrendLog &l = t.logs[rows[i]];
		cells.clear();
		for (signed char v : l.verdicts)
			cells.push_back(cell_of(v));
		strip_row(b, f, i, html_text(l.path), cells, labels);
		emit_buf(out);
	}
	strip_close(b);
}

void strip_section(std::string &b, const Trend &t, ReportOut &out)
{
	b += "<section aria-labelledby=\"strip-h\">\n<h2 id=\"strip-h\">Runs by logs</h2>\n";
	std::vector<size_t> rows = strip_logs(t);
	if (rows.empty()) {
		b += "<p>No log in the runs.</p>\n</section>\n";
		return;
	}
	b += "<figure>\n";
	draw_strip(b, t, rows, out);
	strip_legend(b);
	b += "</figure>\n";
	if (rows.size() < t.logs.size()) {
		// Where a quiet log is drawn, every eventful one is.
		size_t quiet = 0;
		for (size_t l : rows)
			quiet += !eventful(t.logs[l]);
		b += "<p class=\"more\">And ";
		put_counted(b, t.logs.size() - rows.size(), "more log", "more logs");
		b += quiet ? " that passed in every run" : "";
		b += ", not drawn here: the JSON trend has every log.</p>\n";
	}
	b += "</section>\n";
}

} // namespace

void trend_html(const Trend &t, ReportOut &out)
{
	std::string &b = out.buf;
	html_page_head(b, "normcheck trend: " + counted(t.runs.size(), "run", "runs"), TREND_STYLE);
	b += "<header>\n<h1>normcheck trend</h1>\n<p class=\"path\">";
	put_counted(b, t.runs.size(), "run", "runs");
	b += ", from ";
	b += run_html(t, 0);
	b += " to ";
	b += run_html(t, t.runs.size() - 1);
	b += "</p>\n";
	html_verdict_line(b, trend_passed(t), headline(t));
	b += "</header>\n<main>\n";
	counts_section(b, t);
	runs_section(b, t);
	cases_section(b, t, out);
	strip_section(b, t, out);
	html_page_tail(b);
}
