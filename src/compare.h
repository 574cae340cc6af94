#ifndef NORMCHECK_COMPARE_H
#define NORMCHECK_COMPARE_H

// Which rule of the acceptance test decided a test case: RULE_ABSOLUTE is
// the floor of --atol or a policy's atol=, which passed a case that the
// relative test failed.
enum Rule { RULE_SKIP, RULE_ONE_SIDED, RULE_RELATIVE, RULE_ABSOLUTE };

// The acceptance test's decision with the figures behind it.
struct Judgement {
	int verdict;       // 1 pass, 0 fail
	Rule rule;         // the rule that gave the verdict
	double difference; // relative test: the relative difference; absolute:
	                   // |computed - expected|; else 0
};

// The acceptance test of one test case, with its figures, under a floor
// atol (0: none): a case that the relative test fails passes where the
// norms differ by atol or less.
Judgement judge(double norm, double target_nrm, double target_eps, double atol = 0);

// The acceptance test of one test case: 1 when the computed norm agrees with
// the expected one under the tolerance, else 0.
int compare(double norm, double target_nrm, double target_eps);

#endif
