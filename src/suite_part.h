#ifndef NORMCHECK_SUITE_PART_H
#define NORMCHECK_SUITE_PART_H

// The suite's part of a report format: the steps that wrap each log's
// report, as the format's writer wrote it, into one document with the
// suite's totals; and what they share, whatever the format (defined in
// suite_report.cpp): the totals, the held bytes of a log's report and
// their copy. Below both the suite's report and the writers.

#include "report_out.h"
#include "report_writer.h"
#include "shard.h"
#include "verdict_options.h"

#include <cstdio>
#include <string>
#include <vector>

struct ReportFormat;

// What the suite keeps of a log once it is judged: a little, whatever its
// cases.
struct LogRow {
	int verdict = 0;
	bool unreadable = false;
	double cpu = 0;                  // the CPU time of its last time line
	Summary sum;                     // the counts, without the findings' texts
	unsigned long long findings = 0; // every finding, of its cases too
	std::vector<ExactValue> exact;   // what its JSON report cannot carry exactly
	std::string key;                 // its key (log_key.h)
};

// The bytes held for a log: the next left bytes of f.
struct HeldBytes {
	std::FILE *f = nullptr;
	unsigned long long left = 0;
	int error = 0; // where reading them failed
};

// At most cap of them into buf; 0 at their end, or where f fails (with
// h.error set).
size_t read_held(HeldBytes &h, char *buf, size_t cap);

struct SuiteReport {
	const ReportFormat *format = nullptr;
	ReportOut out;              // where the suite's report goes
	VerdictOptions opt;         // as each log was judged
	std::FILE *spool = nullptr; // the logs a format holds until the totals are known,
	std::string held;           // or here where no temporary file can be made
	// What a format's part keeps of its own, from its begin to its end.
	WriterState part{nullptr, nullptr};

	// The totals, in operand order.
	unsigned long long logs = 0, logs_passed = 0, logs_unreadable = 0;
	// Each case a test, and each log that fails as a whole; a log that
	// could not be read an error, any other a failure.
	unsigned long long tests = 0, test_failures = 0, test_errors = 0;
	Summary sum; // of every case of every log
	unsigned long long findings = 0;
	std::string worst_log;
	double cpu = 0;
	int verdict = 1;
	bool logs_lost = false; // a list or folder of logs could not be read
	// With a baseline: the changes of every log's cases, and the logs of
	// the baseline that the suite does not have (their cases counted as
	// missing), given before the end.
	ChangeCounts changes;
	std::vector<MissingLog> missing_logs;
	std::vector<ExactValue> exact; // of every log, in the suite's order
	// The policy's rules that no log used, given before the end: under
	// --strict each fails the suite, as a stale rule would hide a failure.
	std::vector<std::string> unused_rules;
	// Of a shard: which, the logs of the whole suite, and each of its own
	// logs' place among them (from 1), so that a merge puts them back.
	ShardOf shard;
	unsigned long long all_logs = 0;
	std::vector<unsigned long long> places;
};

// Copies the held bytes to the file to (or, where it is null, to the
// report's held bytes), those from skip_lines on and before the last drop;
// with indent, each line indented.
void copy_held(SuiteReport &r, std::FILE *to, HeldBytes h, size_t skip_lines, size_t drop,
               const char *indent = nullptr);

// Whether the suite has no log: a shard of none of a suite's logs has
// its part, which it passes.
inline bool suite_has_no_log(const SuiteReport &r)
{
	return r.logs == 0 && !(r.shard.count && r.all_logs);
}

// What the suite's report says where the suite has no log.
constexpr char SUITE_NO_LOG[] = "no log in the suite";
// And where a list or folder of its logs could not be read.
constexpr char SUITE_LOGS_LOST[] = "a list or folder of logs could not be read";

// A format's part in the suite's report, each step called with the report:
// begin before the first log; log once a log, its row and its report's
// bytes, once the totals count it; end after the last, the totals complete
// (with no log, verdict 0). log_writer writes each log's report where the
// format's own writer does not (null: the format's own).
struct SuitePart {
	void (*begin)(SuiteReport &r);
	void (*log)(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report);
	void (*end)(SuiteReport &r);
	MakeWriter *log_writer;
};

#endif
