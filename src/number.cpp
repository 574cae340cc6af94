#include "number.h"

#include <charconv>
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

char lower(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Case-insensitive match of the lower-case word w at p.
bool match_word(const char *p, const char *end, const char *w)
{
	size_t n = std::strlen(w);
	if (size_t(end - p) < n)
		return false;
	for (size_t i = 0; i < n; i++)
		if (lower(p[i]) != w[i])
			return false;
	return true;
}

const char *skip_digits(const char *p, const char *end)
{
	while (p < end && is_digit(*p))
		p++;
	return p;
}

// "inf", "infinity", "nan" and "nan(chars)"; nullptr when p holds none.
const char *read_special(const char *p, const char *end, double &v)
{
	if (match_word(p, end, "inf")) {
		v = std::numeric_limits<double>::infinity();
		return match_word(p, end, "infinity") ? p + 8 : p + 3;
	}
	if (!match_word(p, end, "nan"))
		return nullptr;
	v = std::numeric_limits<double>::quiet_NaN();
	const char *q = p + 3;
	if (q < end && *q == '(') {
		const char *r = q + 1;
		while (r < end &&
		       (is_digit(*r) || *r == '_' || (lower(*r) >= 'a' && lower(*r) <= 'z')))
			r++;
		if (r < end && *r == ')')
			return r + 1;
	}
	return q;
}

// True when the mantissa [m, mend) with the exponent digits [e, eend) has a
// magnitude of at least 1: tells overflow from underflow when the value does
// not fit a double.
bool at_least_one(const char *m, const char *mend, const char *e, const char *eend)
{
	long long digits = 0, before_point = -1, first = -1;
	for (const char *q = m; q < mend; q++) {
		if (*q == '.') {
			before_point = digits;
			continue;
		}
		if (*q != '0' && first < 0)
			first = digits;
		digits++;
	}
	if (first < 0)
		return false;
	if (before_point < 0)
		before_point = digits;
	bool neg = e < eend && *e == '-';
	if (e < eend && (*e == '+' || *e == '-'))
		e++;
	long long x = 0;
	for (; e < eend; e++) // saturates far beyond any double's range
		if (x < 1000000000000LL)
			x = x * 10 + (*e - '0');
	return before_point - first - 1 + (neg ? -x : x) >= 0;
}

} // namespace

const char *read_number(const char *p, const char *end, double &out)
{
	while (p < end && is_space(*p))
		p++;
	bool neg = false;
	if (p < end && (*p == '+' || *p == '-'))
		neg = *p++ == '-';
	double v = 0;
	const char *stop = read_special(p, end, v);
	if (!stop) {
		const char *q = skip_digits(p, end);
		bool digits = q > p;
		if (q < end && *q == '.') {
			const char *r = skip_digits(q + 1, end);
			digits = digits || r > q + 1;
			q = r;
		}
		if (!digits)
			return nullptr;
		const char *mend = q, *e = q, *eend = q;
		if (q < end && (*q == 'e' || *q == 'E')) {
			const char *r = q + 1;
			if (r < end && (*r == '+' || *r == '-'))
				r++;
			const char *s = skip_digits(r, end);
			if (s > r) {
				e = q + 1;
				eend = q = s;
			}
		}
		auto res = std::from_chars(p, q, v, std::chars_format::general);
		if (res.ec == std::errc::result_out_of_range)
			v = at_least_one(p, mend, e, eend) ? std::numeric_limits<double>::infinity()
			                                   : 0.0;
		else if (res.ec != std::errc() || res.ptr != q)
			return nullptr; // not reached: the text was checked above
		stop = q;
	}
	out = neg ? -v : v;
	return stop;
}

double parse_argument(const char *s)
{
	double v = 0;
	read_number(s, s + std::strlen(s), v);
	return v;
}
