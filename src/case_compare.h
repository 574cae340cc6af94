#ifndef NORMCHECK_CASE_COMPARE_H
#define NORMCHECK_CASE_COMPARE_H

// A judged case compared with its partner in the baseline: its change since,
// and what --strict makes of the changes. Which case is the partner is the
// baseline's to say (baseline.h).

#include "baseline.h"

#include <string>
#include <vector>

// A case of the baseline's figures, its margin computed as this run's.
BaseFigures base_figures(const BaseCase &c);

// Sets r.change against partner (null: the baseline has no such case), from
// r's verdict as it stands.
void compare_case(CaseRecord &r, const BaseCase *partner, double drift);

// With --cpu-drift: r's CPU time against partner's (null: none), and
// whether it is slower, grown by more than the fraction cpu_drift. A case
// without a time on either side, or with a negative one, is not slower.
void compare_cpu(CaseRecord &r, const BaseCase *partner, double cpu_drift);

// The finding that --strict with --cpu-drift makes of a slower case, or
// empty.
std::string cpu_finding(const CaseRecord &r, double cpu_drift);

// The finding that --strict makes of r's change, or empty.
std::string change_finding(const CaseRecord &r, double drift);

// All a case's comparison with its partner (null: none): its change, unreached
// where the baseline stopped before it, with --cpu-drift its CPU time;
// returns the findings that --strict makes of them.
std::vector<std::string> compare_with(CaseRecord &r, const BaseCase *partner, bool unreached,
                                      const VerdictOptions &opt);

// The log's missing cases in s, where the log was read to its end (complete),
// and the changes' counts on; returns the finding that --strict makes of
// them, or empty.
std::string count_missing(Baseline &b, const BaseLog *log, bool complete, const VerdictOptions &opt,
                          Summary &s);

// The finding that --strict makes of a log's missing cases, or empty.
std::string missing_finding(const std::vector<MissingCase> &missing);

#endif
