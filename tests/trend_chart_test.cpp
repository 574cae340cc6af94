// The trend page's sparkline: its axis zoomed on the series' own values,
// whatever the series holds, and the tolerance drawn where it falls in view.

#include "trend_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

size_t count_of(const std::string &s, const std::string &what)
{
	size_t n = 0;
	for (size_t at = s.find(what); at != s.npos; at = s.find(what, at + 1))
		n++;
	return n;
}

Sparkline line_of(const std::vector<double> &values, bool has_limit, double limit)
{
	Sparkline s;
	for (double v : values) {
		SparkPoint p;
		p.present = true;
		p.value = v;
		p.title = "run";
		s.points.push_back(p);
	}
	s.has_limit = has_limit;
	s.limit = limit;
	s.limit_label = "tolerance";
	s.begin = 1;
	s.title = "case";
	return s;
}

// Each series: whether it has a range to draw (any), is drawn flat, and
// whether its limit falls in the view.
TEST(TrendChart, ZoomedAxis)
{
	const double one_up = std::nextafter(1.0, 2.0);
	const struct {
		const char *what;
		std::vector<double> values;
		bool has_limit;
		double limit;
		bool any, flat, limit_in_view;
	} cases[] = {
	    {"a drift in the eighth digit",
	     {1.2345678, 1.2345679, 1.23456785},
	     false,
	     0,
	     true,
	     false,
	     false},
	    {"two neighbouring doubles", {1.0, one_up, 1.0}, false, 0, true, false, false},
	    {"a constant series", {0.25, 0.25, 0.25}, true, 1, true, true, false},
	    {"a constant series of zeros", {0, 0}, false, 0, true, true, false},
	    {"NaN and infinities among the values",
	     {NaN, 2e-3, INF, 3e-3, -INF},
	     true,
	     1,
	     true,
	     false,
	     false},
	    {"no finite value", {NaN, INF, -INF}, true, 1, false, false, false},
	    {"the tolerance far above", {1e-4, 2e-4, 1.5e-4}, true, 1, true, false, false},
	    {"the tolerance just above", {0.6, 0.9, 0.75}, true, 1, true, false, true},
	    {"the tolerance just below", {1.5, 2.0}, true, 1, true, false, true},
	    {"the tolerance within the values", {0.5, 1.5}, true, 1, true, false, true},
	    {"the ends of the doubles", {-1e308, 1e308, 0}, false, 0, true, false, false},
	    {"a series of one", {0.5}, true, 1, true, true, false},
	    {"a jump over decades", {0.02, 0.03, 4e4}, true, 1, true, false, true},
	    {"decades far below the tolerance", {1e-9, 1e-6, 2e-9}, true, 1, true, false, false},
	    {"decades that reach the tolerance", {1e-4, 0.5}, true, 1, true, false, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Axis a = zoomed_axis(c.values, c.has_limit, c.limit);
		EXPECT_EQ(a.any, c.any);
		EXPECT_EQ(a.flat, c.flat);
		EXPECT_TRUE(std::isfinite(a.lo) && std::isfinite(a.hi) && a.lo < a.hi);
		if (c.has_limit) {
			EXPECT_EQ(a.any && in_view(a, c.limit), c.limit_in_view);
		}
		if (!a.any)
			continue;
		// Every finite value within the view; the
		// lowest and the highest at least a third of the height apart.
		for (double v : c.values) {
			if (!std::isfinite(v))
				continue;
			double p = axis_place(a, v);
			EXPECT_TRUE(p >= 0 && p <= 1) << v << " at " << p;
		}
		AxisLabels l = axis_labels(a);
		if (a.flat) {
			EXPECT_NEAR(axis_place(a, a.min), 0.5, 1e-9);
			EXPECT_FALSE(l.high.empty());
			EXPECT_TRUE(l.low.empty());
			continue;
		}
		EXPECT_GE(axis_place(a, a.max) - axis_place(a, a.min), 1.0 / 3);
		// Over decades, the runs before a jump apart from the foot.
		EXPECT_EQ(a.log, a.min > 0 && a.max / a.min >= 1e3);
		for (double v : c.values) {
			if (a.log && v > a.min && v < a.max) {
				EXPECT_GT(axis_place(a, v) - axis_place(a, a.min), 0.01) << v;
			}
		}
		// Not an axis from zero: where no tolerance draws it out, its
		// ends are near the lowest and the highest value.
		if (!c.has_limit) {
			EXPECT_LT(axis_place(a, a.min), 0.1);
			EXPECT_GT(axis_place(a, a.max), 0.9);
		}
		EXPECT_NE(l.low, l.high);
		for (double v : c.values) {
			if (std::isnan(v)) {
				EXPECT_TRUE(std::isnan(axis_place(a, v)));
			} else if (std::isinf(v)) {
				EXPECT_TRUE(std::fabs(axis_place(a, v)) > 1);
			}
		}
	}
}

// The labels of a drift in the eighth digit tell its ends apart, with no
// more digits than that takes; those of a margin as a person reads it.
TEST(TrendChart, AxisLabels)
{
	const struct {
		std::vector<double> values;
		const char *low, *high;
	} cases[] = {
	    {{1.2345678, 1.2345679}, "1.2345678", "1.2345679"},
	    {{0.123456789, 0.5}, "0.123457", "0.5"},
	    {{1.0, std::nextafter(1.0, 2.0)}, "1", "1.0000000000000002"},
	    {{-3e-7, 4e-7}, "-3e-07", "4e-07"},
	};
	for (const auto &c : cases) {
		AxisLabels l = axis_labels(zoomed_axis(c.values));
		EXPECT_EQ(l.low, c.low);
		EXPECT_EQ(l.high, c.high);
	}
}

// What the sparkline draws of the same series: the tolerance as a line in
// view, else named at the edge it lies beyond; a point a run where the case
// was judged, the values that are not finite marked apart; the line broken
// where a run did not judge the case.
TEST(TrendChart, Sparkline)
{
	const struct {
		const char *what;
		std::vector<double> values;
		std::vector<bool> present;
		size_t tol_lines, tol_above, tol_below, points, odd, segments;
	} cases[] = {
	    {"the tolerance in view", {0.7, 0.8, 0.9}, {true, true, true}, 1, 0, 0, 3, 0, 1},
	    {"the tolerance above", {1e-3, 2e-3, 3e-3}, {true, true, true}, 0, 1, 0, 3, 0, 1},
	    {"the tolerance below", {5, 6, 7}, {true, true, true}, 0, 0, 1, 3, 0, 1},
	    {"a run without the case",
	     {0.7, 0.8, 0.9, 0.9},
	     {true, false, true, true},
	     1,
	     0,
	     0,
	     3,
	     0,
	     1},
	    {"NaN between", {1e-3, NaN, 2e-3, 3e-3}, {true, true, true, true}, 0, 1, 0, 4, 1, 1},
	    {"nothing finite", {NaN, INF}, {true, true}, 0, 1, 0, 2, 2, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Sparkline s = line_of(c.values, true, 1);
		for (size_t i = 0; i < c.present.size(); i++)
			s.points[i].present = c.present[i];
		std::string b;
		draw_sparkline(b, s);
		EXPECT_EQ(count_of(b, "<line class=\"tol\""), c.tol_lines);
		EXPECT_EQ(count_of(b, "tolerance above"), c.tol_above);
		EXPECT_EQ(count_of(b, "tolerance below"), c.tol_below);
		EXPECT_EQ(count_of(b, "<circle"), c.points);
		EXPECT_EQ(count_of(b, " odd\""), c.odd);
		EXPECT_EQ(count_of(b, "<path class=\"spark\""), c.segments ? 1u : 0u);
		EXPECT_EQ(count_of(b, " M"), c.segments ? c.segments - 1 : 0);
		EXPECT_EQ(count_of(b, "<line class=\"begin\""), 1u);
	}
}

} // namespace
