#include "number.h"

#include "word.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

[[gnu::always_inline]] inline bool is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

[[gnu::always_inline]] inline bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// The text is read eight bytes at a time (SWAR), as little-endian words.
const std::uint64_t ZEROS = 0x3030303030303030; // "00000000"
const std::uint64_t HIGH = 0x8080808080808080;

// The eight bytes from q as a word, and in n how many of them lie before
// end. Where the bytes after end are readable (PADDED) it is one load;
// else the bytes before end are copied, and NUL bytes stand for the rest,
// which no digit, point or blank is.
template <bool PADDED> std::uint64_t word_at(const char *q, const char *end, int &n)
{
	std::ptrdiff_t left = end - q;
	n = left < 8 ? int(left) : 8;
	if (PADDED || left >= 8)
		return load_le64(q);
	char b[8] = {};
	std::memcpy(b, q, size_t(n));
	return load_le64(b);
}

// How many bytes of w from the lowest on are digits. A byte below '0'
// borrows when '0' is taken from it, and one above '9' carries into its
// high bit when 0x46 is added; either spoils only the bytes above it.
[[gnu::always_inline]] inline int digits_in(std::uint64_t w)
{
	std::uint64_t x = ((w + 0x4646464646464646) | (w - ZEROS)) & HIGH;
	return x ? lowest_bit(x) / 8 : 8;
}

// The value of the n digits (1 to 8) at the bottom of w: shifted to the
// top, with zeros coming in below, eight digits in three multiply-adds.
// Taking '0' from each byte borrows nothing out of a digit.
[[gnu::always_inline]] inline std::uint64_t digits_value(std::uint64_t w, int n)
{
	w = (w - ZEROS) << (64 - 8 * n);
	w = w * 10 + (w >> 8); // each byte pair: its two digits' value
	const std::uint64_t pairs = 0x000000FF000000FF;
	return (((w & pairs) * (100 + (1000000ULL << 32))) +
	        (((w >> 16) & pairs) * (1 + (10000ULL << 32)))) >>
	       32;
}

// The bytes of w that are c, as their high bits; exact in every byte.
[[gnu::always_inline]] inline std::uint64_t bytes_equal(std::uint64_t w, char c)
{
	const std::uint64_t low = ~HIGH;
	std::uint64_t x = w ^ (0x0101010101010101 * (unsigned char)c);
	return ~(((x & low) + low) | x) & HIGH;
}

// The low n bytes of a word (n from 0 to 8).
std::uint64_t low_bytes(int n)
{
	return n < 8 ? (std::uint64_t(1) << (8 * n)) - 1 : ~std::uint64_t(0);
}

// How many of the lowest bytes are flagged in high bits f, up to n.
int leading(std::uint64_t f, int n)
{
	std::uint64_t other = ~f & HIGH;
	return std::min(other ? lowest_bit(other) / 8 : 8, n);
}

// The powers of ten that are exact as doubles.
const double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

const std::uint64_t pow10_int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// A run of digits read: where it ended, its value appended to what came
// before, and the count of digits so far. Past 19 digits the value is of no
// use, and the count says so.
struct Digits {
	const char *end;
	std::uint64_t m;
	long count;
};

template <bool PADDED>
Digits read_digits(const char *q, const char *end, std::uint64_t m, long count)
{
	for (;;) {
		int left;
		std::uint64_t w = word_at<PADDED>(q, end, left);
		int n = std::min(digits_in(w), left);
		if (n > 0) {
			m = m * pow10_int[n] + digits_value(w, n);
			q += n;
			count += n;
		}
		if (n < 8)
			return {q, m, count};
	}
}

// The first byte from p on that is no white space; blanks a word at a time.
template <bool PADDED> const char *skip_space(const char *p, const char *end)
{
	for (;;) {
		int left;
		std::uint64_t w = word_at<PADDED>(p, end, left);
		int n = leading(bytes_equal(w, ' '), left);
		p += n;
		if (n < 8)
			break;
	}
	while (p < end && is_space(*p))
		p++;
	return p;
}

