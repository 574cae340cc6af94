#include "compare.h"

#include <cmath>

namespace
{

Judgement relative(double norm, double target_nrm, double target_eps)
{
	// -1 is the solver's way of saying "nothing to check".
	if (norm == -1.0)
		return {1, RULE_SKIP, 0};
	// A negative tolerance asks only that the norm exceed the target;
	// -0.0 and NaN are not less than zero and take the relative test.
	if (target_eps < 0)
		return {norm > target_nrm ? 1 : 0, RULE_ONE_SIDED, 0};
	// Equal norms agree under any tolerance of 0 or more, 0 and 0 too
	// (whose ratio would be 0/0); a NaN tolerance agrees with nothing.
	if (norm == target_nrm && std::isfinite(norm))
		return {target_eps >= 0 ? 1 : 0, RULE_RELATIVE, 0};
	// Extended precision where the platform has it, so that a ratio
	// within rounding distance of the tolerance is judged alike on every
	// x86 build. The sum of the magnitudes, not the signed sum, which is
	// the same for norms of 0 or more and lets no negative sum pass any
	// difference: the ratio is never negative.
	long double n = norm;
	long double t = target_nrm;
	long double ratio = 2 * std::fabs(n - t) / (std::fabs(n) + std::fabs(t));
	return {target_eps > ratio ? 1 : 0, RULE_RELATIVE, double(ratio)};
}

} // namespace

Judgement judge(double norm, double target_nrm, double target_eps, double atol)
{
	Judgement j = relative(norm, target_nrm, target_eps);
	// The floor, for a value near zero whose relative difference is
	// rounding: in double, as the norms are written. It never fails a case
	// that the relative test passed, nor touches a skip or a one-sided one.
	if (j.verdict || j.rule != RULE_RELATIVE || !(atol > 0))
		return j;
	double d = std::fabs(norm - target_nrm);
	if (d <= atol)
		return {1, RULE_ABSOLUTE, d};
	return j;
}

int compare(double norm, double target_nrm, double target_eps)
{
	return judge(norm, target_nrm, target_eps).verdict;
}
