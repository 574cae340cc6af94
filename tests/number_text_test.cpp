#include "number_text.h"
#include "pow10_table.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

TEST(NumberText, Table)
{
	const struct {
		double v;
		const char *want;
	} cases[] = {{13.75, "13.75"},
	             {1e-5, "1e-05"},
	             {100000, "100000"},
	             {1e6, "1e+06"},
	             {1.000004, "1"},
	             {-0.0, "-0"},
	             {1e300, "1e+300"},
	             {7.777777777e243, "7.77778e+243"},
	             {std::numeric_limits<double>::infinity(), "inf"},
	             {-std::numeric_limits<double>::infinity(), "-inf"},
	             {std::numeric_limits<double>::quiet_NaN(), "nan"},
	             {-std::numeric_limits<double>::quiet_NaN(), "-nan"}};
	for (const auto &c : cases)
		EXPECT_EQ(format_g(c.v), c.want) << c.v;
}

#ifdef __GLIBC__
// glibc's printf is the C99 %g that the reports follow.
TEST(NumberText, AgreesWithGlibcPrintf)
{
	std::mt19937_64 rng(3);
	for (int i = 0; i < 200000; i++) {
		std::uint64_t bits = rng();
		double v;
		std::memcpy(&v, &bits, sizeof v);
		if (i % 2)
			v = double(rng() % 2000000) / std::pow(10.0, double(rng() % 12));
		char want[64];
		std::snprintf(want, sizeof want, "%g", v);
		ASSERT_EQ(format_g(v), want) << i;
	}
}
#endif

// A figure rounded for a person: significant digits, or the places where
// those are finer, no trailing zeros; beyond 1e17 and for NaN and the
// infinities, no places.
TEST(NumberText, RoundedTable)
{
	const double inf = std::numeric_limits<double>::infinity();
	const struct {
		double v;
		int digits, decimals;
		const char *want;
	} cases[] = {{39.999919999089784, 6, -1, "39.9999"},
	             {4.999980000112756e-06, 6, -1, "4.99998e-06"},
	             {0.99999, 6, -1, "0.99999"},
	             {0.9999996, 6, -1, "1"},
	             {0.1, 6, -1, "0.1"},
	             {372.12999999999994, 4, 2, "372.13"},
	             {1343.2699999999988, 4, 2, "1343.27"},
	             {1.5, 4, 2, "1.5"},
	             {10, 4, 2, "10"},
	             {9.99951, 4, 2, "10"},
	             {0.0012345, 4, 2, "0.001234"},
	             {-0.0625, 4, 2, "-0.0625"},
	             {-0.0, 4, 2, "0"},
	             {123456789.999, 4, 2, "123456790"},
	             {1e17, 4, 2, "1e+17"},
	             {inf, 4, 2, "inf"},
	             {-inf, 6, -1, "-inf"},
	             {-std::numeric_limits<double>::quiet_NaN(), 6, -1, "nan"}};
	for (const auto &c : cases)
		EXPECT_EQ(format_rounded(c.v, c.digits, c.decimals), c.want) << c.v;
}

