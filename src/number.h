#ifndef NORMCHECK_NUMBER_H
#define NORMCHECK_NUMBER_H

// Reads one decimal number from [p, end) the way C's strtod does in the C
// locale, hexadecimal excluded: leading white space, an optional sign, the
// longest valid decimal prefix, or "inf", "infinity" and "nan" in any case.
// Returns the first byte after the number, or nullptr when there is none
// (then out is left alone).
const char *read_number(const char *p, const char *end, double &out);

// The same, faster, where the 16 bytes after end are readable (they make
// no difference to the result).
const char *read_padded_number(const char *p, const char *end, double &out);

// atof(): the number at the start of s, or 0 when s does not start with one.
double parse_argument(const char *s);

#endif
