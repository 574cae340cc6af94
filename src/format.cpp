#include "format.h"

#include <charconv>
#include <cmath>

std::string format_g(double v)
{
	char buf[64];
	auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
	return std::string(buf, res.ptr);
}

std::string format_shortest(double v)
{
	if (std::isnan(v))
		return "nan";
	char buf[64];
	auto res = std::to_chars(buf, buf + sizeof buf, v);
	return std::string(buf, res.ptr);
}
