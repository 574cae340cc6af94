// The text trend, for people: the runs, the count of each state, then each
// case that is not steady, worst first, with its series a row a figure
// ("-" where a run did not judge it), then the verdict.

#include "escape.h"
#include "trend.h"

namespace
{

void put_runs(std::string &b, const Trend &t)
{
	b += "normcheck: trend of ";
	b += counted(t.runs.size(), "run", "runs");
	b += "\n run  verdict      logs     cases  name\n";
	for (size_t r = 0; r < t.runs.size(); r++) {
		const TrendRun &run = t.runs[r];
		std::string n = std::to_string(r + 1), logs = std::to_string(run.logs),
		            cases = std::to_string(run.cases);
		// Right-aligned in four columns: run 12 gets two spaces, and from 1000 on there is no
		// padding.
		b.append(n.size() < 4 ? 4 - n.size() : 0, ' ');
		b += n;
		b += run.verdict ? "  pass   " : "  fail   ";
		// A count of ten digits or more still gets one space, so that it never runs into the
		// column before.
		b.append(logs.size() < 10 ? 10 - logs.size() : 1, ' ');
		b += logs;
		b.append(cases.size() < 10 ? 10 - cases.size() : 1, ' ');
		b += cases;
		b += "  ";
		terminal_text(b, trend_run_name(run));
		b += '\n';
	}
}

void put_counts(std::string &b, const Trend &t)
{
	b += '\n';
	b += counted(t.cases.size(), "case", "cases");
	b += ':';
	for (int s = 0; s < TREND_STATES; s++) {
		b += s ? ", " : " ";
		put_count(b, t.counts[s]);
		b += ' ';
		b += trend_state_name(TrendState(s));
	}
	b += '\n';
}

// A row of the series: its heading, then a figure a run.
template <typename Figure>
void put_row(std::string &b, const Trend &t, size_t c, const char *heading, Figure figure)
{
	b += "  ";
	b += heading;
	for (size_t r = 0; r < t.runs.size(); r++) {
		b += ' ';
		const TrendPoint &p = t.point(c, r);
		// Tested before figure is called, so the callers' lambdas check only for their own figure.
		if (p.flags & POINT_JUDGED)
			figure(p);
		else
			b += '-';
	}
	b += '\n';
}

void put_case(std::string &b, const Trend &t, size_t c)
{
	const TrendCase &k = t.cases[c];
	b += '\n';
	b += trend_state_name(k.state);
	b += "  ";
	terminal_text(b, t.logs[k.log].path);
	b += ": ";
	terminal_text(b, trend_case_name(k));
	// began counts from 0 and is -1 where no run differed; the text counts runs from 1, so a began
	// of 1 reads "run 2".
	if (k.began >= 0) {
		b += ", began in run ";
		put_count(b, (unsigned long long)k.began + 1);
		b += " (";
		terminal_text(b, trend_run_name(t.runs[size_t(k.began)]));
		b += ')';
	}
	b += ", relative change ";
	b += figure_for_people(k.change, Reading::RATIO);
	b += '\n';
	// The headings are padded to nine characters, so that the first figure of each row starts in
	// the same column.
	put_row(b, t, c, "computed ", [&](const TrendPoint &p) { put_figure(b, p.computed); });
	put_row(b, t, c, "margin   ", [&](const TrendPoint &p) {
		// A judged run may still have no margin; it gets the same "-" as a run that did not judge
		// the case.
		b += p.flags & POINT_MARGIN ? figure_for_people(p.margin, Reading::RATIO) : "-";
	});
	put_row(b, t, c, "verdict  ",
	        [&](const TrendPoint &p) { b += p.flags & POINT_PASS ? "pass" : "fail"; });
	put_row(b, t, c, "cpu      ", [&](const TrendPoint &p) {
		b += p.flags & POINT_CPU ? figure_for_people(p.cpu, Reading::SECONDS) : "-";
	});
}

} // namespace

void trend_text(const Trend &t, ReportOut &out)
{
	// An alias of the report's own buffer: what is appended to b is what emit_buf(out) finds
	// there.
	std::string &b = out.buf;
	put_runs(b, t);
	put_counts(b, t);
	for (size_t c : trend_order(t)) {
		// Steady has the last rank in trend_order(), so the first steady case means that only
		// steady ones follow, and the loop can end.
		if (t.cases[c].state == TREND_STEADY)
			break;
		put_case(b, t, c);
		emit_buf(out);
	}
	// Added after the last emit_buf(), so this line is left in out.buf when the function returns.
	// With no case to list, the runs and counts are still there with it.
	b += "\nverdict ";
	// Under strict this can be 0 though the newest run's row says pass, when a case is drifting or
	// flaky.
	b += trend_passed(t) ? '1' : '0';
	b += '\n';
}
