#ifndef NORMCHECK_VERDICT_SINK_H
#define NORMCHECK_VERDICT_SINK_H

#include "baseline.h"
#include "case_align.h"
#include "case_record.h"
#include "policy.h"
#include "report_writer.h"
#include "scan.h"
#include "verdict_options.h"

#include <cstdio>
#include <string>
#include <vector>

// The sink of a run on one log: it takes the scan's events, each closing
// line already judged, writes the failure messages and the findings of
// --strict to err and each case to the report, says when the scan stops,
// and at the end gives the verdict.
struct VerdictSink {
	VerdictOptions opt;
	std::FILE *err = nullptr;
	bool err_terminal = false;      // err is a terminal: the log's controls shown
	bool err_colour = false;        // the failures and findings on err in colour
	int err_error = 0;              // the first message that err did not take
	ReportWriter *report = nullptr; // null: no report
	std::string log;                // the log's name in messages
	Baseline *baseline = nullptr;   // --baseline's report, or null
	BaseLog *base_log = nullptr;    // this log's cases in it, or null
	bool whole_run = false;         // the run is this log's alone (not a suite's)
	LogAlign align;                 // this log's cases aligned with base_log's
	int temp_error = 0; // the fault of the temporary file that cases waited in, or 0

	bool failed = false; // a test case failed, not as expected
	// The case in hand is known to fail (the policy's xfail): its failure
	// fails nothing, and the scan goes on past it.
	bool case_xfail = false;
	unsigned long long expected_failures = 0;
	bool waiting_expected = false; // the message that waits is of one
	LogPolicy policy;              // the log's rules, where the run has a policy
	bool finding = false;          // --strict found something
	bool holding = false;          // held waits for findings later in its line
	CaseRecord held;
	std::string waiting; // a failure message that waits for the end of its line
	Summary sum;
	std::vector<Warning> pending; // findings for the next test case
	unsigned long long pending_more = 0;
	bool open_case = false; // a norm line after the last closing line
	unsigned long long open_line = 0;
	RecordState record; // what the next case's record needs of those before
};

// Keeps error, that of a message written to c.err, where it is the first.
inline void note_err_error(VerdictSink &c, int error)
{
	if (error && !c.err_error)
		c.err_error = error;
}

// The scan's Sink over it: every_line where a report, --strict or a
// baseline needs it.
Sink verdict_sink(VerdictSink &c);

// Ends the run after the scan: the findings of the log as a whole, the
// last case and the summary. trouble is the error number of a log that
// could not be opened or read to its end, else 0. Returns the verdict.
int verdict_finish(VerdictSink &c, const ScanResult &res, const RunState &st, int trouble);

// A finding that concerns no line of the log (line 0) or a given one.
void verdict_finding(VerdictSink &c, unsigned long long line, const std::string &what);

#endif
