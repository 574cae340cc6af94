#ifndef NORMCHECK_SUITE_LINES_H
#define NORMCHECK_SUITE_LINES_H

// The lines a suite (and a merge) writes to standard output: a log's
// verdict and path, then the suite's verdict; with --quiet only the logs
// that failed or could not be read, with --null each ended with NUL; in
// colour where standard output has it.

#include <string>
#include <string_view>

struct LineStyle {
	bool quiet = false;  // --quiet, -q
	bool null = false;   // --null, -z
	bool colour = false; // a failing line red, a pass with near misses or
	                     // findings yellow
};

// The line of a log: its verdict, cpu (when not empty) and path, or an
// empty text where --quiet leaves it out. On a terminal the path's control
// bytes are shown, except with --null, where a path is its bytes. warned:
// the log had near misses or findings.
std::string suite_log_line(const LineStyle &style, int verdict, bool unreadable, bool warned,
                           std::string_view cpu, std::string_view path, bool terminal);

// The suite's verdict line of text, red where the suite did not pass.
std::string suite_verdict_line(const LineStyle &style, bool passed, const std::string &text);

#endif
