#include "number.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

bool is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// Clinger's fast path, the first step of from_chars too: a mantissa of at
// most 19 digits and below 2^53, times or divided by a power of ten up to
// 10^22, is exact in both factors, so one IEEE operation rounds it
// correctly. Most numbers in a log take it; from_chars reads the rest. Off
// where double arithmetic runs in extended precision (x87), which would
// round twice.
bool read_simple(const char *p, const char *end, double &v, const char *&stop)
{
#if FLT_EVAL_METHOD == 0
	static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
	                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
	                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
	std::uint64_t m = 0;
	const char *q = p;
	for (; q < end && is_digit(*q); q++)
		m = m * 10 + unsigned(*q - '0');
	const char *point = q;
	if (q < end && *q == '.')
		for (q++; q < end && is_digit(*q); q++)
			m = m * 10 + unsigned(*q - '0');
	long frac = q > point ? long(q - point) - 1 : 0;
	long digits = long(point - p) + frac;
	if (digits == 0 || digits > 19)
		return false;
	long e = 0;
	if (q < end && (*q == 'e' || *q == 'E')) {
		const char *r = q + 1;
		bool neg = r < end && *r == '-';
		if (r < end && (*r == '+' || *r == '-'))
			r++;
		int n = 0;
		for (; r < end && is_digit(*r) && n < 4; r++, n++)
			e = e * 10 + (*r - '0');
		if (r < end && is_digit(*r))
			return false; // a long exponent: leave it to from_chars
		if (n > 0)
			q = r;
		e = neg ? -e : e;
	}
	e -= frac;
	if (m > (std::uint64_t(1) << 53) || e < -22 || e > 22)
		return false;
	v = e < 0 ? double(m) / pow10[-e] : double(m) * pow10[e];
	stop = q;
	return true;
#else
	(void)p, (void)end, (void)v, (void)stop;
	return false;
#endif
}

// True when the decimal number [p, end), which does not fit a double, is at
// least 1 in magnitude: tells overflow from underflow.
bool at_least_one(const char *p, const char *end)
{
	long long digits = 0, before_point = -1, first = -1;
	for (; p < end && *p != 'e' && *p != 'E'; p++) {
		if (*p == '.') {
			before_point = digits;
			continue;
		}
		if (*p != '0' && first < 0)
			first = digits;
		digits++;
	}
	if (first < 0)
		return false;
	if (before_point < 0)
		before_point = digits;
	long long exp = 0;
	bool neg = false;
	if (p < end) {
		p++;
		neg = *p == '-';
		if (*p == '+' || *p == '-')
			p++;
	}
	for (; p < end; p++) // saturates far beyond any double's range
		if (exp < 1000000000000LL)
			exp = exp * 10 + (*p - '0');
	return before_point - first - 1 + (neg ? -exp : exp) >= 0;
}

} // namespace

const char *read_number(const char *p, const char *end, double &out)
{
	while (p < end && is_space(*p))
		p++;
	bool neg = false;
	if (p < end && (*p == '+' || *p == '-')) {
		neg = *p++ == '-';
		if (p < end && *p == '-') // from_chars would take a second sign
			return nullptr;
	}
	// from_chars reads strtod's decimal forms, "inf", "infinity" and
	// "nan(...)" in any case, but neither a plus sign nor hexadecimal.
	double v;
	const char *stop;
	if (read_simple(p, end, v, stop)) {
		out = neg ? -v : v;
		return stop;
	}
	auto res = std::from_chars(p, end, v, std::chars_format::general);
	if (res.ec == std::errc::result_out_of_range)
		v = at_least_one(p, res.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
	else if (res.ec != std::errc())
		return nullptr;
	out = neg ? -v : v;
	return res.ptr;
}

double parse_argument(const char *s)
{
	double v = 0;
	read_number(s, s + std::strlen(s), v);
	return v;
}
