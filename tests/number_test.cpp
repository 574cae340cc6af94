#include "number.h"
#include "reference_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

struct Case {
	const char *text;
	int used; // bytes taken, -1 for no number
	double value;
};

const double Inf = HUGE_VAL;

// 1e-401 with its point first: below the smallest double, whatever the
// count of its digits.
const std::string point_zeros_one = "." + std::string(400, '0') + "1";

const Case cases[] = {
    {"1e5x", 3, 1e5},
    {"1e", 1, 1},
    {"1e+", 1, 1},
    {"1E-2", 4, 0.01},
    {"1.e5", 4, 1e5},
    {".5", 2, 0.5},
    {"5.", 2, 5},
    {"-2.5e+3", 7, -2500},
    {"+7", 2, 7},
    {" \t\n\v\f\r3.5", 9, 3.5},
    {"0x1p3", 1, 0},
    {"-0X10", 2, -0.0},
    {".e5", -1, 0},
    {"-.", -1, 0},
    {"+", -1, 0},
    {"- 1", -1, 0},
    {"e5", -1, 0},
    {"", -1, 0},
    {"1e999999999", 11, Inf},
    {"-1e999999999999999999999", 24, -Inf},
    {"1e-999999999", 12, 0},
    {"-1e-400", 7, -0.0},
    {"0.0001e312", 10, 1e308},
    {"100e306", 7, 1e308},
    {"1000e306", 8, Inf},
    {"0e999999", 8, 0},
    {"4.9e-324", 8, 4.9406564584124654e-324},
    {"2.4703282292062328e-324", 23, 4.9406564584124654e-324},
    {"2.4703282292062327e-324", 23, 0},
    {"1.7976931348623158e308", 22, 1.7976931348623157e308},
    {"1.7976931348623159e308", 22, Inf},
    {"inf", 3, Inf},
    {"-INFinity", 9, -Inf},
    {"infinit", 3, Inf},
    {"in", -1, 0},
    {"5e-", 1, 5},
    {"1e0000000000000000005", 21, 1e5},
    {"1.5e-00022", 10, 1.5e-22},
    {"-0.0e-05", 8, -0.0},
    // A byte one past '9' after a one-digit exponent ends it.
    {"2e0:", 3, 2},
    {"2e-0:", 4, 2},
    {"2e1/", 3, 20},
    {point_zeros_one.c_str(), 402, 0},
};

TEST(Number, Table)
{
	for (const Case &c : cases) {
		double v = 12345;
		const char *end = c.text + std::strlen(c.text);
		const char *stop = read_number(c.text, end, v);
		if (c.used < 0) {
			EXPECT_EQ(stop, nullptr) << c.text;
			EXPECT_EQ(v, 12345) << c.text;
			continue;
		}
		ASSERT_NE(stop, nullptr) << c.text;
		EXPECT_EQ(stop - c.text, c.used) << c.text;
		EXPECT_EQ(v, c.value) << c.text;
		EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
	}
}

// The table through the padded reader, whatever bytes follow the text: digits
// would lengthen it, an exponent's letter or sign begin one.
TEST(Number, TablePadded)
{
	for (const Case &c : cases)
		for (const char *pad :
		     {"1234567890123456", "5e+1x23456789012", "e-12 34567890123"}) {
			std::string padded = std::string(c.text) + pad;
			const char *p = padded.data(), *end = p + std::strlen(c.text);
			double v = 12345;
			const char *stop = read_padded_number(p, end, v);
			if (c.used < 0) {
				EXPECT_EQ(stop, nullptr) << c.text;
				EXPECT_EQ(v, 12345) << c.text;
				continue;
			}
			ASSERT_NE(stop, nullptr) << c.text << pad;
			EXPECT_EQ(stop - p, c.used) << c.text << pad;
			EXPECT_EQ(v, c.value) << c.text << pad;
			EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text << pad;
		}
}

