#include "compare.h"

#include "report_record.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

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

// The floor beside the relative test: it passes what the relative test
// fails where the norms differ by the floor or less, and decides nothing
// else.
TEST(Compare, Floor)
{
	struct Floor {
		double norm, target, eps, atol;
		int want;
		Rule rule;
		double difference;
	};
	const Floor cases[] = {
	    {1.000004, 1.0, 1e-5, 1e-3, 1, RULE_RELATIVE,
	     -1}, // both pass: the relative test decides
	    {1.000004, 1.0, 1e-5, 0.0, 1, RULE_RELATIVE, -1},             // the relative test alone
	    {3e-17, 1e-17, 1e-5, 1e-16, 1, RULE_ABSOLUTE, 3e-17 - 1e-17}, // the floor alone
	    {3e-17, 1e-17, 1e-5, 1e-17, 0, RULE_RELATIVE, -1},            // neither
	    {1.5, 1.0, 1e-5, 0.5, 1, RULE_ABSOLUTE, 0.5}, // the floor at exactly the difference
	    {1.5, 1.0, 1e-5, 0.49999999999999994, 0, RULE_RELATIVE, -1},
	    {3e-17, 1e-17, 1e-5, 0.0, 0, RULE_RELATIVE, -1},       // a zero floor is none
	    {1e-17, -1e-17, 1e-5, 1e-16, 1, RULE_ABSOLUTE, 2e-17}, // opposite signs near zero
	    {2.5, 2.5, NaN, 1.0, 1, RULE_ABSOLUTE, 0},             // the floor needs no tolerance
	    {-1.0, 5.0, 0.0, 10.0, 1, RULE_SKIP, 0},               // a skip stays a skip
	    {100.0, 100.5, -1.0, 1.0, 0, RULE_ONE_SIDED, 0}, // a one-sided test takes no floor
	    {NaN, 0.0, 1e-5, 1.0, 0, RULE_RELATIVE, -1},
	    {0.0, NaN, 1e-5, 1.0, 0, RULE_RELATIVE, -1},
	    {Inf, 1.0, 1e-5, 1e300, 0, RULE_RELATIVE, -1},
	    {1.0, -Inf, 1e-5, 1e300, 0, RULE_RELATIVE, -1},
	    {Inf, Inf, 1e-5, 1.0, 0, RULE_RELATIVE, -1}, // inf - inf is NaN
	};
	for (const Floor &c : cases) {
		Judgement j = judge(c.norm, c.target, c.eps, c.atol);
		const std::string at = std::to_string(c.norm) + " " + std::to_string(c.target) +
		                       " eps " + std::to_string(c.eps) + " atol " +
		                       std::to_string(c.atol);
		EXPECT_EQ(j.verdict, c.want) << at;
		EXPECT_EQ(j.rule, c.rule) << at;
		if (c.difference >= 0) {
			EXPECT_EQ(j.difference, c.difference) << at;
		}
		// The relative test's own judgement where the floor did not decide.
		if (j.rule != RULE_ABSOLUTE) {
			Judgement alone = judge(c.norm, c.target, c.eps);
			EXPECT_EQ(j.verdict, alone.verdict) << at;
			EXPECT_TRUE(j.difference == alone.difference ||
			            (std::isnan(j.difference) && std::isnan(alone.difference)))
			    << at;
		}
	}
	// The margin where the floor decided is the difference over the floor.
	double margin = 0;
	EXPECT_TRUE(case_margin(RULE_ABSOLUTE, 0.25, 1e-5, margin, 0.5));
	EXPECT_EQ(margin, 0.5);
	EXPECT_FALSE(case_margin(RULE_ONE_SIDED, 0.25, 1e-5, margin, 0.5));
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
