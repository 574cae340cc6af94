#include "number.h"

#include "word.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// A number is read in three steps: its text is scanned into a decimal,
// digits and a power of ten; the decimals that one IEEE operation converts
// exactly, most of those in a log, are converted so; the library's
// from_chars reads the rest.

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

const std::uint64_t pow10_int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The first byte from p on that is no white space; blanks a word at a time.
// Most numbers stand right where they are looked for.
template <bool PADDED>
[[gnu::always_inline]] inline const char *skip_space(const char *p, const char *end)
{
	if (p == end || !is_space(*p))
		return p;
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

// A decimal number's text, scanned but not converted: the number is
// digits times ten to the exponent, with its sign. count is how many
// digits the mantissa has, leading zeros included; past 19, digits may
// have wrapped round and is of no use.
struct Decimal {
	std::uint64_t digits;
	std::ptrdiff_t exponent;
	std::ptrdiff_t count;
	bool negative;
	const char *end; // the first byte after the text
};

// Appends the run of digits at q to d's mantissa; returns where it ends.
template <bool PADDED> const char *append_digits(const char *q, const char *end, Decimal &d)
{
	for (;;) {
		int left;
		std::uint64_t w = word_at<PADDED>(q, end, left);
		int n = std::min(digits_in(w), left);
		if (n > 0) {
			d.digits = d.digits * pow10_int[n] + digits_value(w, n);
			q += n;
			d.count += n;
		}
		if (n < 8)
			return q;
	}
}

// The mantissa at p, of any length, into d; false where it holds no digit.
template <bool PADDED> bool scan_mantissa(const char *p, const char *end, Decimal &d)
{
	d.digits = 0;
	d.count = 0;
	d.exponent = 0;
	const char *q = append_digits<PADDED>(p, end, d);
	if (q < end && *q == '.') {
		const char *point = q;
		q = append_digits<PADDED>(q + 1, end, d);
		d.exponent = -(q - point - 1);
	}
	d.end = q;
	return d.count > 0;
}

// The short mantissas that make up most of a log, read without a loop, the
// bytes after the text being readable: up to seven digits before the point
// and fifteen digits in all. The digits before and after the point come
// together in one word, from two loads a byte apart. False where the text
// is longer, holds no digit, or runs past end; then scan_mantissa reads it.
[[gnu::always_inline]] inline bool scan_short_mantissa(const char *p, const char *end, Decimal &d)
{
	std::uint64_t w = load_le64(p);
	int before = digits_in(w);
	if (before == 8)
		return false;
	if (p[before] != '.') {
		// No point: an integer.
		if (before == 0)
			return false;
		d.digits = digits_value(w, before);
		d.count = before;
		d.exponent = 0;
		d.end = p + before;
		return d.end <= end;
	}
	std::uint64_t keep = low_bytes(before);
	std::uint64_t joined = (w & keep) | (load_le64(p + 1) & ~keep);
	int n = digits_in(joined);
	if (n == 0)
		return false;
	d.digits = digits_value(joined, n);
	if (n == 8) {
		std::uint64_t more = load_le64(p + 9);
		int k = digits_in(more);
		if (k == 8)
			return false;
		if (k > 0)
			d.digits = d.digits * pow10_int[k] + digits_value(more, k);
		n += k;
	}
	d.count = n;
	d.exponent = before - n;
	d.end = p + n + 1;
	return d.end <= end;
}

// The sign at p, if one is there, into d; returns the byte after it.
[[gnu::always_inline]] inline const char *scan_sign(const char *p, const char *end, Decimal &d)
{
	d.negative = p < end && *p == '-';
	return p + (p < end && (*p == '-' || *p == '+'));
}

// The exponent at d.end, if one is there, into d, digit by digit. Its value
// saturates far beyond any double's range.
void scan_exponent(const char *end, Decimal &d)
{
	if (d.end == end || (*d.end | 0x20) != 'e')
		return;
	const char *r = d.end + 1;
	bool neg = r < end && *r == '-';
	if (r < end && (*r == '+' || *r == '-'))
		r++;
	if (r == end || !is_digit(*r))
		return;
	std::ptrdiff_t e = 0;
	for (; r < end && is_digit(*r); r++)
		if (e < 100000000)
			e = e * 10 + (*r - '0');
	d.exponent += neg ? -e : e;
	d.end = r;
}

// The decimal number at p into d: a sign, a mantissa of any length and an
// exponent. False where there is none ("inf", "nan" or no number).
template <bool PADDED> bool scan_decimal(const char *p, const char *end, Decimal &d)
{
	p = scan_sign(p, end, d);
	if (!scan_mantissa<PADDED>(p, end, d))
		return false;
	scan_exponent(end, d);
	return true;
}

// The short decimals that make up most of a log, scanned without a loop or
// a call, the bytes after the text being readable: a sign, a short
// mantissa, and an exponent of one or two digits read at once. False where
// the text is of another form or runs past end; then scan_decimal reads it.
[[gnu::always_inline]] inline bool scan_short_decimal(const char *p, const char *end, Decimal &d)
{
	p = scan_sign(p, end, d);
	if (!scan_short_mantissa(p, end, d))
		return false;
	const char *q = d.end;
	if ((*q | 0x20) != 'e')
		return true;
	const char *r = q + 1;
	bool neg = *r == '-';
	r += *r == '-' || *r == '+';
	unsigned d0 = unsigned((unsigned char)r[0]) - '0', d1 = unsigned((unsigned char)r[1]) - '0';
	if (d0 > 9)
		return true; // no exponent
	bool two = d1 <= 9;
	const char *stop = r + 1 + two;
	if ((two && is_digit(r[2])) || stop > end)
		return false;
	std::ptrdiff_t e = two ? std::ptrdiff_t(d0 * 10 + d1) : std::ptrdiff_t(d0);
	d.exponent += neg ? -e : e;
	d.end = stop;
	return true;
}

// The powers of ten that are exact as doubles.
const double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Clinger's fast path, the first step of from_chars too: a mantissa of at
// most 19 digits and below 2^53, times or divided by a power of ten up to
// 10^22, is exact in both factors, so one IEEE operation rounds it
// correctly. False for the rest. Off where double arithmetic runs in
// extended precision (x87), which would round twice.
[[gnu::always_inline]] inline bool exact_value(const Decimal &d, double &out)
{
#if FLT_EVAL_METHOD == 0
	std::ptrdiff_t e = d.exponent;
	if (d.count > 19 || d.digits > (std::uint64_t(1) << 53) || e < -22 || e > 22)
		return false;
	double v = e < 0 ? double(d.digits) / POW10[-e] : double(d.digits) * POW10[e];
	out = d.negative ? -v : v;
	return true;
#else
	(void)d, (void)out;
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

// The number at p the hard way, by the library's from_chars: the long
// mantissas and the large exponents, which it rounds correctly too, "inf",
// "infinity" and "nan(...)" in any case, and the text that holds no
// number. from_chars reads strtod's decimal forms, but neither a plus sign
// nor hexadecimal.
[[gnu::cold]] [[gnu::noinline]] const char *read_by_library(const char *p, const char *end,
                                                            double &out)
{
	bool neg = false;
	if (p < end && (*p == '+' || *p == '-')) {
		neg = *p++ == '-';
		if (p < end && *p == '-') // from_chars would take a second sign
			return nullptr;
	}
	double v;
	auto res = std::from_chars(p, end, v, std::chars_format::general);
	if (res.ec == std::errc::result_out_of_range)
		v = at_least_one(p, res.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
	else if (res.ec != std::errc())
		return nullptr;
	out = neg ? -v : v;
	return res.ptr;
}

// The number at p, after white space, from its decimal where that is
// exact, else by the library.
template <bool PADDED>
[[gnu::noinline]] const char *read_decimal(const char *p, const char *end, double &out)
{
	Decimal d;
	if (scan_decimal<PADDED>(p, end, d) && exact_value(d, out))
		return d.end;
	return read_by_library(p, end, out);
}

} // namespace

const char *read_number(const char *p, const char *end, double &out)
{
	return read_decimal<false>(skip_space<false>(p, end), end, out);
}

// The short decimals, most of those in a log, straight through without a
// call; the rest by the general scan, out of line, so that the short way
// needs no stack frame.
const char *read_padded_number(const char *p, const char *end, double &out)
{
	p = skip_space<true>(p, end);
	Decimal d;
	if (!scan_short_decimal(p, end, d))
		return read_decimal<true>(p, end, out);
	if (exact_value(d, out))
		return d.end;
	return read_by_library(p, end, out);
}

double parse_argument(const char *s)
{
	double v = 0;
	read_number(s, s + std::strlen(s), v);
	return v;
}