TEST(NumberText, ShortestTable)
{
	const double inf = std::numeric_limits<double>::infinity();
	const struct {
		double v;
		const char *want;
	} cases[] = {{0.1, "0.1"},
	             {1e-5, "1e-05"},
	             {1.000004, "1.000004"},
	             {0.30000000000000004, "0.30000000000000004"},
	             {-0.0, "-0"},
	             {123456789, "123456789"},
	             {1e22, "1e+22"},
	             {5e-324, "5e-324"},
	             {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
	             {1.7976931348623157e308, "1.7976931348623157e+308"},
	             {inf, "inf"},
	             {-inf, "-inf"},
	             {std::numeric_limits<double>::quiet_NaN(), "nan"},
	             {-std::numeric_limits<double>::quiet_NaN(), "nan"}};
	for (const auto &c : cases)
		EXPECT_EQ(format_shortest(c.v), c.want) << c.want;
}

// Every double reads back from its shortest form to the same bits, and no
// form with one significant digit less does.
TEST(NumberText, ShortestReadsBackAndIsShortest)
{
	std::mt19937_64 rng(11);
	for (int i = 0; i < 200000; i++) {
		std::uint64_t bits = rng();
		double v;
		std::memcpy(&v, &bits, sizeof v);
		if (!std::isfinite(v))
			continue;
		std::string s = format_shortest(v);
		// strtod, as readers read: MinGW's from_chars misreads a few.
		char *end = nullptr;
		double back = std::strtod(s.c_str(), &end);
		ASSERT_EQ(end, s.c_str() + s.size()) << s;
		ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << s;
		std::string sig; // the significant digits
		for (size_t k = 0; k < s.size() && s[k] != 'e'; k++)
			if (s[k] >= '0' && s[k] <= '9' && !(sig.empty() && s[k] == '0'))
				sig += s[k];
		while (!sig.empty() && sig.back() == '0')
			sig.pop_back();
		size_t digits = sig.size();
		// An integer written out in full may have more digits than it
		// needs, and still be the shortest text.
		if (digits < 2 || s.find_first_of(".e") == std::string::npos)
			continue;
		char shorter[64];
		std::snprintf(shorter, sizeof shorter, "%.*e", int(digits) - 2, v);
		double near = std::strtod(shorter, nullptr);
		ASSERT_NE(std::memcmp(&near, &v, sizeof v), 0) << s << " and " << shorter;
	}
}

// The shortest form is that of C++'s to_chars, on decimals of every length
// and power (where a fast way is taken for short ones) and on any bits.
TEST(NumberText, ShortestIsThatOfToChars)
{
	std::mt19937_64 rng(17);
	char text[64];
	for (int i = 0; i < 1000000; i++) {
		double v;
		if (i % 4 == 0) {
			std::uint64_t bits = rng();
			std::memcpy(&v, &bits, sizeof v);
		} else {
			// A decimal of 1 to 17 digits, often with zeros, near every
			// power of ten that matters, and its neighbours.
			int digits = 1 + int(rng() % 17);
			unsigned long long m = rng() % 100000000000000000ull;
			if (rng() % 3 == 0)
				m = m / 1000 * 1000;
			std::snprintf(text, sizeof text, "%llu", m);
			text[digits] = '\0';
			std::string t =
			    std::string(text) + "e" + std::to_string(int(rng() % 40) - 24);
			v = std::strtod(t.c_str(), nullptr);
			if (i % 4 == 3)
				v = std::nextafter(v, rng() % 2 ? 0.0 : 1e300);
			if (rng() % 2)
				v = -v;
		}
		if (std::isnan(v))
			continue;
		char want[64], computed[SHORTEST_MAX];
		auto r = std::to_chars(want, want + sizeof want, v);
		ASSERT_EQ(format_shortest(v), std::string(want, r.ptr)) << i;
		ASSERT_EQ(std::string(computed, format_shortest_computed(computed, v)),
		          std::string(want, r.ptr))
		    << i;
	}
	// 999999999999999.75 is the first power of ten's last step: below 1e15,
	// but of 16 digits.
	for (double v : {1e-8, 1e15, 999999999999999.0, 999999999999999.75, 0.001, 0.0001, 100000.0,
	                 1e14, 0.1, 2.5e-8})
		for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
			char want[64];
			auto r = std::to_chars(want, want + sizeof want, w);
			EXPECT_EQ(format_shortest(w), std::string(want, r.ptr));
		}
}

// On every binary exponent of the normal doubles, its first and last
// steps and a few between, both signs: each row of the powers of ten is
// taken by some of them.
TEST(NumberText, ShortestIsThatOfToCharsOnEveryExponent)
{
	std::mt19937_64 rng(23);
	const std::uint64_t frac = (std::uint64_t(1) << 52) - 1;
	for (std::uint64_t ex = 1; ex < 2047; ex++)
		for (int j = 0; j < 24; j++) {
			std::uint64_t m = j < 4   ? std::uint64_t(j)
			                  : j < 8 ? frac - std::uint64_t(j - 4)
			                          : rng() & frac;
			std::uint64_t bits = ex << 52 | m | (j % 2 ? std::uint64_t(1) << 63 : 0);
			double v;
			std::memcpy(&v, &bits, sizeof v);
			char want[64], computed[SHORTEST_MAX];
			auto r = std::to_chars(want, want + sizeof want, v);
			ASSERT_EQ(format_shortest(v), std::string(want, r.ptr)) << ex << " " << j;
			ASSERT_EQ(std::string(computed, format_shortest_computed(computed, v)),
			          std::string(want, r.ptr))
			    << ex << " " << j;
		}
}

