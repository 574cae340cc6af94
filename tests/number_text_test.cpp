#include "number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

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
		char want[64];
		auto r = std::to_chars(want, want + sizeof want, v);
		ASSERT_EQ(format_shortest(v), std::string(want, r.ptr)) << i;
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

} // namespace
