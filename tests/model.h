#ifndef NORMCHECK_MODEL_H
#define NORMCHECK_MODEL_H

#include <string>

// What a scan of a log decides, in the terms both scanners share.
struct Outcome {
	int verdict = 0;
	double CPUT = 0;
	bool failed = false;
	std::string message;
	long long stop = 0;
};

// The straightforward checker: 255-byte fgets()-style reads, strstr() for the
// markers, a scanf-style conversion per field. The fast scanner is held
// against it.
Outcome model_scan(const std::string &log);

// The fast scanner on the same bytes, handed over block bytes a read.
Outcome fast_scan(const std::string &log, size_t block);

// "%lf" as the checker reads it: strtod in the C locale, hexadecimal
// excluded. Returns the count of values stored, 0 or 1.
int model_lf(const char *s, double *out);

#endif
