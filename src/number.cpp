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
// digits and a power of ten; the decimals of at most 19 digits, nearly all
// of those in a log, are converted from it, by one IEEE operation where that
// is exact, else by a 128-bit product with a power of five; the library's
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
// is longer, holds no digit, or runs past end; then scan_sixteen or
// scan_mantissa reads it.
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

// The exponent of one or two digits at d.end, if one is there, into d,
// read at once, the bytes after the text being readable. False where it
// has more digits or runs past end; then scan_exponent reads it.
[[gnu::always_inline]] inline bool scan_short_exponent(const char *end, Decimal &d)
{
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

// The short decimals that make up most of a log, scanned without a loop or
// a call, the bytes after the text being readable: a sign, a short
// mantissa, and a short exponent. False where the text is of another form
// or runs past end; then scan_sixteen or scan_decimal reads it.
[[gnu::always_inline]] inline bool scan_short_decimal(const char *p, const char *end, Decimal &d)
{
	p = scan_sign(p, end, d);
	if (!scan_short_mantissa(p, end, d))
		return false;
	return scan_short_exponent(end, d);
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

// The powers of five from 5^POW5_MIN to 5^POW5_MAX as 128-bit fractions,
// each scaled by a power of two into [2^127, 2^128) and rounded down: the
// second factor of the product below. The range holds the decimal
// exponents of the numbers of a log, and its products are normal doubles
// whatever the 19 digits; the rest goes to the library.
constexpr int POW5_MIN = -96, POW5_MAX = 64;

struct U128 {
	std::uint64_t hi, lo;
};

struct Pow5Table {
	U128 of[POW5_MAX - POW5_MIN + 1];
};

// A natural number of up to 384 bits, for the table's making: 32-bit limbs,
// the lowest first, so that a limb times five or a remainder times 2^32
// fits in 64 bits.
constexpr int LIMBS = 12;
struct Big {
	std::uint32_t limb[LIMBS];
};

constexpr Big big_power_of_two(int n)
{
	Big b{};
	b.limb[n / 32] = std::uint32_t(1) << (n % 32);
	return b;
}

constexpr int bit_length(const Big &b)
{
	int i = LIMBS - 1;
	while (i > 0 && b.limb[i] == 0)
		i--;
	int n = 0;
	while (n < 32 && b.limb[i] >> n)
		n++;
	return 32 * i + n;
}

constexpr Big times_five(Big b)
{
	std::uint64_t carry = 0;
	for (std::uint32_t &l : b.limb) {
		std::uint64_t x = std::uint64_t(l) * 5 + carry;
		l = std::uint32_t(x);
		carry = x >> 32;
	}
	return b;
}

// b / 5, rounded down: dividing k times by five is dividing by 5^k,
// rounded down.
constexpr Big over_five(Big b)
{
	std::uint64_t rem = 0;
	for (int i = LIMBS - 1; i >= 0; i--) {
		std::uint64_t x = rem << 32 | b.limb[i];
		b.limb[i] = std::uint32_t(x / 5);
		rem = x % 5;
	}
	return b;
}

constexpr std::uint64_t limb_at(const Big &b, int i)
{
	return i >= 0 && i < LIMBS ? b.limb[i] : 0;
}

// The 64 bits of b from bit pos on; the bits below bit 0 are zeros.
constexpr std::uint64_t bits_from(const Big &b, int pos)
{
	int i = pos >= 0 ? pos / 32 : -((31 - pos) / 32), sh = pos - 32 * i;
	std::uint64_t w = (limb_at(b, i) | limb_at(b, i + 1) << 32) >> sh;
	return sh ? w | limb_at(b, i + 2) << (64 - sh) : w;
}

// The top 128 bits of b, rounded down; zeros below where it is shorter.
constexpr U128 top_bits(const Big &b)
{
	int n = bit_length(b);
	return {bits_from(b, n - 64), bits_from(b, n - 128)};
}

// For q = -k, the top 128 bits of 2^TOP / 5^k, rounded down, are
// 2^(127 + z) / 5^k, rounded down, where 5^k has z bits: as 5^k lies in
// (2^(z - 1), 2^z), the quotient lies in (2^(TOP - z), 2^(TOP - z + 1)).
constexpr int TOP = 32 * LIMBS - 1;

constexpr Pow5Table pow5_table()
{
	Pow5Table t{};
	Big p = big_power_of_two(0);
	for (int q = 0; q <= POW5_MAX; q++, p = times_five(p))
		t.of[q - POW5_MIN] = top_bits(p);
	Big r = big_power_of_two(TOP);
	for (int q = -1; q >= POW5_MIN; q--) {
		r = over_five(r);
		t.of[q - POW5_MIN] = top_bits(r);
	}
	return t;
}
constexpr Pow5Table POW5 = pow5_table();

// floor(q log2 10), the binary exponent of 10^q, in a multiply and a shift.
constexpr int log2_pow10(int q)
{
	return (q * 217706) >> 16;
}

// The facts the product below builds on, for every q of the table, where
// 5^|q| has z bits: 2^TOP / 5^|q| has the bits said above, and the binary
// exponent of 10^q is q + z - 1, or for q = -k, -k - z.
constexpr bool pow5_table_holds()
{
	Big p = big_power_of_two(0), r = big_power_of_two(TOP);
	for (int k = 0; k <= POW5_MAX || -k >= POW5_MIN; k++) {
		int z = bit_length(p);
		if (k <= POW5_MAX && log2_pow10(k) != k + z - 1)
			return false;
		if (k > 0 && -k >= POW5_MIN &&
		    (log2_pow10(-k) != -k - z || bit_length(r) != TOP - z + 1 || z + 127 > TOP))
			return false;
		p = times_five(p);
		r = over_five(r);
	}
	return true;
}
static_assert(pow5_table_holds(), "the powers of five and the binary exponents of ten");

// The full product of two 64-bit words.
[[gnu::always_inline]] inline U128 multiply(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
	__extension__ typedef unsigned __int128 u128;
	u128 x = u128(a) * b;
	return {std::uint64_t(x >> 64), std::uint64_t(x)};
#else
	std::uint64_t al = a & 0xFFFFFFFF, ah = a >> 32, bl = b & 0xFFFFFFFF, bh = b >> 32;
	std::uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
	std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFF) + (hl & 0xFFFFFFFF);
	return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), mid << 32 | (ll & 0xFFFFFFFF)};
