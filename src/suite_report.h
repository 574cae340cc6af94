#ifndef NORMCHECK_SUITE_REPORT_H
#define NORMCHECK_SUITE_REPORT_H

// The report of a suite: each log's report, written by its format's writer
// as a call on that log alone writes it, wrapped by the format's suite part
// into one document with the suite's counts.

#include "report_formats.h"
#include "suite_part.h"

#include <string>

// The writer of a log's report within the suite's, writing to out: the
// format's suite part's, or its own, which counts the findings into
// row->findings as they pass, and keeps in row->exact what the JSON report
// of its cases cannot carry exactly.
ReportWriter suite_log_writer(const ReportFormat &format, ReportOut &out, LogRow *row);

// The logs of the baseline that the suite did not judge, for the end.
void suite_report_missing_logs(SuiteReport &r, std::vector<MissingLog> logs);

// The policy's rules that no log of the suite used, for the end: under
// --strict the suite fails.
void suite_report_unused_rules(SuiteReport &r, std::vector<std::string> rules);

// Under --strict, each such rule on err: "normcheck: FILE:LINE: the rule
// matched no case".
void tell_unused_rules(std::FILE *err, bool terminal, bool colour,
                       const std::vector<std::string> &rules);

void suite_report_begin(SuiteReport &r);
// A log, its row and its report's bytes (the output of suite_log_writer).
void suite_report_log(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report);
// The totals, and the end of the document. With no log, the suite fails.
void suite_report_end(SuiteReport &r);

#endif
