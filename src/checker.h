#ifndef NORMCHECK_CHECKER_H
#define NORMCHECK_CHECKER_H

#include "report.h"
#include "scan.h"

#include <cstdio>
#include <string>
#include <vector>

// How the checker judges a log: the command line's options.
struct CheckOptions {
	bool all = false;    // judge every test case, not only up to the first failure
	bool strict = false; // every way for a broken run to pass is a failure
	Format format = FORMAT_NONE;
	double warn_margin = 0.9;
};

// The sink that judges what the scan hands it: it writes the failure
// messages and the findings of --strict to err, and each case to the
// report, and says when the scan stops.
struct Checker {
	CheckOptions opt;
	std::FILE *err = nullptr;
	ReportOut *report = nullptr; // null: no report
	std::string log;             // the log's name in messages

	bool failed = false;  // a test case failed
	bool finding = false; // --strict found something
	bool holding = false; // held waits for findings later in its line
	CaseRecord held;
	Summary sum;
	std::vector<Warning> pending; // findings for the next test case
	unsigned long long pending_more = 0;
	bool open_case = false; // a norm line after the last closing line
	unsigned long long open_line = 0;
	bool seen_time = false;
	double last_cpu = 0;
};

// A Sink over the checker: every_line where a report or --strict needs it.
Sink checker_sink(Checker &c);

// Ends the check after the scan: the findings of the log as a whole, the
// last case and the summary. Returns the verdict.
int checker_finish(Checker &c, const ScanResult &res, const RunState &st, bool read_all);

// A finding that concerns no line of the log (line 0) or a given one.
void checker_finding(Checker &c, unsigned long long line, const std::string &what);

#endif
