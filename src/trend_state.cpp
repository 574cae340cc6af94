// Each case's state from its series: the runs that judged it, its verdicts
// and its computed norms, against the first run and the newest.

#include "trend.h"

#include "baseline.h"

#include <algorithm>
#include <cmath>

namespace
{

bool judged(const TrendPoint &p)
{
	return p.flags & POINT_JUDGED;
}

bool passed(const TrendPoint &p)
{
	return p.flags & POINT_PASS;
}

// The same case bit for bit: its figures and its verdict.
bool same_point(const TrendPoint &a, const TrendPoint &b)
{
	return judged(a) == judged(b) &&
	       (!judged(a) ||
	        (same_figure(a.computed, b.computed) && same_figure(a.expected, b.expected) &&
	         same_figure(a.tolerance, b.tolerance) && passed(a) == passed(b)));
}

// The direction of a move: -1, 0 or 1; 0 also where a NaN has none.
int direction(double from, double to)
{
	return to > from ? 1 : to < from ? -1 : 0;
}

// The facts of a series that its state follows from.
struct SeriesFacts {
	int first = -1, last = -1; // the first and last run that judged it
	unsigned flips = 0;        // verdict changes from judged run to judged run
	unsigned steps = 0;        // from judged run to judged run
	unsigned moves = 0;        // of those, the ones where its computed norm moved
	unsigned along = 0;        // of those, the ones that move the way of the whole change
	bool moved = false;        // a figure not the first judged run's
};

SeriesFacts facts_of(const Trend &t, size_t c)
{
	SeriesFacts f;
	size_t runs = t.runs.size();
	for (size_t r = 0; r < runs; r++) {
		const TrendPoint &p = t.point(c, r);
		if (!judged(p))
			continue;
		if (f.first < 0)
			f.first = int(r);
		else {
			const TrendPoint &before = t.point(c, size_t(f.last));
			f.flips += passed(before) != passed(p);
			f.moved = f.moved || !same_point(t.point(c, size_t(f.first)), p);
			f.steps++;
			f.moves += !same_figure(before.computed, p.computed);
		}
		f.last = int(r);
	}
	if (f.steps) {
		const TrendPoint &a = t.point(c, size_t(f.first)), &b = t.point(c, size_t(f.last));
		int way = direction(a.computed, b.computed);
		int before = f.first;
		for (int r = f.first + 1; r <= f.last; r++) {
			const TrendPoint &p = t.point(c, size_t(r));
			if (!judged(p))
				continue;
			f.along += way != 0 && direction(t.point(c, size_t(before)).computed,
			                                 p.computed) == way;
			before = r;
		}
	}
	return f;
}

TrendState state_of(const Trend &t, size_t c, const SeriesFacts &f, double change)
{
	size_t newest = t.runs.size() - 1;
	const TrendPoint &a = t.point(c, 0), &z = t.point(c, newest);
	if (!judged(z))
		return TREND_VANISHED;
	if (!judged(a))
		return TREND_APPEARED;
	if (f.flips > 1)
		return TREND_FLAKY;
	if (passed(a) && !passed(z))
		return TREND_NEWLY_FAILING;
	if (!passed(a) && passed(z))
		return TREND_FIXED;
	// A NaN on one side only is a drift, as against a baseline.
	if (!(change <= t.drift) && (std::isnan(change) || 2 * f.along > f.moves))
		return TREND_DRIFTING;
	return f.moved ? TREND_MOVED : TREND_STEADY;
}

// The run where it began: where a case that appeared or vanished was first
// judged, or first not, as against the first run; else the first run that
// judged it otherwise than the first run that did.
int began(const Trend &t, size_t c, const SeriesFacts &f, TrendState state)
{
	bool presence = state == TREND_APPEARED || state == TREND_VANISHED;
	size_t from = presence ? 0 : size_t(f.first);
	const TrendPoint &a = t.point(c, from);
	for (size_t r = from + 1; r < t.runs.size(); r++) {
		const TrendPoint &p = t.point(c, r);
		if ((presence || judged(p)) && !same_point(a, p))
			return int(r);
	}
	return -1;
}

} // namespace

void trend_states(Trend &t)
{
	std::fill(std::begin(t.counts), std::end(t.counts), 0);
	for (size_t c = 0; c < t.cases.size(); c++) {
		TrendCase &k = t.cases[c];
		SeriesFacts f = facts_of(t, c);
		k.change = f.steps ? relative_change(t.point(c, size_t(f.first)).computed,
		                                     t.point(c, size_t(f.last)).computed)
		                   : 0;
		k.state = state_of(t, c, f, k.change);
		k.began = began(t, c, f, k.state);
		t.counts[k.state]++;
	}
}
