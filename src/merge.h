#ifndef NORMCHECK_MERGE_H
#define NORMCHECK_MERGE_H

// normcheck --merge: the JSON reports of a suite's shards as the report of
// one suite of all their logs, in any format, byte for byte what one call
// on the logs, in the order of the shards, writes.

#include "report_formats.h"
#include "suite_lines.h"

#include <cstdio>
#include <string>
#include <vector>

// Merges the reports into the report of format (null: the logs' lines and
// the verdict, as --suite without a report writes them, in style) to
// output (null: out), on up to jobs threads (0: four a CPU), and returns the exit status
// the one call would; a usage error, with nothing written, leaves its text
// in bad. Shards that are one file, or that share a log, are refused. On a
// terminal (out_terminal, err_terminal) the lines and messages show the
// control bytes of paths.
int run_merge(const ReportFormat *format, const char *output,
              const std::vector<std::string> &reports, unsigned jobs, const LineStyle &style,
              std::FILE *out, bool out_terminal, std::FILE *err, bool err_terminal,
              std::string &bad);

#endif
