#ifndef NORMCHECK_REFERENCE_SCAN_H
#define NORMCHECK_REFERENCE_SCAN_H

#include "policy.h"
#include "scan.h"

#include <string>
#include <vector>

// A policy as the reference takes it: the rules' lines as written (a
// pattern, then its settings), the log's key, and --atol.
struct PlainPolicy {
	std::vector<std::string> lines;
	std::string key;
	double atol = 0;
	// The fast scan's: how soon it matches names through a machine, and
	// how large that may grow.
	unsigned long long machine_after = 32;
	size_t machine_bytes = size_t(16) << 20;
};

// The straightforward checker that the scan is held against: 255-byte
// fgets()-style reads, strstr() for the markers, a scanf-style conversion
// per field, and each physical line looked at whole for what a sink that
// wants every line is told. Hands the same events as the fast scanner to
// the sink, in the same order.
// With a policy, each case is judged as its rules say, every rule tried in
// turn, and the event's settings point at what it was judged with.
ScanResult reference_scan_to(const std::string &log, RunState &st, Sink sink,
                             const PlainPolicy *policy = nullptr);

// "%lf" as the checker reads it: strtod in the C locale, hexadecimal
// excluded. Returns the count of values stored, 0 or 1; *stop is the first
// byte after the number.
int reference_lf(const char *s, double *out, const char **stop = nullptr);

#endif
