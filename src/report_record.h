#ifndef NORMCHECK_REPORT_RECORD_H
#define NORMCHECK_REPORT_RECORD_H

// What a report is told: each judged case, and at the end the summary.

#include "compare.h"

#include <string>
#include <vector>

// A finding of --strict, as its message says it: the line it was found on
// (0: the log as a whole, which the reports write without a line) and what
// was found.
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
	std::string name;    // its own name from its text (raw bytes), or empty: then "case N"
	std::string message; // the failure message, when the acceptance test failed
	double computed = 0, expected = 0, tolerance = 0;
	Rule rule = RULE_RELATIVE;
	double difference = 0; // for the relative test
	bool has_margin = false;
	double margin = 0;      // difference over tolerance, where the tolerance is positive
	bool accepted = false;  // the acceptance test passed
	bool pass = false;      // the case passed: accepted, and under --strict no finding
	bool near_miss = false; // passed with a margin above the warning margin
	bool has_cpu = false;   // a time line was read before it
	double cpu = 0, cpu_delta = 0;
	std::vector<Warning> warnings;        // the findings that concern it
	unsigned long long more_warnings = 0; // findings beyond those kept
};

struct Summary {
	// passed includes skipped: the passing cases with the computed norm -1
	unsigned long long cases = 0, passed = 0, failed = 0, skipped = 0, near_misses = 0;
	unsigned long long findings = 0; // every finding, of the cases and of the log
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
	std::string trouble; // why the log could not be opened or read to its end, or empty
	// The log as a whole fails, as a test of its own: trouble, a verdict of 0
	// without a failing case, or under --strict a finding that concerns no case.
	bool log_fails = false;
};

#endif
