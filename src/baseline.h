#ifndef NORMCHECK_BASELINE_H
#define NORMCHECK_BASELINE_H

// --baseline: an earlier JSON report, of one log or of a suite, held as
// little as matching needs (56 bytes a case and its name's bytes), each log
// of this run matched with its own there by its key, and its cases aligned
// with the log's (case_align.h).

#include "log_key.h"
#include "report_record.h"
#include "verdict_options.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A case of the baseline: its figures, what aligns it (case_align.h), where
// its name ends in its log's names, and its verdict; matched once a case of
// this run has it as its partner.
struct BaseCase {
	double computed, expected, tolerance;
	double atol; // its floor, 0 where it had none (or its report is of an earlier version)
	double cpu;  // its CPU time (cpu_delta), NaN where it had none
	std::uint64_t identity;
	std::uint32_t name_end;
	bool pass;
	bool matched;
	bool first; // case 1 of its log, as read
	bool named; // its name is its own, not "case N"
};

// A log of the baseline: its cases, a run of the baseline's.
struct BaseLog {
	std::string path; // as the report's text names it
	std::string key;  // what this run's logs are matched by (log_key.h)
	size_t first = 0, count = 0;
	unsigned long long names_first = 0;
	bool judged = false;   // a log of this run has taken it
	bool repeat = false;   // the report named its path before: never missing
	bool stopped = false;  // the report's log was not read to its end
	bool past_end = false; // a case of this run took its last case
	size_t repeat_at = 0;  // the next log of the same path, or 0
};

struct Progress;

struct Baseline {
	std::string file;
	double drift = DEFAULT_DRIFT;
	Progress *progress = nullptr; // drawn while it is read, or null
	KeyFolders keys;              // this run's: a report without keys is keyed so
	bool suite = false;           // the report of a suite
	std::deque<BaseCase> cases;
	std::deque<char> names;
	std::vector<BaseLog> logs;                       // in the report's order
	std::unordered_map<std::string, size_t> by_path; // by the key's bytes
};

// Reads the report at file. False, with the reason, for a file that cannot
// be read, or that is not a whole JSON report of normcheck's, or that has no
// test case at all. The case lines, as the JSON writer lays them out, are
// read on as many threads as there are CPUs, the rest of the document after
// them; where that does not read, the whole document again in one pass,
// for the reason.
bool read_baseline(Baseline &b, const char *file, std::string &why);
// The same from f, read to its end.
bool read_baseline(Baseline &b, std::FILE *f, std::string &why);

// The baseline's log of that key (its bytes), or null: of a key the
// report names more than once, the first that no log of this run took.
BaseLog *baseline_log(Baseline &b, const std::string &key);

// The name of the log's case i, as the report gives it ("case N" where it
// has none of its own), in buf.
std::string_view baseline_name(const Baseline &b, const BaseLog &l, size_t i, std::string &buf);

// Whether a case of the log, partner its partner in the baseline (null:
// none, a new case), lies beyond where the baseline's log stopped (not read
// to its end): after the case that took its last, the cases in order.
bool baseline_unreached(const Baseline &b, BaseLog *log, const BaseCase *partner);

// Whether a case of this run took one of the log's cases (null: no log),
// or one of any log's.
bool baseline_log_matched(const Baseline &b, const BaseLog *log);
bool baseline_matched(const Baseline &b);

// What a run says where its baseline matched none of its cases, after
// "normcheck: ": the logs' keys, most likely, are not the baseline's.
std::string baseline_unmatched(const Baseline &b);

// The log's cases that no case of this run took, in their order.
void baseline_missing(Baseline &b, const BaseLog *log, std::vector<MissingCase> &out);

// The relative change from base to now: 0 where they are equal or both
// NaN, NaN where one is, infinite where base is 0 and now not.
double relative_change(double base, double now);

#endif
