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

// A call of --merge: the reports of the shards, merged into the report of
// format (null: the logs' lines and the verdict, as --suite without a
// report writes them, in style) to output (null: out), on up to jobs
// threads (0: four a CPU). On a terminal (out_terminal, err_terminal) the
// lines and messages show the control bytes of paths; with progress, the
// shards read so far are drawn on err.
struct MergeCall {
	const ReportFormat *format = nullptr;
	const char *output = nullptr;
	std::vector<std::string> reports;
	unsigned jobs = 0;
	LineStyle style;
	std::FILE *out = nullptr, *err = nullptr;
	bool out_terminal = false, err_terminal = false;
	bool progress = false;
};

// Returns the exit status the one call would; a usage error, with nothing
// written, leaves its text in bad. Shards that are one file, that share a
// log, or of --shard not each of one suite once, are refused.
int run_merge(const MergeCall &call, std::string &bad);

#endif
