#ifndef NORMCHECK_REPORT_RECORD_H
#define NORMCHECK_REPORT_RECORD_H

// What a report is told: each judged case, and at the end the summary.

#include "compare.h"

#include <string>
#include <vector>

// A finding of --strict, as its message says it: the line it was found on
// (0: the log as a whole) and what was found.
struct Warning {
	unsigned long long line;
	std::string what;
};

// One judged test case, with everything a report shows of it.
struct CaseRecord {
	unsigned long long number = 0; // 1, 2, ... in log order
	unsigned long long line = 0;   // where its closing chunk starts, 1-based
	unsigned long long offset = 0; // the byte offset of that chunk
	std::string text;              // the closing text as the failure message has it (raw bytes)
	std::string message;           // the failure message, when it failed
	double computed = 0, expected = 0, tolerance = 0;
	Rule rule = RULE_RELATIVE;
	double difference = 0; // for the relative test
	bool has_margin = false;
	double margin = 0; // difference over tolerance, where the tolerance is positive
	bool pass = false;
	bool near_miss = false; // passed with a margin above the warning margin
	bool has_cpu = false;   // a time line was read before it
	double cpu = 0, cpu_delta = 0;
	std::vector<Warning> warnings;        // the findings that concern it
	unsigned long long more_warnings = 0; // findings beyond those kept
};

struct Summary {
	unsigned long long cases = 0, passed = 0, failed = 0, skipped = 0, near_misses = 0;
	bool has_worst = false;
	double worst_margin = 0;
	unsigned long long worst_case = 0;
	unsigned long long bytes = 0; // bytes read of the log
	bool complete = false;        // the log was read to its end
	int verdict = 0;
	bool has_cpu = false;
	double cpu = 0;                // CPU time of the last time line read
	std::vector<Warning> warnings; // findings that concern no case
	unsigned long long more_warnings = 0;
};

#endif
