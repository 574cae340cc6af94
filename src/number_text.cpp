#include "number_text.h"

#include "pow10_table.h"
#include "word.h"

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

// v < 10^8 as eight digits, all at once: the word's lanes split into four
// digits, two, then one, the first digit in the lowest byte.
void put8(char *p, std::uint32_t v)
{
	std::uint64_t fours = v / 10000 | std::uint64_t(v % 10000) << 32;
	std::uint64_t high = ((fours * 10486) >> 20) & 0x0000007F0000007F; // each over 100
	std::uint64_t pairs = high | (fours - 100 * high) << 16;
	std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F; // each over 10
	std::uint64_t digits = tens | (pairs - 10 * tens) << 8;
	digits += 0x3030303030303030;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	digits = __builtin_bswap64(digits);
#endif
	std::memcpy(p, &digits, 8);
}

// Eight digits at p as their values, a byte each: a byte is 0 where its
// digit is.
std::uint64_t digit_values(const char *p)
{
	return load_le64(p) - 0x3030303030303030;
}

// Most figures of a log are read from decimals of a few digits. When a > 0
// is the double nearest to a decimal of at most 15 significant digits, no
// other decimal of so few digits reads back to it (two of them lie at least
// 1e-15 apart relative to their size, a double's rounding at most 2^-52),
// so that decimal is its shortest form. Finds it where 1e-8 <= a < 1e15,
// whose decimals of 15 digits are integers over an exact power of ten and
// read back exactly with one division: the digits written to buf, where
// digits is set to the first, their count without trailing zeros into k,
// the power of ten of the first into e.
bool short_decimal(double a, char *buf, const char *&digits, int &k, int &e)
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
		// "0" and the 15 digits
		put8(buf, std::uint32_t(n / 100000000));
		put8(buf + 8, std::uint32_t(n % 100000000));
		// The last digit but a zero (the first of the 15 is one), found in
		// the words' digit values rather than by a loop that mispredicts.
		std::uint64_t w0 = digit_values(buf), w1 = digit_values(buf + 8);
		k = w1 ? 8 + highest_bit(w1) / 8 : highest_bit(w0) / 8;
		digits = buf + 1;
		return true;
	}
	return false;
}

// The digits are copied COPY bytes at a time: the buffer of the digits,
// DIGITS_ROOM bytes, holds that many after any that is copied from, and the
// text's, SHORTEST_MAX bytes, after any that is copied to.
constexpr int COPY = 24, DIGITS_ROOM = 64;

// The digits as C++'s shortest to_chars writes them: as printf's %f or %e
// would, whichever is shorter, %f on a tie. The exponent has two digits at
// least.
char *put_decimal(char *p, bool negative, const char *digits, int k, int e)
{
	int sci = (k > 1 ? k + 1 : 1) + 4;
	int fixed = e >= 0 ? (k <= e + 1 ? e + 1 : k + 1) : k + 1 - e;
	if (negative)
		*p++ = '-';
	if (fixed <= sci) {
		if (e < 0) {
			// "0." and at most three zeros, for %f to be the shorter
			std::memcpy(p, "0.000000", 8);
			p += 1 - e;
			std::memcpy(p, digits, COPY);
			return p + k;
		}
		std::memcpy(p, digits, COPY);
		if (k <= e + 1) {
			std::memcpy(p + k, "00000000", 8); // at most four
			return p + e + 1;
		}
		p += e + 1;
		*p++ = '.';
		std::memcpy(p, digits + e + 1, COPY);
		return p + (k - e - 1);
	}
	*p++ = digits[0];
	if (k > 1) {
		*p++ = '.';
		std::memcpy(p, digits + 1, COPY);
		p += k - 1;
	}
	*p++ = 'e';
	*p++ = e < 0 ? '-' : '+';
	int x = e < 0 ? -e : e;
	if (x >= 100) {
		*p++ = char('0' + x / 100);
		x %= 100;
	}
	*p++ = char('0' + x / 10);
	*p++ = char('0' + x % 10);
	return p;
}

