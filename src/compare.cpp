#include "compare.h"

#include <cmath>

Judgement judge(double norm, double target_nrm, double target_eps)
{
	// -1 is the solver's way of saying "nothing to check".
	if (norm == -1.0)
		return {1, RULE_SKIP, 0};
	// A negative tolerance asks only that the norm exceed the target;
	// -0.0 and NaN are not less than zero and take the relative test.
	if (target_eps < 0)
		return {norm > target_nrm ? 1 : 0, RULE_ONE_SIDED, 0};
	// Extended precision where the platform has it, so that a ratio
	// within rounding distance of the tolerance is judged alike on every
	// x86 build. The denominator is the signed sum on purpose.
	long double n = norm;
	long double t = target_nrm;
	long double ratio = 2 * std::fabs(n - t) / (n + t);
	return {target_eps > ratio ? 1 : 0, RULE_RELATIVE, double(ratio)};
}

int compare(double norm, double target_nrm, double target_eps)
{
	return judge(norm, target_nrm, target_eps).verdict;
}
