#include "trend_chart.h"

#include "number_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

const char *const STRIP_CELL_CLASS[] = {"pass", "fail", "absent", "unreadable"};
const char *const STRIP_CELL_WORD[] = {"passed", "failed", "not in the run", "unreadable"};

namespace
{

const char *const SPARK_CLASS[] = {"fail", "near", "pass", "skip"};

// Room beyond the values' range, a fraction of it a side, so that no point
// sits on the frame.
constexpr double PAD = 0.08;

// The spread of values, all above 0, beyond which the axis is logarithmic.
constexpr double LOG_RATIO = 1e3;

// The view of a constant series: its value with a thousandth of it each
// side (one either side of 0).
constexpr double FLAT_PAD = 1e-3;

double clamp_finite(double v)
{
	return std::min(std::max(v, -DBL_MAX), DBL_MAX);
}

// hi - lo, halved where the whole would overflow.
double span_of(double lo, double hi, double &scale)
{
	double s = hi - lo;
	scale = 1;
	if (!std::isfinite(s)) {
		s = hi / 2 - lo / 2;
		scale = 0.5;
	}
	return s;
}

void pad_out(Axis &a, double pad)
{
	// A range of a few units in the last place has no room to pad: its
	// ends then lie on the frame.
	a.lo = clamp_finite(a.lo - pad);
	a.hi = clamp_finite(a.hi + pad);
}

// The same reach and padding on the logs of the values.
Axis log_axis(Axis a, bool has_limit, double limit)
{
	a.log = true;
	double lo = std::log10(a.min), hi = std::log10(a.max), span = hi - lo;
	if (has_limit && limit > 0 && std::isfinite(limit)) {
		double l = std::log10(limit);
		if (l > hi && l - hi <= span)
			hi = l;
		else if (l < lo && lo - l <= span)
			lo = l;
	}
	double pad = (hi - lo) * PAD;
	a.lo = std::pow(10.0, lo - pad);
	a.hi = clamp_finite(std::pow(10.0, hi + pad));
	return a;
}

} // namespace

Axis zoomed_axis(const std::vector<double> &values, bool has_limit, double limit)
{
	Axis a;
	for (double v : values) {
		if (!std::isfinite(v))
			continue;
		a.min = a.any ? std::min(a.min, v) : v;
		a.max = a.any ? std::max(a.max, v) : v;
		a.any = true;
	}
	if (!a.any)
		return a;
	a.lo = a.min;
	a.hi = a.max;
	if (a.min == a.max) {
		a.flat = true;
		pad_out(a, a.min == 0 ? 1 : std::fabs(a.min) * FLAT_PAD);
		return a;
	}
	if (a.min > 0 && a.max / a.min >= LOG_RATIO)
		return log_axis(a, has_limit, limit);
	double scale, span = span_of(a.min, a.max, scale);
	// The tolerance close by is worth the room: the distance to it is what
	// the reader asks about.
	if (has_limit && std::isfinite(limit)) {
		if (limit > a.max && (limit - a.max) * scale <= span)
			a.hi = limit;
		else if (limit < a.min && (a.min - limit) * scale <= span)
			a.lo = limit;
		span = span_of(a.lo, a.hi, scale);
	}
	pad_out(a, span * PAD / scale);
	return a;
}

double axis_place(const Axis &a, double v)
{
	if (std::isnan(v))
		return v;
	if (std::isinf(v))
		return v > 0 ? HUGE_VAL : -HUGE_VAL;
	if (a.log) {
		if (!(v > 0))
			return -HUGE_VAL;
		double lo = std::log10(a.lo);
		return (std::log10(v) - lo) / (std::log10(a.hi) - lo);
	}
	double scale, span = span_of(a.lo, a.hi, scale);
	return (v * scale - a.lo * scale) / span;
}

bool in_view(const Axis &a, double v)
{
	return std::isfinite(v) && v >= a.lo && v <= a.hi;
}

AxisLabels axis_labels(const Axis &a)
{
	AxisLabels l;
	if (!a.any)
		return l;
	if (a.flat) {
		l.high = format_rounded(a.max, 6);
		return l;
	}
	for (int digits = 6; digits <= 17; digits++) {
		l.low = format_rounded(a.min, digits);
		l.high = format_rounded(a.max, digits);
		if (l.low != l.high)
			break;
	}
	return l;
}

