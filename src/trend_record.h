#ifndef NORMCHECK_TREND_RECORD_H
#define NORMCHECK_TREND_RECORD_H

// What a trend report is told: the runs, the logs, each case's series
// across the runs, its state from the runs as a whole and the run where it
// began to differ. The data that every trend format, the page included,
// writes from.

#include "verdict_options.h"

#include <cstdint>
#include <string>
#include <vector>

// A case's state over the runs, in the order that decides (the first that
// holds is its state):
//   vanished       not in the newest run, in an earlier one;
//   appeared       not in the first run, in the newest;
//   flaky          its verdict changes more than once over the runs that
//                  judged it;
//   newly_failing  passed in the first run, fails in the newest;
//   fixed          failed in the first run, passes in the newest;
//   drifting       its computed norm's relative change from the first run to
//                  the newest is beyond --drift (or NaN), and more than half
//                  of its moves from run to run go that way;
//   moved          some run's computed norm, expected norm or tolerance is
//                  not the first run's bit for bit;
//   steady         bit for bit the same in every run that judged it.
// The names are the JSON trend's, in trend_state_name().
enum TrendState {
	TREND_STEADY,
	TREND_MOVED,
	TREND_DRIFTING,
	TREND_FLAKY,
	TREND_NEWLY_FAILING,
	TREND_FIXED,
	TREND_APPEARED,
	TREND_VANISHED,
	TREND_STATES
};

const char *trend_state_name(TrendState s);

// The order of the lists of cases, worst first: newly failing, flaky,
// vanished, drifting, appeared, fixed, moved, and steady last.
int trend_rank(TrendState s);

// A run: one report read.
struct TrendRun {
	std::string file;  // as given
	std::string label; // its summary's label, or empty
	int verdict = 0;   // the run's own: 1 passed, 0 failed
	unsigned long long logs = 0, cases = 0;
};

// A run's name as the reports show it: its label, else its file's name.
const std::string &trend_run_name(const TrendRun &r);

// A case in one run: 48 bytes a case and run.
enum : unsigned char {
	POINT_JUDGED = 1, // the run judged the case (else nothing else is set)
	POINT_PASS = 2,
	POINT_MARGIN = 4, // margin holds one
	POINT_CPU = 8,    // cpu holds one
	POINT_NEAR = 16,  // a pass that its report calls a near miss
	POINT_XFAIL = 32  // a failure that its policy expects
};
struct TrendPoint {
	double computed = 0, expected = 0, tolerance = 0, margin = 0, cpu = 0;
	unsigned char flags = 0;
};

// A log's verdict in one run.
enum : signed char { LOG_ABSENT = -1, LOG_FAILED = 0, LOG_PASSED = 1, LOG_UNREADABLE = 2 };

// A log of the runs: its key (the identity it is matched by), its path as
// the newest run that has it gives it, and its verdict in each run.
struct TrendLog {
	std::string key, path;
	std::vector<signed char> verdicts; // one a run
};

// A case of the runs, matched by its log's key, and within the log each
// run's cases aligned with the runs' before as the baseline's are.
struct TrendCase {
	uint32_t log = 0;              // in Trend::logs
	std::string name;              // as the reports give it: empty for "case N"
	unsigned long long number = 0; // its number in the last run that has it
	unsigned long long line = 0;   // its closing line there
	TrendState state = TREND_STEADY;
	int began = -1;    // the first run (0-based) where it differed from the first, or -1
	double change = 0; // the computed norm's relative change, first judged to last
};

struct Trend {
	std::vector<TrendRun> runs;
	std::vector<TrendLog> logs;
	std::vector<TrendCase> cases;
	std::vector<TrendPoint> points; // case c in run r at c * runs.size() + r
	unsigned long long counts[TREND_STATES] = {};
	double drift = DEFAULT_DRIFT;
	bool strict = false;

	const TrendPoint &point(size_t c, size_t r) const
	{
		return points[c * runs.size() + r];
	}
};

// A case's name as the reports show it: its own, or "case N".
std::string trend_case_name(const TrendCase &c);

// The order of a report's list of cases, worst first (trend_rank(), then
// the larger change), as indices into t.cases.
std::vector<size_t> trend_order(const Trend &t);

// The exit status: the newest run's verdict, and under strict a drifting
// or flaky case a failure.
bool trend_passed(const Trend &t);

// The cases a log's together, the logs in their order and each log's cases
// in theirs, as indices into t.cases: the order of the reports that list
// every case.
std::vector<size_t> trend_log_order(const Trend &t);

// Whether the case fails the trend: it fails in the newest run, or under
// strict it is drifting or flaky.
bool trend_case_fails(const Trend &t, size_t c);

// A case's state and where it began, before quoting: "drifting since run 2
// (b.json), relative change 3e-06"; "steady".
std::string trend_case_state(const Trend &t, size_t c);

// A case's series on one line, before quoting, figures that read back, "-"
// where a run did not judge it: "computed 1 1.000002 -; margin 0.1 0.2 -;
// verdict pass pass -; cpu 0.5 0.5 -".
std::string trend_case_series(const Trend &t, size_t c);

// The counts of the trend: "runs 3, cases 8: steady 5, moved 1, ...".
std::string trend_counts(const Trend &t);

#endif
