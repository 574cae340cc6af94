#ifndef NORMCHECK_REFERENCE_SCAN_H
#define NORMCHECK_REFERENCE_SCAN_H

#include "scan.h"

#include <string>

// The straightforward checker that the scan is held against: 255-byte
// fgets()-style reads, strstr() for the markers, a scanf-style conversion
// per field, and each physical line looked at whole for what a sink that
// wants every line is told. Hands the same events as the fast scanner to
// the sink, in the same order.
ScanResult reference_scan_to(const std::string &log, RunState &st, Sink sink);

// "%lf" as the checker reads it: strtod in the C locale, hexadecimal
// excluded. Returns the count of values stored, 0 or 1; *stop is the first
// byte after the number.
int reference_lf(const char *s, double *out, const char **stop = nullptr);

#endif
