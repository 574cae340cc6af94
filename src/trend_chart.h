#ifndef NORMCHECK_TREND_CHART_H
#define NORMCHECK_TREND_CHART_H

// The trend page's drawings as functions of plain figures: a case's
// sparkline across the runs, on an axis zoomed on its own values (a drift
// in the eighth digit fills the chart where an axis from zero would show a
// flat line), and a row of the strip of runs by logs.

#include <string>
#include <vector>

// A sparkline's vertical axis, from the finite values of its series alone.
// lo and hi bound the view: the values' range padded a little, and reaching
// out to the limit (the tolerance) where that lies within one range of the
// values. A constant series (flat) sits at mid height. Values all above 0
// over three decades or more (a margin that jumped from 0.02 to 4e4) are on
// a log scale, where the runs before the jump are not squashed onto the
// foot.
struct Axis {
	double lo = 0, hi = 1;
	double min = 0, max = 0; // of the finite values
	bool any = false;        // a finite value at all
	bool flat = false;       // every finite value the same
	bool log = false;        // a log scale
};

Axis zoomed_axis(const std::vector<double> &values, bool has_limit = false, double limit = 0);

// Where v falls on the axis: 0 at lo, 1 at hi; outside [0, 1] outside the
// view; NaN for NaN.
double axis_place(const Axis &a, double v);

bool in_view(const Axis &a, double v);

// The labels of the values' ends as a person reads them: rounded to 6
// significant digits, or to as many more (17 at most) as tell the two
// apart.
struct AxisLabels {
	std::string low, high;
};
AxisLabels axis_labels(const Axis &a);

// A point's look: the verdict of its case in that run.
enum SparkKind : unsigned char { SPARK_FAIL, SPARK_NEAR, SPARK_PASS, SPARK_SKIP };

// One case across the runs: in each run (present, or not judged there) its
// value, its look and what its point says (as HTML).
struct SparkPoint {
	bool present = false;
	double value = 0;
	SparkKind kind = SPARK_PASS;
	std::string title;
};

struct Sparkline {
	std::vector<SparkPoint> points; // a run each, oldest first
	bool has_limit = false;
	double limit = 0;        // where the case fails, in the series' terms
	std::string limit_label; // its name on the chart, as HTML
	size_t begin = 0;        // the run where its change began; points.size(): none
	std::string title;       // what the chart shows, as HTML
};

// The sparkline as an inline SVG: the points coloured by verdict and
// joined where runs next to each other both hold a finite value; a value
// that is not finite marked at the frame's edge (NaN and infinity above,
// minus infinity below); the tolerance as a line where it falls in view,
// else named at the edge it lies beyond; the run where the change began
// as a dashed line.
void draw_sparkline(std::string &b, const Sparkline &s);

// A cell of the strip of runs: a log's verdict in one run.
enum StripCell : unsigned char { CELL_PASS, CELL_FAIL, CELL_ABSENT, CELL_UNREADABLE };
extern const char *const STRIP_CELL_CLASS[]; // "pass", "fail", "absent", "unreadable"
extern const char *const STRIP_CELL_WORD[];  // "passed", "failed", "not in the run", ...

// The strip's geometry: a row a log, a cell a run, the logs' names left.
struct StripFrame {
	double label_w = 260, cell_w = 18, row_h = 18;
	size_t runs = 0;
};

// The strip's SVG: opened with its title and description, closed.
void strip_open(std::string &b, const StripFrame &f, size_t rows, const std::string &title,
                const std::string &desc);
void strip_close(std::string &b);

// A log's row at index row: its name (HTML) and its verdict in each run,
// each cell titled with its run's name (HTML) and the verdict.
void strip_row(std::string &b, const StripFrame &f, size_t row, const std::string &name,
               const std::vector<StripCell> &cells, const std::vector<std::string> &run_labels);

#endif
