// The trend's names, its order of cases worst first, and its verdict.

#include "trend_record.h"

#include "report_out.h"

#include <algorithm>
#include <cmath>

namespace
{

// Indexed by TrendState, so the names stand in the enum's order. A state added without a name here
// would leave a null pointer at the end.
const char *const STATE_NAMES[TREND_STATES] = {"steady",        "moved", "drifting", "flaky",
                                               "newly_failing", "fixed", "appeared", "vanished"};

// Worst first: what fails now, what fails by turns, what went, what walks.
const int STATE_RANKS[TREND_STATES] = {
    /* steady */ 7, /* moved */ 6,         /* drifting */ 3,
    /* flaky */ 1,  /* newly_failing */ 0,
    /* fixed */ 5,  /* appeared */ 4,      /* vanished */ 2};

} // namespace

const char *trend_state_name(TrendState s)
{
	// No range check: s must be a real state, below TREND_STATES.
	return STATE_NAMES[s];
}

int trend_rank(TrendState s)
{
	return STATE_RANKS[s];
}

const std::string &trend_run_name(const TrendRun &r)
{
	// The result refers into r, so it is good only as long as r lives.
	return r.label.empty() ? r.file : r.label;
}

std::string trend_case_name(const TrendCase &c)
{
	return c.name.empty() ? "case " + std::to_string(c.number) : c.name;
}

std::vector<size_t> trend_order(const Trend &t)
{
	std::vector<size_t> order(t.cases.size());
	for (size_t c = 0; c < order.size(); c++)
		order[c] = c;
	// A change counts by its size, so -0.2 goes before 0.1. NaN becomes the largest value because
	// comparing with it is false either way, which would break the consistent order that the sort
	// requires.
	auto size = [](double v) { return std::isnan(v) ? HUGE_VAL : std::fabs(v); };
	// Stable: cases equal in rank and size of change keep their order in t.cases.
	std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
		const TrendCase &x = t.cases[a], &y = t.cases[b];
		int rx = trend_rank(x.state), ry = trend_rank(y.state);
		if (rx != ry)
			return rx < ry;
		return size(x.change) > size(y.change);
	});
	return order;
}

bool trend_passed(const Trend &t)
{
	// The emptiness test comes first, as back() needs a run; a trend of no runs does not pass.
	if (t.runs.empty() || !t.runs.back().verdict)
		return false;
	// Reads the counts, not the cases, so trend_states() must have filled them before.
	return !t.strict || (t.counts[TREND_DRIFTING] == 0 && t.counts[TREND_FLAKY] == 0);
}

std::vector<size_t> trend_log_order(const Trend &t)
{
	std::vector<size_t> order(t.cases.size());
	for (size_t c = 0; c < order.size(); c++)
		order[c] = c;
	// Compares logs only; stability keeps each log's cases in order. Cases with logs 1, 0, 1 give
	// 1, 0, 2.
	std::stable_sort(order.begin(), order.end(),
	                 [&](size_t a, size_t b) { return t.cases[a].log < t.cases[b].log; });
	return order;
}

bool trend_case_fails(const Trend &t, size_t c)
{
	const TrendCase &k = t.cases[c];
	// Needs at least one run: with none, size() - 1 wraps round.
	const TrendPoint &newest = t.point(c, t.runs.size() - 1);
	// A vanished case was not judged in the newest run, so it does not count as failing.
	bool failing = (newest.flags & POINT_JUDGED) && !(newest.flags & POINT_PASS);
	return failing || (t.strict && (k.state == TREND_DRIFTING || k.state == TREND_FLAKY));
}

std::string trend_case_state(const Trend &t, size_t c)
{
	const TrendCase &k = t.cases[c];
	std::string b = trend_state_name(k.state);
	if (k.began >= 0) {
		b += " since run ";
		put_count(b, (unsigned long long)k.began + 1);
		b += " (" + trend_run_name(t.runs[size_t(k.began)]) + ")";
	}
	// A moved case may show a change of 0, where only its expected norm or tolerance differs.
	if (k.state != TREND_STEADY) {
		b += ", relative change ";
		put_figure(b, k.change);
	}
	return b;
}

std::string trend_case_series(const Trend &t, size_t c)
{
	std::string b;
	auto row = [&](const char *name, unsigned char has, auto figure) {
		b += b.empty() ? "" : "; ";
		b += name;
		for (size_t r = 0; r < t.runs.size(); r++) {
			const TrendPoint &p = t.point(c, r);
			b += ' ';
			// Every bit asked for must be set. A judged pass without a margin has flags 3; against
			// the margin row's 5 that leaves 1, so it shows "-".
			if ((p.flags & has) == has)
				figure(p);
			else
				b += '-';
		}
	};
	row("computed", POINT_JUDGED, [&](const TrendPoint &p) { put_figure(b, p.computed); });
	row("margin", POINT_JUDGED | POINT_MARGIN,
	    [&](const TrendPoint &p) { put_figure(b, p.margin); });
	row("verdict", POINT_JUDGED,
	    [&](const TrendPoint &p) { b += p.flags & POINT_PASS ? "pass" : "fail"; });
	row("cpu", POINT_JUDGED | POINT_CPU, [&](const TrendPoint &p) { put_figure(b, p.cpu); });
	return b;
}

std::string trend_counts(const Trend &t)
{
	std::string b = "runs ";
	put_count(b, t.runs.size());
	b += ", cases ";
	put_count(b, t.cases.size());
	for (int s = 0; s < TREND_STATES; s++) {
		b += s ? ", " : ": ";
		b += trend_state_name(TrendState(s));
		b += ' ';
		put_count(b, t.counts[s]);
	}
	return b;
}
