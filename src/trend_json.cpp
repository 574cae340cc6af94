// The JSON trend: {"runs": [...], "logs": [...], "cases": [...], "summary":
// {...}}, a run, a log or a case a line; each case's series a list of one
// figure (or null, where the run did not judge it) a run. Figures round-trip.

#include "escape.h"
#include "trend.h"

namespace
{

// Appends exactly one JSON value either way, so a series keeps its place for a run that gave no
// figure.
void null_or(std::string &b, bool has, double v)
{
	if (has)
		put_json_figure(b, v);
	else
		b += "null";
}

// Opens the document's outer brace, which put_summary closes, and ends on a comma: another member
// has to follow.
void put_runs(std::string &b, const Trend &t)
{
	b += "{\"runs\": [";
	for (size_t r = 0; r < t.runs.size(); r++) {
		const TrendRun &run = t.runs[r];
		b += r ? ",\n  " : "\n  ";
		b += "{\"run\": ";
		// Runs are numbered from 1, as a case's "began" is, so the two can be matched.
		put_count(b, r + 1);
		b += ", \"file\": ";
		json_string(b, run.file);
		b += ", \"label\": ";
		if (run.label.empty())
			b += "null";
		else
			json_string(b, run.label);
		b += ", \"name\": ";
		json_string(b, trend_run_name(run));
		b += ", \"verdict\": ";
		put_count(b, (unsigned long long)run.verdict);
		b += ", \"logs\": ";
		put_count(b, run.logs);
		b += ", \"cases\": ";
		put_count(b, run.cases);
		b += "}";
	}
	b += "\n ],\n";
}

// The words come back with their JSON quotes on, to be appended as they are; a log absent from the
// run falls to the default, a bare null.
const char *log_verdict(signed char v)
{
	switch (v) {
	case LOG_PASSED:
		return "\"pass\"";
	case LOG_FAILED:
		return "\"fail\"";
	case LOG_UNREADABLE:
		return "\"unreadable\"";
	default:
		return "null";
	}
}

void put_logs(std::string &b, const Trend &t)
{
	b += " \"logs\": [";
	for (size_t l = 0; l < t.logs.size(); l++) {
		const TrendLog &log = t.logs[l];
		b += l ? ",\n  " : "\n  ";
		b += "{\"log\": ";
		json_string(b, log.path);
		b += ", \"key\": ";
		json_string(b, log.key);
		b += ", \"verdicts\": [";
		// join_run gives each log a verdict for every run, LOG_ABSENT until one is read, so a
		// place in this list is a run's index.
		for (size_t r = 0; r < log.verdicts.size(); r++) {
			b += r ? ", " : "";
			b += log_verdict(log.verdicts[r]);
		}
		b += "]}";
	}
	b += "\n ],\n";
}

// One list of the series: a figure a run, null where there is none.
template <typename Figure>
void put_series(std::string &b, const Trend &t, size_t c, const char *name, Figure figure)
{
	// The name goes in unescaped, so it must need no escaping. The commas are written here, so
	// figure must append one value, and to this same b.
	b += ", \"";
	b += name;
	b += "\": [";
	for (size_t r = 0; r < t.runs.size(); r++) {
		b += r ? ", " : "";
		figure(t.point(c, r));
	}
	b += ']';
}

void put_case(std::string &b, const Trend &t, size_t c)
{
	const TrendCase &k = t.cases[c];
	b += "{\"log\": ";
	json_string(b, t.logs[k.log].path);
	b += ", \"name\": ";
	json_string(b, trend_case_name(k));
	b += ", \"state\": \"";
	b += trend_state_name(k.state);
	b += "\", \"began\": ";
	// began is an index from 0, negative where there is none: 2 is written as 3, the third run.
	if (k.began < 0)
		b += "null";
	else
		put_count(b, (unsigned long long)k.began + 1);
	b += ", \"change\": ";
	put_json_figure(b, k.change);
	auto judged = [](const TrendPoint &p) { return (p.flags & POINT_JUDGED) != 0; };
	put_series(b, t, c, "computed",
	           [&](const TrendPoint &p) { null_or(b, judged(p), p.computed); });
	put_series(b, t, c, "expected",
	           [&](const TrendPoint &p) { null_or(b, judged(p), p.expected); });
	put_series(b, t, c, "tolerance",
	           [&](const TrendPoint &p) { null_or(b, judged(p), p.tolerance); });
	// Margin and cpu go by flags of their own: a judged case without a margin has its computed
	// norm here but a null margin.
	put_series(b, t, c, "margin",
	           [&](const TrendPoint &p) { null_or(b, p.flags & POINT_MARGIN, p.margin); });
	put_series(b, t, c, "verdict", [&](const TrendPoint &p) {
		// Judged is asked first, or a run without the case would read as a failure. Near misses
		// and expected failures get no word of their own.
		b += !judged(p) ? "null" : p.flags & POINT_PASS ? "\"pass\"" : "\"fail\"";
	});
	put_series(b, t, c, "cpu",
	           [&](const TrendPoint &p) { null_or(b, p.flags & POINT_CPU, p.cpu); });
	b += '}';
}

void put_summary(std::string &b, const Trend &t)
{
	b += " \"summary\": {\"runs\": ";
	put_count(b, t.runs.size());
	b += ", \"logs\": ";
	put_count(b, t.logs.size());
	b += ", \"cases\": ";
	put_count(b, t.cases.size());
	b += ", \"states\": {";
	// States that count no case are written too, as 0, so the keys are the same in every trend.
	for (int s = 0; s < TREND_STATES; s++) {
		b += s ? ", \"" : "\"";
		b += trend_state_name(TrendState(s));
		b += "\": ";
		put_count(b, t.counts[s]);
	}
	b += "}, \"drift\": ";
	put_json_figure(b, t.drift);
	b += ", \"strict\": ";
	b += t.strict ? "true" : "false";
	b += ", \"verdict\": ";
	b += trend_passed(t) ? '1' : '0';
	b += "}}\n";
}

} // namespace

void trend_json(const Trend &t, ReportOut &out)
{
	std::string &b = out.buf;
	put_runs(b, t);
	put_logs(b, t);
	b += " \"cases\": [";
	// The cases come in trend_log_order, so c may not be 0 for the first one written and cannot
	// decide the comma.
	bool first = true;
	for (size_t c : trend_log_order(t)) {
		b += first ? "\n  " : ",\n  ";
		first = false;
		put_case(b, t, c);
		// Called between cases, when b ends on a whole one. The summary is added after the last
		// call and is left in out.buf for the caller.
		emit_buf(out);
	}
	b += "\n ],\n";
	put_summary(b, t);
}
