#ifndef NORMCHECK_SCAN_OUTCOME_H
#define NORMCHECK_SCAN_OUTCOME_H

#include "scan.h"

#include <string>
#include <vector>

// One event as a sink saw it, with a copy of its text and of the run state.
struct Seen {
	Event ev;
	std::string text;
	RunState st;
};

// What a scan of a log decides, in the terms both scanners share.
struct Outcome {
	int verdict = 0;
	double CPUT = 0;
	bool time_seen = false;
	bool failed = false; // a test case failed (the first, unless all)
	std::string message; // the first failure message
	long long stop = 0;
	unsigned long long open_line = 0; // the last line, a marker's without its line end
	std::vector<Seen> events;
};

// What of two events, as the two scanners tell them, differs: the name of
// the first part that does (the run state's figures bit for bit, the time
// only where every line is told), or null.
const char *event_difference(const Seen &got, const Seen &want, bool every_line);

// Either scanner through a sink that records every event and stops at the
// first failing case unless all: the straightforward reference, and the
// fast scan reading the log in blocks of the given size.
Outcome reference_scan(const std::string &log, bool every_line = false, bool all = false);
Outcome fast_scan(const std::string &log, size_t block, bool every_line = false, bool all = false);

#endif