// The upper 64 bits of a * b, and its lower ones in lo.
std::uint64_t multiply_high(std::uint64_t a, std::uint64_t b, std::uint64_t &lo)
{
#ifdef __SIZEOF_INT128__
	unsigned __int128 x = (unsigned __int128)a * b;
	lo = std::uint64_t(x);
	return std::uint64_t(x >> 64);
#else
	std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
	std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
	std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
	lo = (mid << 32) | (p00 & 0xFFFFFFFF);
	return p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
#endif
}

// cp * g / 2^127 rounded to odd, g a row of POW10_G: its last bit set
// where the division leaves a rest.
std::uint64_t round_to_odd(const std::uint64_t (&g)[2], std::uint64_t cp)
{
	const std::uint64_t low63 = (std::uint64_t(1) << 63) - 1;
	std::uint64_t x0, y0;
	std::uint64_t x1 = multiply_high(g[1], cp, x0);
	std::uint64_t y1 = multiply_high(g[0], cp, y0);
	std::uint64_t z = (y0 >> 1) + x1;
	std::uint64_t vb = y1 + (z >> 63);
	return vb | (((z & low63) + low63) >> 63);
}

// floor(log10(2^e)), floor(log10(3/4 * 2^e)) and floor(log2(10^e)), for the
// exponents of a double (arithmetic shifts, as every compiler we build with
// does them).
int floor_log10_pow2(int e)
{
	return int((std::int64_t(e) * 661971961083) >> 41);
}

int floor_log10_three_quarters_pow2(int e)
{
	return int((std::int64_t(e) * 661971961083 - 274743187321) >> 41);
}

int floor_log2_pow10(int e)
{
	return int((std::int64_t(e) * 913124641741) >> 38);
}

// The shortest decimal f * 10^e that reads back to the normal double
// c * 2^q, and of those the nearest, on a tie the even one. The reals that
// read back to it span less than 10^(k+1) and at least 10^k, with
// 10^k <= 2^q: of s * 10^k and (s + 1) * 10^k around the double, and their
// neighbours at ten times the step, the one that reads back is the
// shortest (R. Giulietti, "The Schubfach way to render doubles", 2020). All
// is in quarter steps, the span's ends included where c is even.
void shortest_digits(int q, std::uint64_t c, std::uint64_t &f, int &e)
{
	const std::uint64_t c_min = std::uint64_t(1) << 52;
	std::uint64_t out = c & 1, cb = c << 2, cbr = cb + 2, cbl;
	int k;
	if (c != c_min || q == -1074) {
		cbl = cb - 2;
		k = floor_log10_pow2(q);
	} else {
		// Below a power of two the step down is half the step up.
		cbl = cb - 1;
		k = floor_log10_three_quarters_pow2(q);
	}
	int h = q + floor_log2_pow10(-k) + 2;
	const std::uint64_t(&g)[2] = POW10_G[k - POW10_K_MIN];
	std::uint64_t vb = round_to_odd(g, cb << h);
	std::uint64_t vbl = round_to_odd(g, cbl << h);
	std::uint64_t vbr = round_to_odd(g, cbr << h);
	std::uint64_t s = vb >> 2;
	if (s >= 100) {
		std::uint64_t sp10 = s / 10 * 10, tp10 = sp10 + 10;
		bool upin = vbl + out <= sp10 << 2;
		bool wpin = (tp10 << 2) + out <= vbr;
		if (upin != wpin) {
			f = upin ? sp10 : tp10;
			e = k;
			return;
		}
	}
	std::uint64_t t = s + 1;
	bool uin = vbl + out <= s << 2;
	bool win = (t << 2) + out <= vbr;
	e = k;
	if (uin != win) {
		f = uin ? s : t;
		return;
	}
	// Both: the nearer, on a tie the even.
	std::uint64_t mid = (s + t) << 1;
	f = vb < mid || (vb == mid && (s & 1) == 0) ? s : t;
}

