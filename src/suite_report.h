#ifndef NORMCHECK_SUITE_REPORT_H
#define NORMCHECK_SUITE_REPORT_H

// The report of a suite: each log's report, written by its format's writer
// as a call on that log alone writes it, wrapped into one document with
// the suite's counts.

#include "report_formats.h"
#include "report_out.h"
#include "verdict_sink.h"

#include <cstdio>
#include <string>

// What the suite keeps of a log once it is judged: a little, whatever its
// cases.
struct LogRow {
	int verdict = 0;
	bool unreadable = false;
	double cpu = 0;                  // the CPU time of its last time line
	Summary sum;                     // the counts, without the findings' texts
	unsigned long long findings = 0; // every finding, of its cases too
};

// The bytes held for a log: the next left bytes of f.
struct HeldBytes {
	std::FILE *f = nullptr;
	unsigned long long left = 0;
};

// At most cap of them into buf; 0 at their end, or where f fails.
size_t read_held(HeldBytes &h, char *buf, size_t cap);

// The writer of a log's report within the suite's, writing to out: the
// format's own (the text format's suite table has a writer of its own, for
// the failing cases under their row), which counts the findings into
// *findings as they pass.
ReportWriter suite_log_writer(const ReportFormat &format, ReportOut &out,
                              unsigned long long *findings);

struct SuiteReport {
	const ReportFormat *format = nullptr;
	ReportOut out;              // where the suite's report goes
	VerdictOptions opt;         // as each log was judged
	std::FILE *spool = nullptr; // JUnit: the logs, until the counts are known,
	std::string held;           // or here where no temporary file can be made

	// The totals, in operand order.
	unsigned long long logs = 0, logs_passed = 0, logs_unreadable = 0;
	unsigned long long tests = 0, test_failures = 0, test_errors = 0; // JUnit's, the logs' too
	Summary sum; // of every case of every log
	unsigned long long findings = 0;
	std::string worst_log;
	double cpu = 0;
	int verdict = 1;
};

void suite_report_begin(SuiteReport &r);
// A log, its row and its report's bytes (the output of suite_log_writer).
void suite_report_log(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report);
// The totals, and the end of the document. With no log, the suite fails.
void suite_report_end(SuiteReport &r);

#endif
