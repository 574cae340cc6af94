#ifndef NORMCHECK_RANDOM_LOGS_H
#define NORMCHECK_RANDOM_LOGS_H

#include <random>
#include <string>

// A random log that is hard on a scanner: markers cut by chunk edges, lines
// of 253 to 256 and 507 to 509 bytes, NUL, lone CR and CR LF, numbers of
// every form at the edge of the tolerance, negative norms, equal norms under
// zero tolerances, and test cases written at full precision, several norm
// lines each.
std::string random_log(std::mt19937_64 &rng);

#endif
