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
	    {-1.000004, -1.0, 1e-5, 1}, // the same for negative norms
	    {-1.000004, -1.0, 1e-7, 0},
	    {2.5, 2.5, 0.0, 1}, // equal norms agree under a tolerance of 0
	    {2.5, 2.5, -0.0, 1},
	    {-2.5, -2.5, 0.0, 1},
	    {2.5, 2.5, 1e-12, 1},
	    {0.0, 0.0, 0.0, 1}, // and so do 0 and 0, whose ratio is 0/0
	    {0.0, -0.0, 1.0, 1},
	    {2.5, 2.5, NaN, 0}, // a NaN tolerance takes the relative test and fails
	    {0.0, 0.0, NaN, 0},
	    {Inf, Inf, 1.0, 0}, // equal, but not finite
	    {-Inf, -Inf, 1.0, 0},
	    {NaN, NaN, 1.0, 0},
	    // Norms of opposite sign, or of a negative sum: the magnitudes'
	    // sum makes their ratio 2 or near it, never negative.
	    {-3.0, 1.0, 1e-5, 0},
	    {-1.0000001, 1.0, 1e-5, 0},
	    {-2.0, 1.0, 1e-5, 0},
	    {-5e10, 1.0, 1e-5, 0},
	    {1.0, -3.0, 1e-5, 0},
	    {1.0, -1.0, 0.0, 0},
	    {1.0, -1.0, 2.0, 0}, // a ratio of exactly 2 is not below 2
	    {1.0, -1.0, 2.5, 1},
	    {-5.0, -10.0, 0.0, 0}, // the ratio is 2/3
	    {-5.0, -10.0, 0.6, 0},
	    {-5.0, -10.0, 0.7, 1},
	    {1.0, 2.0, -0.0, 0}, // -0 takes the relative test
	    {-5.0, -10.0, -0.0, 0},
	    {-1.0, 5.0, 0.0, 1}, // the skip value
	    {-1.0, NaN, NaN, 1},
	    {150.0, 100.0, -1.0, 1}, // one-sided test
	    {100.0, 100.0, -1.0, 0},
	    {50.0, 100.0, -1.0, 0},
	    {-3.0, 1.0, -1.0, 0},
	    {150.0, 100.0, -1e-300, 1}, // the magnitude plays no part
	    {NaN, 1.0, 1.0, 0},
	    {1.0, NaN, 1.0, 0},
	    {Inf, 1.0, 1.0, 0},
	    {Inf, 1.0, -1.0, 1},
	};
	for (const Case &c : cases) {
		Judgement j = judge(c.norm, c.target, c.eps);
		EXPECT_EQ(j.verdict, c.want) << c.norm << " " << c.target << " " << c.eps;
		EXPECT_EQ(compare(c.norm, c.target, c.eps), c.want);
		// The relative difference, and so the margin, is never negative.
		EXPECT_FALSE(j.difference < 0) << c.norm << " " << c.target << " " << j.difference;
	}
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
