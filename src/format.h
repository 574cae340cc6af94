#ifndef NORMCHECK_FORMAT_H
#define NORMCHECK_FORMAT_H

#include <string>

// printf's "%g" (precision 6, at least two exponent digits) on every
// platform, whatever the C runtime would print.
std::string format_g(double v);

#endif
