#ifndef NORMCHECK_TREND_H
#define NORMCHECK_TREND_H

// normcheck --trend: the JSON reports of N runs, oldest first, read into
// each case's series (trend_record.h), its state, and the report of any
// format written from them.

#include "report_out.h"
#include "trend_record.h"
#include "verdict_options.h"

#include <cstdio>
#include <string>
#include <vector>

struct Progress;

// Reads the reports, oldest first, into t on up to jobs threads (0: one a
// CPU), each run's cases into their series; the reads so far on progress
// (may be null). False where one cannot be read, with its index in bad and
// the reason in why.
bool read_trend(Trend &t, const std::vector<std::string> &files, unsigned jobs, Progress *progress,
                size_t &bad, std::string &why);

// Each case's state, the run where it began and its change, and the counts.
void trend_states(Trend &t);

// A trend format's writer: the whole trend into out, its bytes through
// out.buf and emit_buf().
using TrendWriter = void (*)(const Trend &t, ReportOut &out);

// The writer of the report format of that name, or null where the format
// has no trend report.
TrendWriter find_trend_writer(const char *format);

// normcheck --trend: reads the reports, writes the trend report of format
// (null: the lines of the cases that changed and the verdict) to output
// (null: out), and returns the exit status. A usage error, with nothing
// written, leaves its text in bad.
int run_trend(const char *format, const char *output, const std::vector<std::string> &reports,
              unsigned jobs, const VerdictOptions &opt, bool progress, std::FILE *out,
              std::FILE *err, bool err_terminal, std::string &bad);

#endif
