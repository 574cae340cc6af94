#ifndef NORMCHECK_TREND_H
#define NORMCHECK_TREND_H

// normcheck --trend: the JSON reports of N runs, oldest first, as each
// case's series across them, its state from the runs as a whole, and the
// run where it began to differ. The data that every trend format, the
// page included, writes from.

#include "report_out.h"
#include "suite_lines.h"
#include "verdict_options.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Progress;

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
//                  of its steps from run to run move it that way;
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
	POINT_NEAR = 16   // a pass that its report calls a near miss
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

// A case of the runs, matched by its log's key and its name (the n-th case
// of a name in a log with the n-th of that name in every run).
struct TrendCase {
	uint32_t log = 0;              // in Trend::logs
	std::string name;              // as the reports give it: empty for "case N"
	unsigned long long number = 0; // its number in the last run that has it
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

// Reads the reports, oldest first, into t on up to jobs threads (0: one a
// CPU), each run's cases into their series; the reads so far on progress
// (may be null). False where one cannot be read, with its index in bad and
// the reason in why.
bool read_trend(Trend &t, const std::vector<std::string> &files, unsigned jobs, Progress *progress,
                size_t &bad, std::string &why);

// Each case's state, the run where it began and its change, and the counts.
void trend_states(Trend &t);

// The order of a report's list of cases, worst first (trend_rank(), then
// the larger change), as indices into t.cases.
std::vector<size_t> trend_order(const Trend &t);

// The exit status: the newest run's verdict, and under strict a drifting
// or flaky case a failure.
bool trend_passed(const Trend &t);

// A trend format's writer: the whole trend into out, its bytes through
// out.buf and emit_buf().
using TrendWriter = void (*)(const Trend &t, ReportOut &out);

// The writer of the report format of that name, or null where the format
// has no trend report.
TrendWriter find_trend_writer(const char *format);

// normcheck --trend: reads the reports, writes the trend report of format
// (null: the lines of the cases that changed and the verdict) to output
// (null: out), and returns the exit status. A usage error, with nothing
// written, leaves its text in bad.
int run_trend(const char *format, const char *output, const std::vector<std::string> &reports,
              unsigned jobs, const VerdictOptions &opt, bool progress, std::FILE *out,
              std::FILE *err, bool err_terminal, std::string &bad);

#endif
