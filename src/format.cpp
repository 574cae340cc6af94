#include "format.h"

#include <charconv>

std::string format_g(double v)
{
	char buf[64];
	auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
	return std::string(buf, res.ptr);
}
