#ifndef NORMCHECK_FORMAT_H
#define NORMCHECK_FORMAT_H

#include <string>

// printf's "%g" (precision 6, at least two exponent digits) on every
// platform, whatever the C runtime would print.
std::string format_g(double v);

// The shortest text that reads back to the same double: "1e-05", "0.1",
// "inf", "-inf", "nan" (whatever its sign).
std::string format_shortest(double v);

#endif
