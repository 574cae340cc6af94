#ifndef NORMCHECK_CASE_WRITTEN_H
#define NORMCHECK_CASE_WRITTEN_H

// A case's last stage: counted in its log's summary and written to the
// report; at the log's end, the summary completed and the report ended.

#include "report_writer.h"
#include "sink.h"

// Keeps a finding in list, where it holds fewer than a report keeps (the
// rest are counted in more), cut at a character beyond NOTE_MAX_BYTES.
void keep(std::vector<Warning> &list, unsigned long long &more, unsigned long long line,
          const std::string &what);

// Counts r, judged and compared, in s and writes it to report (null: none).
void write_case(Summary &s, ReportWriter *report, const CaseRecord &r);

// Completes s from the scan's end and ends the report with it: verdict is
// the log's, trouble the error number of a log not read to its end, or 0.
void write_summary(ReportWriter &report, Summary &s, const ScanResult &res, const RunState &st,
                   int verdict, int trouble, bool strict);

#endif
