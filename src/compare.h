#ifndef NORMCHECK_COMPARE_H
#define NORMCHECK_COMPARE_H

// Which rule of the acceptance test decided a test case.
enum Rule { RULE_SKIP, RULE_ONE_SIDED, RULE_RELATIVE };

// The acceptance test's decision with the figures behind it.
struct Judgement {
	int verdict;       // 1 pass, 0 fail
	Rule rule;         // the rule that gave the verdict
	double difference; // the relative difference, for the relative test; else 0
};

// The acceptance test of one test case, with its figures.
Judgement judge(double norm, double target_nrm, double target_eps);

// The acceptance test of one test case: 1 when the computed norm agrees with
// the expected one under the tolerance, else 0.
int compare(double norm, double target_nrm, double target_eps);

#endif