// --- drawing ---

namespace
{

// A sparkline's frame in its SVG's units: the highest value's label above
// the plot, the lowest's below.
constexpr double SPARK_W = 360, SPARK_H = 92, PLOT_L = 8, PLOT_R = 352, PLOT_T = 18, PLOT_B = 70;

void put_fixed(std::string &b, double v, int digits = 1)
{
	char buf[48];
	std::snprintf(buf, sizeof buf, "%.*f", digits, v);
	b += buf;
}

void attr(std::string &b, const char *name, double v, int digits = 1)
{
	b += ' ';
	b += name;
	b += "=\"";
	put_fixed(b, v, digits);
	b += '"';
}

void line(std::string &b, const char *cls, double x1, double y1, double x2, double y2,
          const char *title = nullptr)
{
	b += "<line class=\"";
	b += cls;
	b += '"';
	attr(b, "x1", x1);
	attr(b, "y1", y1);
	attr(b, "x2", x2);
	attr(b, "y2", y2);
	if (!title) {
		b += "/>\n";
		return;
	}
	b += "><title>";
	b += title;
	b += "</title></line>\n";
}

void text_at(std::string &b, const char *cls, double x, double y, const char *anchor,
             const std::string &html)
{
	b += "<text";
	if (cls) {
		b += " class=\"";
		b += cls;
		b += '"';
	}
	attr(b, "x", x);
	attr(b, "y", y);
	b += " text-anchor=\"";
	b += anchor;
	b += "\">";
	b += html;
	b += "</text>\n";
}

double x_of(size_t i, size_t n)
{
	return n < 2 ? (PLOT_L + PLOT_R) / 2
	             : PLOT_L + (PLOT_R - PLOT_L) * double(i) / double(n - 1);
}

// A finite value's height; one beyond the view (none but the limit's)
// clamped to its edge.
double y_of(const Axis &a, double v)
{
	double p = a.flat ? 0.5 : axis_place(a, v);
	if (std::isnan(p) || p > 1)
		p = 1;
	p = std::max(p, 0.0);
	return PLOT_B - p * (PLOT_B - PLOT_T);
}

bool drawable(const SparkPoint &p)
{
	return p.present && std::isfinite(p.value);
}

void put_point(std::string &d, const Sparkline &s, const Axis &a, size_t i)
{
	put_fixed(d, x_of(i, s.points.size()));
	d += ' ';
	put_fixed(d, y_of(a, s.points[i].value));
}

// A line between each two runs next to each other that both hold a finite
// value.
void spark_path(std::string &b, const Sparkline &s, const Axis &a)
{
	std::string d;
	for (size_t i = 1; i < s.points.size(); i++) {
		if (!drawable(s.points[i - 1]) || !drawable(s.points[i]))
			continue;
		if (i < 2 || !drawable(s.points[i - 2])) {
			d += d.empty() ? "M" : " M";
			put_point(d, s, a, i - 1);
		}
		d += " L";
		put_point(d, s, a, i);
	}
	if (d.empty())
		return;
	b += "<path class=\"spark\" d=\"";
	b += d;
	b += "\"/>\n";
}

void spark_points(std::string &b, const Sparkline &s, const Axis &a)
{
	size_t n = s.points.size();
	for (size_t i = 0; i < n; i++) {
		const SparkPoint &p = s.points[i];
		if (!p.present)
			continue;
		bool odd = !std::isfinite(p.value);
		double y = !odd ? y_of(a, p.value) : p.value < 0 ? PLOT_B : PLOT_T;
		b += "<circle class=\"pt ";
		b += SPARK_CLASS[p.kind];
		b += odd ? " odd\"" : "\"";
		attr(b, "cx", x_of(i, n));
		attr(b, "cy", y);
		b += " r=\"";
		b += odd ? "3.5" : "2.5";
		b += "\"><title>";
		b += p.title;
		b += "</title></circle>\n";
	}
}

void spark_limit(std::string &b, const Sparkline &s, const Axis &a)
{
	if (!s.has_limit)
		return;
	if (a.any && !a.flat && in_view(a, s.limit)) {
		double y = y_of(a, s.limit);
		line(b, "tol", PLOT_L, y, PLOT_R, y, s.limit_label.c_str());
		return;
	}
	// Beyond the view, named at the edge it lies past.
	bool above = !a.any || s.limit > a.max;
	text_at(b, "tol-off", PLOT_R, above ? 12 : 86, "end",
	        s.limit_label + (above ? " above \xe2\x86\x91" : " below \xe2\x86\x93"));
}

} // namespace

