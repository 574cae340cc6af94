#ifndef NORMCHECK_VERDICT_OPTIONS_H
#define NORMCHECK_VERDICT_OPTIONS_H

// What a run asks of the verdict: the command line's options.
struct VerdictOptions {
	bool all = false;    // judge every test case, not only up to the first failure
	bool strict = false; // every way for a broken run to pass is a failure
	double warn_margin = 0.9;
	const char *baseline = nullptr; // the report of --baseline, or null
	double drift = 1e-6;            // --drift: DEFAULT_DRIFT (baseline.h)
};

#endif