TEST(Number, NotANumber)
{
	const struct {
		const char *text;
		int used;
		bool negative;
	} cases[] = {{"nan", 3, false},
	             {"-NaN", 4, true},
	             {"nan(12_ab)x", 10, false},
	             {"nan(12", 3, false},
	             {"+nan()", 6, false}};
	for (const auto &c : cases) {
		double v = 0;
		const char *stop = read_number(c.text, c.text + std::strlen(c.text), v);
		ASSERT_NE(stop, nullptr) << c.text;
		EXPECT_EQ(stop - c.text, c.used) << c.text;
		EXPECT_TRUE(std::isnan(v)) << c.text;
		EXPECT_EQ(std::signbit(v), c.negative) << c.text;
	}
}

TEST(Number, StopsAtTheEndOfItsText)
{
	const char text[] = "12345";
	double v = 0;
	EXPECT_EQ(read_number(text, text + 3, v), text + 3);
	EXPECT_EQ(v, 123);
	EXPECT_EQ(read_number(text, text, v), nullptr);
}

TEST(Number, LongMantissasRoundCorrectly)
{
	std::string digits(250, '9');
	const char *cases[] = {"0.", "", "1e-300 ", "-"};
	for (const char *prefix : cases) {
		std::string text = prefix + digits + "e-260";
		double v = 0, want = std::strtod(text.c_str(), nullptr);
		ASSERT_NE(read_number(text.data(), text.data() + text.size(), v), nullptr) << text;
		EXPECT_EQ(v, want) << text;
	}
}

TEST(Number, AgreesWithStrtodOnRandomDecimals)
{
	std::mt19937_64 rng(7);
	const char alphabet[] = "0123456789.eE+-";
	for (int i = 0; i < 200000; i++) {
		std::string text;
		int n = 1 + int(rng() % 30);
		for (int j = 0; j < n; j++)
			text += alphabet[rng() % (sizeof alphabet - 1)];
		double want = 0, got = 0;
		int count = reference_lf(text.c_str(), &want);
		const char *stop = read_number(text.data(), text.data() + text.size(), got);
		ASSERT_EQ(stop != nullptr, count == 1) << text;
		if (count == 1) {
			ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
		}
	}
}

// Short mantissas with small exponents take a shortcut past from_chars;
// both must round exactly as strtod does, at the shortcut's limits too.
TEST(Number, ShortDecimalsRoundAsStrtod)
{
	const char *edges[] = {"9007199254740992",
	                       "9007199254740993",
	                       "9007199254740993e-22",
	                       "1234567890123456789",
	                       "12345678901234567890",
	                       "1e22",
	                       "1e23",
	                       "3e-22",
	                       "3e-23",
	                       "0.1",
	                       "1.7517994776528911",
	                       "000000000000000000001.5",
	                       "4503599627370497.5e1",
	                       "1.0E-05",
	                       "123.456e-3"};
	for (const char *text : edges) {
		double want = std::strtod(text, nullptr), got = 0;
		ASSERT_NE(read_number(text, text + std::strlen(text), got), nullptr) << text;
		EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
	}
	std::mt19937_64 rng(11);
	for (int i = 0; i < 300000; i++) {
		std::string digits = std::to_string(rng() >> (rng() % 64));
		size_t point = size_t(rng() % (digits.size() + 1));
		std::string text = digits.substr(0, point) + "." + digits.substr(point) + "e" +
		                   std::to_string(int(rng() % 61) - 30);
		double want = std::strtod(text.c_str(), nullptr), got = 0;
		ASSERT_NE(read_number(text.data(), text.data() + text.size(), got), nullptr)
		    << text;
		ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
	}
}

// n decimal digits, as text, plus a small r: "18446744073709551616" + 5.
std::string plus(std::string digits, unsigned r)
{
	for (size_t i = digits.size(); r && i-- > 0; r /= 10) {
		unsigned d = unsigned(digits[i] - '0') + r % 10;
		digits[i] = char('0' + d % 10);
		r += d >= 10 ? 10 : 0;
	}
	return digits;
}