void draw_sparkline(std::string &b, const Sparkline &s)
{
	std::vector<double> values;
	for (const SparkPoint &p : s.points)
		if (p.present)
			values.push_back(p.value);
	Axis a = zoomed_axis(values, s.has_limit, s.limit);
	b +=
	    "<svg class=\"spark\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" viewBox=\"0 0 ";
	put_fixed(b, SPARK_W, 0);
	b += ' ';
	put_fixed(b, SPARK_H, 0);
	b += "\"><title>";
	b += s.title;
	b += "</title>\n";
	line(b, "grid", PLOT_L, PLOT_T, PLOT_R, PLOT_T);
	line(b, "grid", PLOT_L, PLOT_B, PLOT_R, PLOT_B);
	AxisLabels l = axis_labels(a);
	if (!l.high.empty())
		text_at(b, "hi", PLOT_L, 12, "start", l.high);
	if (!l.low.empty())
		text_at(b, "lo", PLOT_L, 86, "start", l.low);
	if (a.log)
		text_at(b, "lo", (PLOT_L + PLOT_R) / 2, 86, "middle", "log scale");
	spark_limit(b, s, a);
	if (s.begin < s.points.size()) {
		double x = x_of(s.begin, s.points.size());
		line(b, "begin", x, PLOT_T - 4, x, PLOT_B + 4, "the change began in this run");
	}
	spark_path(b, s, a);
	spark_points(b, s, a);
	b += "</svg>\n";
}

void strip_open(std::string &b, const StripFrame &f, size_t rows, const std::string &title,
                const std::string &desc)
{
	double w = f.label_w + f.cell_w * double(f.runs) + 8, h = 22 + f.row_h * double(rows);
	b += "<svg class=\"strip\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
	     "aria-labelledby=\"strip-title strip-desc\" viewBox=\"0 0 ";
	put_fixed(b, w, 0);
	b += ' ';
	put_fixed(b, h, 0);
	// Its own size at most, however wide the page: a strip of few runs
	// is not blown up.
	b += "\" width=\"";
	put_fixed(b, w, 0);
	b += "\">\n<title id=\"strip-title\">";
	b += title;
	b += "</title>\n<desc id=\"strip-desc\">";
	b += desc;
	b += "</desc>\n";
	// The runs numbered above their columns: the first, the last, and
	// every fifth between where there is room.
	size_t step = f.cell_w >= 10 ? 5 : 10;
	for (size_t i = 0; i < f.runs; i++) {
		if (i != 0 && i + 1 != f.runs && (i + 1) % step != 0)
			continue;
		if (i + 1 != f.runs && i + 1 + step / 2 >= f.runs && i != 0)
			continue; // too close to the last one's number
		text_at(b, nullptr, f.label_w + f.cell_w * (double(i) + 0.5), 14, "middle",
		        std::to_string(i + 1));
	}
}

void strip_close(std::string &b)
{
	b += "</svg>\n";
}

void strip_row(std::string &b, const StripFrame &f, size_t row, const std::string &name,
               const std::vector<StripCell> &cells, const std::vector<std::string> &run_labels)
{
	double y = 20 + f.row_h * double(row);
	b += "<g class=\"log-row\"><title>";
	b += name;
	b += "</title>";
	text_at(b, nullptr, f.label_w - 6, y + f.row_h - 4, "end", name);
	for (size_t i = 0; i < cells.size(); i++) {
		b += "<rect class=\"cell ";
		b += STRIP_CELL_CLASS[cells[i]];
		b += '"';
		attr(b, "x", f.label_w + f.cell_w * double(i), 2);
		attr(b, "y", y + 1);
		attr(b, "width", std::max(f.cell_w - 1, 0.5), 2);
		attr(b, "height", f.row_h - 2);
		// The run alone: the row's title names the log.
		b += "><title>";
		b += i < run_labels.size() ? run_labels[i] : std::string();
		b += ": ";
		b += STRIP_CELL_WORD[cells[i]];
		b += "</title></rect>";
	}
	b += "</g>\n";
}
