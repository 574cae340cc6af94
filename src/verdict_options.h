#ifndef NORMCHECK_VERDICT_OPTIONS_H
#define NORMCHECK_VERDICT_OPTIONS_H

// What --drift defaults to: a relative change of the computed norm beyond
// it is a drift. Far above a change of reduction order (about 1e-15), below
// the tolerances that numerical tests set (1e-5 to 1e-8 relative).
constexpr double DEFAULT_DRIFT = 1e-6;

// The longest --label, in bytes: a commit, a pipeline's number or a date,
// with room to spare.
constexpr unsigned LABEL_MAX_BYTES = 256;

struct Policy;

// What a run asks of the verdict: the command line's options.
struct VerdictOptions {
	bool all = false;    // judge every test case, not only up to the first failure
	bool strict = false; // every way for a broken run to pass is a failure
	double warn_margin = 0.9;
	const char *baseline = nullptr; // the report of --baseline, or null
	double drift = DEFAULT_DRIFT;   // --drift
	const char *label = nullptr;    // --label: the run's name (a commit, a date), or null
	// --tolerances and --atol (policy.h), or null where neither is given:
	// each case is judged as its log says.
	const Policy *policy = nullptr;
	// --cpu-drift: a case whose CPU time grew by more than this fraction of
	// the baseline's is slower; below 0, CPU times are not compared.
	double cpu_drift = -1;
};

#endif
