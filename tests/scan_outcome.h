#ifndef NORMCHECK_SCAN_OUTCOME_H
#define NORMCHECK_SCAN_OUTCOME_H

#include "reference_scan.h"
#include "scan.h"

#include <string>
#include <vector>

// One event as a sink saw it, with a copy of its text, of the run state,
// and under a policy of what its case was judged with.
struct Seen {
	Event ev;
	std::string text;
	RunState st;
	bool has_settings = false;
	CaseSettings settings;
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
// Under a policy (the fast scan parses its lines as a policy file) each
// case is judged by its rules.
Outcome reference_scan(const std::string &log, bool every_line = false, bool all = false,
                       const PlainPolicy *policy = nullptr);
Outcome fast_scan(const std::string &log, size_t block, bool every_line = false, bool all = false,
                  const PlainPolicy *policy = nullptr);

#endif