// The short decimals that make up most of a log, read without a loop, the
// bytes after the text being readable: up to seven digits before the point
// and fifteen digits in all. The digits before and after the point come
// together in one word, from two loads a byte apart. False where the text
// is longer, holds no digit, or runs past end; then the long way reads it.
[[gnu::always_inline]] inline bool read_short(const char *p, const char *end, std::uint64_t &m,
                                              long &frac, const char *&q)
{
	std::uint64_t w = load_le64(p);
	int before = digits_in(w);
	if (before == 8)
		return false;
	if (p[before] != '.') {
		// No point: an integer.
		if (before == 0)
			return false;
		m = digits_value(w, before);
		frac = 0;
		q = p + before;
		return q <= end;
	}
	std::uint64_t keep = low_bytes(before);
	std::uint64_t joined = (w & keep) | (load_le64(p + 1) & ~keep);
	int n = digits_in(joined);
	if (n == 0)
		return false;
	m = digits_value(joined, n);
	if (n == 8) {
		std::uint64_t more = load_le64(p + 9);
		int k = digits_in(more);
		if (k == 8)
			return false;
		if (k > 0)
			m = m * pow10_int[k] + digits_value(more, k);
		n += k;
	}
	frac = n - before;
	q = p + n + 1;
	return q <= end;
}

// Clinger's fast path, the first step of from_chars too: a mantissa of at
// most 19 digits and below 2^53, times or divided by a power of ten up to
// 10^22, is exact in both factors, so one IEEE operation rounds it
// correctly. Most numbers in a log take it; from_chars reads the rest. Off
// where double arithmetic runs in extended precision (x87), which would
// round twice.
template <bool PADDED>
bool read_simple(const char *p, const char *end, double &v, const char *&stop)
{
#if FLT_EVAL_METHOD == 0
	std::uint64_t m;
	long frac;
	const char *q;
	if (!PADDED || !read_short(p, end, m, frac, q)) {
		Digits d = read_digits<PADDED>(p, end, 0, 0);
		q = d.end;
		frac = 0;
		if (q < end && *q == '.') {
			d = read_digits<PADDED>(q + 1, end, d.m, d.count);
			frac = long(d.end - q - 1);
			q = d.end;
		}
		if (d.count == 0 || d.count > 19)
			return false;
		m = d.m;
	}
	long e = 0;
	if (q < end && (*q | 0x20) == 'e') {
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
	v = e < 0 ? double(m) / POW10[-e] : double(m) * POW10[e];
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

template <bool PADDED> const char *read_decimal(const char *p, const char *end, double &out)
{
	p = skip_space<PADDED>(p, end);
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
	if (read_simple<PADDED>(p, end, v, stop)) {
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

} // namespace

const char *read_number(const char *p, const char *end, double &out)
{
	return read_decimal<false>(p, end, out);
}

const char *read_padded_number(const char *p, const char *end, double &out)
{
#if FLT_EVAL_METHOD == 0
	// The short decimals without an exponent of more than two digits, the
	// most of a log, straight through; the rest the long way.
	const char *s = p < end && is_space(*p) ? skip_space<true>(p, end) : p;
	bool neg = s < end && *s == '-';
	const char *d = s + (s < end && (*s == '-' || *s == '+'));
	std::uint64_t m;
	long frac;
	const char *q;
	if (d < end && read_short(d, end, m, frac, q)) {
		// An exponent of one or two digits; a longer one, or one that runs
		// past end, the long way.
		long e = 0;
		if ((*q | 0x20) == 'e') {
			const char *r = q + 1;
			bool eneg = *r == '-';
			r += *r == '-' || *r == '+';
			unsigned d0 = unsigned((unsigned char)r[0]) - '0',
			         d1 = unsigned((unsigned char)r[1]) - '0';
			if (d0 <= 9) {
				bool two = d1 <= 9;
				if (two && is_digit(r[2]))
					return read_decimal<true>(p, end, out);
				e = two ? long(d0 * 10 + d1) : long(d0);
				q = r + 1 + two;
				if (q > end)
					return read_decimal<true>(p, end, out);
				e = eneg ? -e : e;
			}
		}
		e -= frac;
		if (m <= (std::uint64_t(1) << 53) && e >= -22 && e <= 22) {
			double v = e < 0 ? double(m) / POW10[-e] : double(m) * POW10[e];
			out = neg ? -v : v;
			return q;
		}
	}
#endif
	return read_decimal<true>(p, end, out);
}

double parse_argument(const char *s)
{
	double v = 0;
	read_number(s, s + std::strlen(s), v);
	return v;
}
