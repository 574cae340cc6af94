#include "compare.h"

#include <cmath>

int compare(double norm, double target_nrm, double target_eps)
{
	// -1 is the solver's way of saying "nothing to check".
	if (norm == -1.0)
		return 1;
	// A negative tolerance asks only that the norm exceed the target;
	// -0.0 and NaN are not less than zero and take the relative test.
	if (target_eps < 0)
		return norm > target_nrm ? 1 : 0;
	// Extended precision where the platform has it, so that a ratio
	// within rounding distance of the tolerance is judged as the x87
	// original judged it. The denominator is the signed sum on purpose.
	long double n = norm;
	long double t = target_nrm;
	long double ratio = 2 * std::fabs(n - t) / (n + t);
	return target_eps > ratio ? 1 : 0;
}
