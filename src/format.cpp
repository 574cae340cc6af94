/*
 * Formats doubles with std::to_chars, which ignores the locale.
 */
#include "format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string format_g(double v)
{
	char buf[64];
	auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
	return std::string(buf, res.ptr);
}

// Returns the end of the text and writes no NUL; buf must hold SHORTEST_MAX bytes.
char *format_shortest(char *buf, double v)
{
	if (std::isnan(v))
		return std::copy_n("nan", 3, buf);
	return std::to_chars(buf, buf + SHORTEST_MAX, v).ptr;
}

std::string format_shortest(double v)
{
	char buf[SHORTEST_MAX];
	return std::string(buf, format_shortest(buf, v));
}