// A mantissa of 20 digits does not fit 64 bits: k * 2^64 + r wraps round to
// r, which a fast path that takes 20 digits would read as r; the padded
// reader's too.
TEST(Number, MantissasBeyondSixtyFourBits)
{
	const char *multiples[] = {"18446744073709551616", "36893488147419103232",
	                           "55340232221128654848", "73786976294838206464",
	                           "92233720368547758080"};
	for (const char *base : multiples)
		for (unsigned r : {0u, 1u, 7u, 1000u, 123456789u}) {
			std::string m = plus(base, r);
			ASSERT_EQ(m.size(), 20u) << m;
			for (std::string text :
			     {m, m + "e-5", m.substr(0, 10) + "." + m.substr(10), "." + m,
			      m.substr(0, 1) + "." + m.substr(1), "-" + m + "E+2", m + ".0"}) {
				double want = std::strtod(text.c_str(), nullptr), got = 0, fast = 0;
				const char *stop =
				    read_number(text.data(), text.data() + text.size(), got);
				ASSERT_EQ(stop, text.data() + text.size()) << text;
				EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
				    << text << " read as " << got;
				std::string padded = text + std::string(16, ' ');
				const char *p = padded.data(), *end = p + text.size();
				ASSERT_EQ(read_padded_number(p, end, fast), end) << text;
				EXPECT_EQ(std::memcmp(&fast, &want, sizeof fast), 0)
				    << text << " read as " << fast;
			}
		}
}

// The decimal digits of n * f^k, n given in digits, f a small factor.
std::string times_power(std::string digits, unsigned f, int k)
{
	for (; k > 0; k--) {
		unsigned carry = 0;
		for (size_t i = digits.size(); i-- > 0;) {
			unsigned d = unsigned(digits[i] - '0') * f + carry;
			digits[i] = char('0' + d % 10);
			carry = d / 10;
		}
		for (; carry; carry /= 10)
			digits.insert(digits.begin(), char('0' + carry % 10));
	}
	return digits;
}

// Mantissas of 16 to 19 digits are converted by a product with a power of
// five, for decimal exponents from -96 to 64, and by the library beyond:
// random ones over that range and past both its ends, and the two decimals
// of 19 digits closest to the midpoint of two neighbouring doubles, below
// and above it, which round apart, and the midpoint itself where it has 19
// digits or fewer, which rounds to even.
TEST(Number, NineteenDigitsRoundAsStrtod)
{
	std::mt19937_64 rng(19);
	std::vector<std::string> texts;
	for (int i = 0; i < 50000; i++) {
		std::string digits = std::to_string(rng() % 9 + 1);
		for (size_t n = 15 + rng() % 4; n > 0; n--)
			digits += char('0' + rng() % 10);
		size_t point = size_t(rng() % 9);
		texts.push_back((rng() % 2 ? "-" : "") + digits.substr(0, point) + "." +
		                digits.substr(point) + "E" +
		                std::to_string(int(rng() % 241) - 130));
	}
	for (int i = 0; i < 5000; i++) {
		// The midpoint (2m + 1) * 2^-j, or * 2^j, with m of 53 bits.
		std::uint64_t m = (std::uint64_t(1) << 52) | (rng() >> 12);
		int j = int(rng() % 320);
		bool up = rng() % 4 == 0;
		std::string mid =
		    times_power(std::to_string(2 * m + 1), up ? 2 : 5, up ? j % 40 : j);
		int exp = up ? 0 : -j;
		if (mid.size() <= 19)
			texts.push_back(mid + "e" + std::to_string(exp));
		exp += int(mid.size()) - 19;
		std::string below = mid.substr(0, 19), above = plus(below, 1);
		for (const std::string &t : {below, above})
			if (t.size() == 19)
				texts.push_back(t.substr(0, 1) + "." + t.substr(1) + "e" +
				                std::to_string(exp + 18));
	}
	for (const std::string &text : texts) {
		double want = std::strtod(text.c_str(), nullptr), got = 0, fast = 0;
		ASSERT_EQ(read_number(text.data(), text.data() + text.size(), got),
		          text.data() + text.size())
		    << text;
		ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
		std::string padded = text + "0123456789012345";
		const char *p = padded.data(), *end = p + text.size();
		ASSERT_EQ(read_padded_number(p, end, fast), end) << text;
		ASSERT_EQ(std::memcmp(&fast, &want, sizeof fast), 0) << text;
	}
}