#endif
}

// A decimal of at most 19 digits, not zero, with an exponent q in the
// table's range, rounded to the nearest double (ties to even) from the top
// 128 bits C of the 192-bit product of its digits, shifted up to the top
// of their word, and the table's fraction. That fraction is short of the
// exact one by less than a unit, so the exact product's top lies in
// [C, C + 2): the rounding is the exact one unless the bits of C below the
// double's 53 and a rounding bit are all zeros, or all ones in C's last
// unit, where exact values and halfway cases fall too. False for those,
// which the library reads. The second product, of the fraction's low word,
// is needed only where its carry can reach those bits.
[[gnu::always_inline]] inline bool power_product(std::uint64_t digits, std::ptrdiff_t q,
                                                 bool negative, double &out)
{
	if (digits == 0 || q < POW5_MIN || q > POW5_MAX)
		return false;
	const U128 &t = POW5.of[q - POW5_MIN];
	int lz = 63 - highest_bit(digits);
	U128 c = multiply(digits << lz, t.hi);
	const std::uint64_t nine = 0x1FF; // the bits below 53 + 1 + 1 from the top
	if ((c.hi & nine) == nine) {
		std::uint64_t carry = multiply(digits << lz, t.lo).hi;
		c.lo += carry;
		c.hi += c.lo < carry;
	}
	int upper = int(c.hi >> 63);
	int shift = upper + 9;
	std::uint64_t below = c.hi & ((std::uint64_t(1) << shift) - 1);
	std::uint64_t ones = (std::uint64_t(1) << shift) - 1;
	if ((below == 0 && c.lo == 0) || (below == ones && c.lo == ~std::uint64_t(0)))
		return false;
	std::uint64_t m = c.hi >> shift; // 53 bits and the rounding bit
	m = (m + (m & 1)) >> 1;
	// The exponent of the double, biased: 2^(1023 + 52 + 128 - 64 - 53)
	// scales a product of 2^127 from a digit word of 2^63 to one.
	std::uint64_t e = std::uint64_t(log2_pow10(int(q)) + 1086 + upper - lz);
	const std::uint64_t hidden = std::uint64_t(1) << 52;
	if (m == 2 * hidden) {
		m = hidden;
		e++;
	}
	std::uint64_t bits = std::uint64_t(negative) << 63 | e << 52 | (m & (hidden - 1));
	std::memcpy(&out, &bits, sizeof out);
	return true;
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

// The padded number at p of sixteen digits in two words, the point among
// them, and up to three more, which a third word holds, nineteen in all,
// with a short exponent, into d. False where it is not of that form; then
// scan_decimal reads it. Tried only where the short scan fails, out of the
// way of the shorter numbers, whose registers it would take.
[[gnu::always_inline]] inline bool scan_sixteen(const char *p, const char *end, Decimal &d)
{
	const char *m = scan_sign(p, end, d);
	// The text ends within end only from m + 17 on, where the third word
	// is read.
	if (end - m < 17)
		return false;
	std::uint64_t w = load_le64(m);
	int before = digits_in(w);
	if (before == 8 || m[before] != '.')
		return false;
	std::uint64_t keep = low_bytes(before);
	std::uint64_t joined = (w & keep) | (load_le64(m + 1) & ~keep);
	std::uint64_t more = load_le64(m + 9), last = load_le64(m + 17);
	int j = digits_in(last);
	if (digits_in(joined) < 8 || digits_in(more) < 8 || j > 3)
		return false;
	d.digits = digits_value(joined, 8) * pow10_int[8] + digits_value(more, 8);
	if (j > 0)
		d.digits = d.digits * pow10_int[j] + digits_value(last, j);
	d.count = 16 + j;
	d.exponent = before - d.count;
	d.end = m + 17 + j;
	return d.end <= end && scan_short_exponent(end, d);
}

// The number at p, after white space, from its decimal where that can be
// told, else by the library.
template <bool PADDED>
[[gnu::noinline]] const char *read_decimal(const char *p, const char *end, double &out)
{
	Decimal d;
	if (((PADDED && scan_sixteen(p, end, d)) || scan_decimal<PADDED>(p, end, d)) &&
	    (exact_value(d, out) ||
	     (d.count <= 19 && power_product(d.digits, d.exponent, d.negative, out))))
		return d.end;
	return read_by_library(p, end, out);
}

// A short number with an exponent beyond 10^22, rare in a log: the general
// way, out of the short way's, whose registers it would take.
[[gnu::cold]] [[gnu::noinline]] const char *read_large_exponent(const char *p, const char *end,
                                                                double &out)
{
	return read_decimal<true>(p, end, out);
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
	return read_large_exponent(p, end, out);
}

double parse_argument(const char *s)
{
	double v = 0;
	read_number(s, s + std::strlen(s), v);
	return v;
}
