#ifndef NORMCHECK_REPORT_READ_H
#define NORMCHECK_REPORT_READ_H

// The JSON report read back, of one log or of a suite: each log's cases and
// summary as the writers were told them, and a suite's options and what
// its summary adds. Read as it streams (nlohmann/json's SAX reader): what
// is held is one case at a time. A document that is not a report of
// normcheck's, or not a whole one, is refused with the reason.

#include "policy.h"
#include "report_record.h"
#include "shard.h"
#include "verdict_options.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A suite's summary, beyond the counts that follow from its logs.
struct SuiteFacts {
	bool suite = false; // the report is a suite's
	VerdictOptions opt;
	bool has_baseline = false;
	std::string baseline;
	double drift = 0;
	unsigned long long logs = 0, cases = 0;
	ChangeCounts changes; // the suite's, with a baseline
	std::vector<ExactValue> exact;
	std::vector<MissingLog> missing_logs;
	bool logs_lost = false;  // a list or folder of its logs could not be read
	std::string label;       // the run's --label (of a log's report too), or empty
	bool has_policy = false; // judged by a policy: its files' names, floor and digest
	Policy policy;
	std::vector<std::string> unused_rules; // the policy's rules that no log used
	int verdict = 0;                       // the suite's: 1 passed, 0 failed
	// A shard's: which, the logs of the whole suite, its logs' places there.
	ShardOf shard;
	unsigned long long all_logs = 0;
	std::vector<unsigned long long> places;
};

// Where the reader hands what it read, each with ctx; a step that returns
// false ends the reading, its reason in why.
// log: each log's path, and its key; empty where the report is of an
// earlier version that had none.
struct ReportVisitor {
	void *ctx = nullptr;
	bool (*log)(void *ctx, const std::string &log, const std::string &key,
	            std::string &why) = nullptr;
	bool (*write_case)(void *ctx, const CaseRecord &c, std::string &why) = nullptr;
	bool (*end)(void *ctx, const Summary &s, std::string &why) = nullptr;
	// With read_skeleton(): a case read already, in its place in the order.
	bool (*placeholder)(void *ctx, std::string &why) = nullptr;
};

// Reads the report in f to its end through v, and a suite's summary into
// facts; facts.opt.strict, as given, tells whether each log fails as a
// whole (a suite's report says it only after its logs). Where exact is given (a suite's, from
// read_suite_facts()), the paths, names, texts and NaNs are made as the suite's logs had them; a
// case's message is as the log's call wrote it. False, with the reason in
// why, for a report that cannot be read, is not whole, or is not
// normcheck's.
bool read_report(std::FILE *f, ReportVisitor &v, SuiteFacts &facts, std::string &why,
                 const std::vector<ExactValue> *exact = nullptr);

// The summary alone of a suite's report in f, a file that can be seek'd:
// read from its end, so that what it says of the logs is known before they
// are read. False, with why, where there is none.
bool read_suite_facts(std::FILE *f, SuiteFacts &facts, std::string &why);

// A case as the writers lay it out, on a line of its own that begins
// "  {\"case\": " and ends with the object or a comma after it: read alone,
// checked as read_report() checks a case but for its number, which the
// caller checks. A reader a thread, reused from line to line.
struct CaseLineReader;
std::unique_ptr<CaseLineReader, void (*)(CaseLineReader *)> case_line_reader();
// The case of the line [line, end) without its line end, into c; false
// where the line is not such a case (the line is then as any other).
bool read_case_line(CaseLineReader &r, const char *line, const char *end, CaseRecord &c);
// Where a case line's object ends in it, or null where the line is not one.
const char *case_line_end(const char *line, const char *end);

// read_report() on a report whose case lines were read already, each
// object replaced by 0: v.placeholder takes each in its place. False where
// the document is not a report or a case is not a placeholder.
bool read_skeleton(const std::string &doc, ReportVisitor &v, SuiteFacts &facts, std::string &why);

// A report's bytes as they come, held to what the writers write: false from
// the first byte that no report of normcheck's has there (a first byte
// other than '{', a string, number or run of blanks longer, or a nesting
// deeper, than the writers write, bytes after the document, bytes that are
// not JSON's grammar).
struct ReportGuard;
std::unique_ptr<ReportGuard, void (*)(ReportGuard *)> report_guard();
bool report_guard_take(ReportGuard &g, const char *p, size_t n);

// Bytes as hex ("ff41"), and back (false for what is not hex).
std::string to_hex(const std::string &bytes);
bool from_hex(const std::string &hex, std::string &bytes);

#endif