TEST(Number, Argument)
{
	EXPECT_EQ(parse_argument("12.5"), 12.5);
	EXPECT_EQ(parse_argument("  3s"), 3);
	EXPECT_EQ(parse_argument(""), 0);
	EXPECT_EQ(parse_argument("abc"), 0);
	EXPECT_EQ(parse_argument("0x10"), 0);
	EXPECT_EQ(parse_argument("1e999"), Inf);
	EXPECT_TRUE(std::isnan(parse_argument("nan")));
}

// The padded conversion reads what read_number reads, whatever follows the
// text's end.
TEST(Number, PaddedAgreesWithTheConversion)
{
	std::mt19937_64 rng(5);
	const char *bits[] = {"0", "1",        "9",        ".",   "e",    "E",   "-",   "+",
	                      " ", "00000000", "12345678", "e-4", "e-40", "inf", "nan", "x"};
	for (int i = 0; i < 200000; i++) {
		std::string text;
		for (size_t n = 1 + rng() % 8; n > 0; n--)
			text += bits[rng() % (sizeof bits / sizeof *bits)];
		double want = 0, got = 0;
		const char *stop = read_number(text.data(), text.data() + text.size(), want);
		// Digits after the end would lengthen the number, an exponent's
		// letter or sign would begin one, a blank would end it.
		const char pads[] = "0123456789e-+. ";
		std::string padded = text;
		for (int k = 0; k < 16; k++)
			padded += pads[rng() % (sizeof pads - 1)];
		const char *p = padded.data(), *end = p + text.size();
		const char *fstop = read_padded_number(p, end, got);
		ASSERT_EQ(fstop != nullptr, stop != nullptr) << text;
		if (!stop)
			continue;
		ASSERT_EQ(fstop - p, stop - text.data()) << text;
		ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
	}
}

// The short decimals are read without a loop, the rest the general way:
// each text at the short form's limits reads as strtod reads it, whatever
// follows its end.
TEST(Number, PaddedAtTheShortFormsLimits)
{
	const char *texts[] = {"1234567.12345678",  // seven digits before the point, fifteen in all
	                       "12345678.5",        // eight before the point
	                       "1.234567890123456", // sixteen digits
	                       "1.2345678901234567",
	                       "-9.9999959406831174E-01",
	                       "1.0000000000000001e-05",
	                       "1234567.123456789012",  // nineteen digits
	                       "1.2345678901234567890", // twenty
	                       "9.999999999999999999e-97",
	                       "1.234567890123456789e+65",
	                       "123456789012345",
	                       "1e22",
	                       "1e23",
	                       "1.5e+09",
	                       "1.5e-9",
	                       "1.5e123",
	                       "-0.0e-05",
	                       "+.5e1",
	                       "9007199254740993",
	                       "7.",
	                       "-.25E-2"};
	const char *pads[] = {"", "9", "e5", "5e", ".5", "e-1", " 1"};
	for (const char *text : texts)
		for (const char *pad : pads) {
			std::string padded = std::string(text) + pad + std::string(16, '7');
			const char *p = padded.data(), *end = p + std::strlen(text);
			double want = std::strtod(text, nullptr), got = 0;
			const char *stop = read_padded_number(p, end, got);
			ASSERT_EQ(stop, end) << text << " then " << pad;
			EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
			    << text << " then " << pad;
		}
}

} // namespace