// A normal double a > 0 as put_decimal wants it: its shortest digits
// written to buf, digits set to the first, their count without trailing
// zeros and the power of ten of the first.
void normal_decimal(double a, char *buf, const char *&digits, int &k, int &e)
{
	std::uint64_t bits;
	std::memcpy(&bits, &a, sizeof a);
	std::uint64_t c = (bits & ((std::uint64_t(1) << 52) - 1)) | std::uint64_t(1) << 52;
	int mq = 1075 - int(bits >> 52);
	std::uint64_t f;
	int e10;
	if (mq > 0 && mq < 53 && (c >> mq) << mq == c) {
		// An integer below 2^53: its own digits are the shortest.
		f = c >> mq;
		e10 = 0;
	} else {
		shortest_digits(-mq, c, f, e10);
	}
	// f < 10^17 as seventeen digits, then without its leading and
	// trailing zeros.
	buf[0] = char('0' + f / 10000000000000000);
	f %= 10000000000000000;
	put8(buf + 1, std::uint32_t(f / 100000000));
	put8(buf + 9, std::uint32_t(f % 100000000));
	std::uint64_t w0 = digit_values(buf + 1), w1 = digit_values(buf + 9);
	int first = buf[0] != '0' ? 0 : w0 ? 1 + lowest_bit(w0) / 8 : 9 + lowest_bit(w1) / 8;
	int last = w1 ? 9 + highest_bit(w1) / 8 : w0 ? 1 + highest_bit(w0) / 8 : 0;
	k = last - first + 1;
	e = e10 + 16 - first;
	digits = buf + first;
}

// n < 10^8 in as many digits as it has, with room for eight at p.
char *put_short_count(char *p, std::uint32_t n)
{
	char eight[16] = {}; // eight to read from any of the first eight
	put8(eight, n);
	std::uint64_t w = digit_values(eight);
	int lead = w ? lowest_bit(w) / 8 : 7; // the zeros before the first digit
	std::memcpy(p, eight + lead, 8);
	return p + 8 - lead;
}

} // namespace

char *format_count(char *p, unsigned long long n)
{
	if (n < 100000000)
		return put_short_count(p, std::uint32_t(n));
	if (n < 10000000000000000) {
		p = put_short_count(p, std::uint32_t(n / 100000000));
	} else {
		p = put_short_count(p, std::uint32_t(n / 10000000000000000));
		put8(p, std::uint32_t(n / 100000000 % 100000000));
		p += 8;
	}
	put8(p, std::uint32_t(n % 100000000));
	return p + 8;
}

namespace
{

// short_first: try the way of the short decimals first.
char *shortest(char *buf, double v, bool short_first)
{
	if (std::isnan(v))
		return std::copy_n("nan", 3, buf);
	double a = std::fabs(v);
	char dbuf[DIGITS_ROOM] = {};
	const char *digits;
	int k, e;
	if (a == 0)
		return std::signbit(v) ? std::copy_n("-0", 2, buf) : std::copy_n("0", 1, buf);
	if (std::isinf(a))
		return std::signbit(v) ? std::copy_n("-inf", 4, buf) : std::copy_n("inf", 3, buf);
	if (short_first && a >= 1e-8 && a < 1e15 && short_decimal(a, dbuf, digits, k, e))
		return put_decimal(buf, std::signbit(v), digits, k, e);
	// From 2^53 on, where %f is the shorter, to_chars writes the integer's
	// own digits rather than the shortest and zeros; a subnormal may have
	// several shortest forms, of which to_chars takes the nearest. Neither
	// is a figure of a log.
	if (a >= 0x1p53 || a < 0x1p-1022)
		return std::to_chars(buf, buf + SHORTEST_MAX, v).ptr;
	normal_decimal(a, dbuf, digits, k, e);
	return put_decimal(buf, std::signbit(v), digits, k, e);
}

} // namespace

char *format_shortest(char *buf, double v)
{
	return shortest(buf, v, true);
}

char *format_shortest_computed(char *buf, double v)
{
	return shortest(buf, v, false);
}

std::string format_shortest(double v)
{
	char buf[SHORTEST_MAX];
	return std::string(buf, format_shortest(buf, v));
}

std::string format_rounded(double v, int digits, int decimals)
{
	if (std::isnan(v))
		return "nan";
	v += 0.0; // -0 as 0
	char buf[64];
	char *end;
	// Fixed places are finer where v has more than digits - decimals digits
	// before the point; beyond 1e17 a double has no places to show.
	double a = std::fabs(v);
	if (decimals >= 0 && a < 1e17 && a >= std::pow(10.0, digits - decimals - 1)) {
		end =
		    std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr;
		if (decimals > 0) {
			while (end[-1] == '0')
				end--;
			if (end[-1] == '.')
				end--;
		}
	} else {
		end =
		    std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr;
	}
	return std::string(buf, end);
}
