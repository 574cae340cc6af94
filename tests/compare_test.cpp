#include "compare.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

struct Case {
	double norm, target, eps;
	int want;
};

TEST(Compare, Table)
{
	const Case cases[] = {
	    {1.000004, 1.0, 1e-5, 1}, // relative difference about 4e-6
	    {1.000004, 1.0, 1e-7, 0},
	    {2.5, 2.5, 0.0, 0}, // 0 is not below a tolerance of 0
	    {2.5, 2.5, 1e-12, 1},
	    {0.0, 0.0, 1.0, 0},  // 0/0 is NaN, and NaN never passes
	    {1.0, -1.0, 0.0, 0}, // zero sum: infinite ratio
	    {1.0, -1.0, 1e300, 0},
	    {-5.0, -10.0, 0.0, 1}, // negative sum gives a negative ratio
	    {-1.0, 5.0, 0.0, 1},   // the skip value
	    {-1.0, NaN, NaN, 1},
	    {150.0, 100.0, -1.0, 1}, // one-sided test
	    {100.0, 100.0, -1.0, 0},
	    {50.0, 100.0, -1.0, 0},
	    {150.0, 100.0, -1e-300, 1}, // the magnitude plays no part
	    {1.0, 2.0, -0.0, 0},        // -0 takes the relative test
	    {-5.0, -10.0, -0.0, 1},
	    {1.0, 1.0, NaN, 0}, // a NaN tolerance takes the relative test and fails
	    {NaN, 1.0, 1.0, 0},
	    {1.0, NaN, 1.0, 0},
	    {Inf, 1.0, 1.0, 0},
	    {Inf, 1.0, -1.0, 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(compare(c.norm, c.target, c.eps), c.want)
		    << c.norm << " " << c.target << " " << c.eps;
}

TEST(Compare, ExtendedPrecisionAtTheEdge)
{
	// In double the ratio rounds to exactly 1e-5 and fails; in the x87's
	// 64-bit significand it stays below and passes.
#ifdef NORMCHECK_VALGRIND
	GTEST_SKIP() << "valgrind computes long double in double precision";
#endif
	int want = LDBL_MANT_DIG >= 64 ? 1 : 0;
	EXPECT_EQ(compare(1.751816995735258, 1.7517994776528911, 1e-5), want);
}

} // namespace
