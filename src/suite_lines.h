#ifndef NORMCHECK_SUITE_LINES_H
#define NORMCHECK_SUITE_LINES_H

// The lines a suite (and a merge) writes to standard output: a log's
// verdict and path, then the suite's verdict; with --quiet only the logs
// that failed or could not be read, with --null each ended with NUL.

#include <string>
#include <string_view>

struct LineStyle {
	bool quiet = false; // --quiet, -q
	bool null = false;  // --null, -z
};

// The line of a log: its verdict, cpu (when not empty) and path, or an
// empty text where --quiet leaves it out. On a terminal the path's control
// bytes are shown, except with --null, where a path is its bytes.
std::string suite_log_line(const LineStyle &style, int verdict, bool unreadable,
                           std::string_view cpu, std::string_view path, bool terminal);

// The suite's verdict line of text.
std::string suite_verdict_line(const LineStyle &style, std::string text);

#endif