// Counts as to_chars writes them: each length, its bounds, and random ones.
TEST(NumberText, CountIsThatOfToChars)
{
	std::mt19937_64 rng(29);
	std::vector<unsigned long long> counts = {
	    0, 1, 9, 10, 99999999, 100000000, 9999999999999999, 10000000000000000, ~0ull};
	for (unsigned long long p = 1; p < 10000000000000000000ull; p *= 10)
		counts.insert(counts.end(), {p - 1, p, p + 1, p * 7});
	for (int i = 0; i < 100000; i++)
		counts.push_back(rng() >> (rng() % 64));
	for (unsigned long long n : counts) {
		char want[24], got[COUNT_ROOM];
		auto r = std::to_chars(want, want + sizeof want, n);
		ASSERT_EQ(std::string(got, format_count(got, n)), std::string(want, r.ptr)) << n;
	}
}

// A number in exact arithmetic: 32-bit limbs, the lowest first.
struct Big {
	std::vector<std::uint32_t> limb;
};

Big big_one()
{
	return Big{{1}};
}

void times_ten(Big &b)
{
	std::uint64_t carry = 0;
	for (auto &l : b.limb) {
		std::uint64_t x = std::uint64_t(l) * 10 + carry;
		l = std::uint32_t(x);
		carry = x >> 32;
	}
	if (carry)
		b.limb.push_back(std::uint32_t(carry));
}

void over_ten(Big &b)
{
	std::uint64_t rest = 0;
	for (size_t i = b.limb.size(); i-- > 0;) {
		std::uint64_t x = rest << 32 | b.limb[i];
		b.limb[i] = std::uint32_t(x / 10);
		rest = x % 10;
	}
	while (b.limb.size() > 1 && b.limb.back() == 0)
		b.limb.pop_back();
}

int bit_length(const Big &b)
{
	int n = int(b.limb.size()) * 32;
	for (std::uint32_t top = b.limb.back(); !(top & 0x80000000u) && n > 0; top <<= 1)
		n--;
	return n;
}

bool bit(const Big &b, long i)
{
	return i >= 0 && size_t(i / 32) < b.limb.size() && (b.limb[size_t(i / 32)] >> (i % 32) & 1);
}

// Bits from..from+63 of b, shifted up by up (up may be negative).
std::uint64_t bits_of(const Big &b, long up, long from, int count)
{
	std::uint64_t w = 0;
	for (int i = count - 1; i >= 0; i--)
		w = w << 1 | std::uint64_t(bit(b, from + i - up));
	return w;
}

// The powers of ten of the shortest conversion, each worked out again:
// g = floor(10^-k * 2^(125 - r)) + 1 with 2^r <= 10^-k < 2^(r+1).
TEST(NumberText, PowersOfTenAreExact)
{
	for (int k = POW10_K_MIN; k <= POW10_K_MAX; k++) {
		Big g;
		long up; // g before the + 1 is n * 2^up, floored
		if (k <= 0) {
			Big n = big_one();
			for (int i = 0; i < -k; i++)
				times_ten(n);
			int r = bit_length(n) - 1;
			g = n;
			up = 125 - r;
		} else {
			Big n = big_one();
			for (int i = 0; i < k; i++)
				times_ten(n);
			// 2^r <= 10^-k: r = -(bit length of 10^k - 1), which is that of
			// 10^k, no power of two.
			int r = -bit_length(n);
			// 2^(125 - r) / 10^k, ten at a time.
			int shift = 125 - r;
			g.limb.assign(size_t(shift / 32 + 1), 0);
			g.limb.back() = 1u << (shift % 32);
			for (int i = 0; i < k; i++)
				over_ten(g);
			up = 0;
		}
		// Of the 126 bits of g, the upper and the lower 63, plus one.
		std::uint64_t hi = bits_of(g, up, 63, 63), lo = bits_of(g, up, 0, 63);
		lo++;
		if (lo >> 63) {
			lo &= ~(std::uint64_t(1) << 63);
			hi++;
		}
		ASSERT_EQ(hi, POW10_G[k - POW10_K_MIN][0]) << k;
		ASSERT_EQ(lo, POW10_G[k - POW10_K_MIN][1]) << k;
	}
}

} // namespace
