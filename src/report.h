#ifndef NORMCHECK_REPORT_H
#define NORMCHECK_REPORT_H

#include "compare.h"

#include <cstdio>
#include <string>
#include <vector>

// The report formats of --report.
enum Format { FORMAT_NONE, FORMAT_TEXT, FORMAT_JSON, FORMAT_JUNIT, FORMAT_TAP };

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

// A figure's text, kept while the figure stays the same.
struct FigureMemo {
	bool set = false;
	double v = 0;
	char text[40];
	size_t len = 0;
};

// Where a report goes. A write that fails is remembered with its error
// number and later writes are dropped.
struct ReportOut {
	std::FILE *f = nullptr;
	int error = 0;
	std::string buf;            // written by the writers, not yet to the file
	std::FILE *spool = nullptr; // JUnit's cases, held until the counts are known
	                            // (in buf where no temporary file can be made)
	std::string scratch;        // a writer's text before quoting
	FigureMemo memo[2];         // the last tolerance and CPU time, which logs repeat
	std::string log;            // the log's name as the report shows it
	double warn_margin = 0.9;
	unsigned long long cases = 0;
};

// The three steps of every report: before the first case, once a case, and
// after the last with the summary. Each writes as it goes; nothing of the
// cases is kept in memory.
void report_begin(Format format, ReportOut &out);
void report_case(Format format, ReportOut &out, const CaseRecord &c);
void report_end(Format format, ReportOut &out, const Summary &s);

#endif
