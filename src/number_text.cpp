#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

std::string format_g(double v)
{
	char buf[64];
	auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
	return std::string(buf, res.ptr);
}

namespace
{

// The powers of ten that a double holds exactly.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// v < 10^8 as eight digits, two at a time.
void put8(char *p, std::uint32_t v)
{
	static const char pairs[] = "00010203040506070809101112131415161718192021222324"
	                            "25262728293031323334353637383940414243444546474849"
	                            "50515253545556575859606162636465666768697071727374"
	                            "75767778798081828384858687888990919293949596979899";
	for (int i = 6; i >= 0; i -= 2, v /= 100)
		std::memcpy(p + i, pairs + 2 * (v % 100), 2);
}

// Most figures of a log are read from decimals of a few digits. When a > 0
// is the double nearest to a decimal of at most 15 significant digits, no
// other decimal of so few digits reads back to it (two of them lie at least
// 1e-15 apart relative to their size, a double's rounding at most 2^-52),
// so that decimal is its shortest form. Finds it where 1e-8 <= a < 1e15,
// whose decimals of 15 digits are integers over an exact power of ten and
// read back exactly with one division: the digits without trailing zeros
// into digits, their count into k, the power of ten of the first into e.
bool short_decimal(double a, char *digits, int &k, int &e)
{
	std::uint64_t bits;
	std::memcpy(&bits, &a, sizeof a);
	// a = 1.f * 2^e2, and floor(log10(a)) is floor(e2 * log10(2)) or one more.
	int e2 = int(bits >> 52) - 1023;
	e = (e2 * 78913) >> 18;
	for (int step = 0; step < 2; step++, e++) {
		int s = 14 - e;
		if (s < 0 || s > 22)
			return false;
		double x = a * POW10[s];
		if (x >= 1e15 - 0.5)
			continue;
		// The nearest integer: below 2^52, adding 2^52 leaves no fraction.
		// A short decimal's x lies within 0.23 of it (half a rounding of
		// a and one of the product), so a larger gap needs no division.
		double m = (x + 0x1p52) - 0x1p52;
		if (m < 1e14 || std::fabs(x - m) > 0.25 || m / POW10[s] != a)
			return false;
		auto n = (unsigned long long)m;
		char all[16]; // "0" and the 15 digits
		put8(all, std::uint32_t(n / 100000000));
		put8(all + 8, std::uint32_t(n % 100000000));
		for (k = 15; all[k] == '0';)
			k--;
		std::memcpy(digits, all + 1, 15);
		return true;
	}
	return false;
}

// The digits as C++'s shortest to_chars writes them: as printf's %f or %e
// would, whichever is shorter, %f on a tie. The exponent has two digits.
char *put_decimal(char *p, bool negative, const char *digits, int k, int e)
{
	int sci = (k > 1 ? k + 1 : 1) + 4;
	int fixed = e >= 0 ? (k <= e + 1 ? e + 1 : k + 1) : k + 1 - e;
	if (negative)
		*p++ = '-';
	if (fixed <= sci) {
		if (e < 0) {
			*p++ = '0';
			*p++ = '.';
			p = std::fill_n(p, -e - 1, '0');
			return std::copy_n(digits, k, p);
		}
		if (k <= e + 1)
			return std::fill_n(std::copy_n(digits, k, p), e + 1 - k, '0');
		p = std::copy_n(digits, e + 1, p);
		*p++ = '.';
		return std::copy_n(digits + e + 1, k - e - 1, p);
	}
	*p++ = digits[0];
	if (k > 1) {
		*p++ = '.';
		p = std::copy_n(digits + 1, k - 1, p);
	}
	*p++ = 'e';
	*p++ = e < 0 ? '-' : '+';
	int x = e < 0 ? -e : e;
	*p++ = char('0' + x / 10);
	*p++ = char('0' + x % 10);
	return p;
}

} // namespace

char *format_shortest(char *buf, double v)
{
	if (std::isnan(v))
		return std::copy_n("nan", 3, buf);
	double a = std::fabs(v);
	char digits[16];
	int k, e;
	if (a >= 1e-8 && a < 1e15 && short_decimal(a, digits, k, e))
		return put_decimal(buf, std::signbit(v), digits, k, e);
	return std::to_chars(buf, buf + SHORTEST_MAX, v).ptr;
}

std::string format_shortest(double v)
{
	char buf[SHORTEST_MAX];
	return std::string(buf, format_shortest(buf, v));
}
