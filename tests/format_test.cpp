/*
 * Holds format_g to fixed strings for chosen values and, under glibc, to snprintf's output for
 * 200000 values from a fixed seed.
 */
#include "format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace
{

TEST(Format, Table)
{
	// Six significant digits with trailing zeros dropped turn 1.000004 into 1; exponent 5 stays
	// plain (100000), while 6 goes scientific (1e+06).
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
TEST(Format, AgreesWithGlibcPrintf)
{
	std::mt19937_64 rng(3);
	for (int i = 0; i < 200000; i++) {
		std::uint64_t bits = rng();
		double v;
		std::memcpy(&v, &bits, sizeof v);
		// Random bits mostly give very large or tiny numbers; odd rounds take everyday sizes
		// instead, such as 1234567 / 10^3, printed as 1234.57.
		if (i % 2)
			v = double(rng() % 2000000) / std::pow(10.0, double(rng() % 12));
		char want[64];
		std::snprintf(want, sizeof want, "%g", v);
		ASSERT_EQ(format_g(v), want) << i;
	}
}
#endif

} // namespace
