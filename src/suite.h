#ifndef NORMCHECK_SUITE_H
#define NORMCHECK_SUITE_H

// normcheck --suite: many logs in one call, each judged as a call on it
// alone would judge it, on several threads, with the output in operand
// order, one verdict and one report.

#include "baseline.h"
#include "log_key.h"
#include "report_formats.h"
#include "shard.h"
#include "suite_lines.h"
#include "suite_operands.h"
#include "verdict_sink.h"

#include <cstdio>
#include <string>
#include <vector>

struct SuiteOptions {
	bool on = false;
	unsigned jobs = 0;             // 0: as many as the process has CPUs
	const char *seconds = nullptr; // the timing mode's S, or null
	double seconds_base = 0;
	std::vector<ListFile> lists; // of --files-from and --files0-from, in order
	LineStyle style;             // --quiet, --null, colour on standard output
	bool err_colour = false;     // the logs' messages in colour
	bool progress = false;       // its progress drawn on standard error
	KeyFolders keys;             // what its logs' keys are made from
	ShardOf shard;               // --shard: the logs of one shard alone
};

// One of the suite's long options, by its name and its value (null when it
// has none): 1 when it took it, 0 when it is none of them, -1 on a bad
// value, with what is wrong in bad.
int take_suite_option(const std::string &name, const char *value, SuiteOptions &opt,
                      std::string &bad);

// -j N or -jN, -q, -z, or a cluster of them as -qzj4, an option once
// --suite (or --merge) came before it: the count of arguments it took, 0
// when argv[i] is not one, -1 on a bad value (bad).
int take_suite_short_option(int argc, const char *const argv[], int i, SuiteOptions &opt,
                            bool merge, std::string &bad);

// The first suite option given without --suite, or null.
const char *needs_suite(const SuiteOptions &opt);

// Judges the suite of the operands and the lists, and returns the exit
// status; a usage error, with nothing written, leaves its text in bad.
// out_terminal, err_terminal: out or err is a terminal, where the logs'
// lines and messages show the control bytes of their paths and texts.
// With a baseline, each log is compared with its own there (the first
// time the suite names it), and the baseline's logs that the suite does not
// have are missing.
int run_suite(const SuiteOptions &suite, const VerdictOptions &verdict, const ReportFormat *report,
              const char *output, const std::vector<std::string> &operands, std::FILE *out,
              bool out_terminal, std::FILE *err, bool err_terminal, std::string &bad,
              Baseline *baseline = nullptr);

#endif
