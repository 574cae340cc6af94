#ifndef NORMCHECK_MODEL_H
#define NORMCHECK_MODEL_H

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
	bool failed = false; // a test case failed (the first, unless all)
	std::string message; // the first failure message
	long long stop = 0;
	std::vector<Seen> events;
};

// The straightforward checker: 255-byte fgets()-style reads, strstr() for the
// markers, a scanf-style conversion per field, and each physical line looked
// at whole for what a sink that wants every line is told. Hands the same
// events as the fast scanner to the sink, in the same order.
ScanResult model_scan_to(const std::string &log, RunState &st, Sink sink);

// Either scanner through a sink that records every event and stops at the
// first failing case unless all.
Outcome model_scan(const std::string &log, bool every_line = false, bool all = false);
Outcome fast_scan(const std::string &log, size_t block, bool every_line = false, bool all = false);

// "%lf" as the checker reads it: strtod in the C locale, hexadecimal
// excluded. Returns the count of values stored, 0 or 1; *stop is the first
// byte after the number.
int model_lf(const char *s, double *out, const char **stop = nullptr);

#endif
