#ifndef NORMCHECK_COMPARE_H
#define NORMCHECK_COMPARE_H

// The acceptance test of one test case: 1 when the computed norm agrees with
// the expected one under the tolerance, else 0.
int compare(double norm, double target_nrm, double target_eps);

#endif
