#ifndef NORMCHECK_REPORT_RECORD_H
#define NORMCHECK_REPORT_RECORD_H

// What a report is told: each judged case, and at the end the summary.

#include "compare.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The longest path of a log that a report names, in bytes: an operand's,
// as long as the system passes one (Linux: 32 pages of 4 KiB; Windows: a
// command line of 32767 UTF-16 units, each of up to 3 bytes). A list's and
// a folder's names are within the system's limit on a path, far shorter;
// an operand beyond it is a log that cannot be read, and its report names
// it.
#ifdef _WIN32
constexpr size_t PATH_BYTES = 32767 * 3;
#else
constexpr size_t PATH_BYTES = 32 * 4096;
#endif

// The longest text of a finding, or of why a log could not be read, that
// a report holds: a sentence, a case's name and a few figures, or the
// system's message for an error. A longer one is cut at a character.
constexpr size_t NOTE_MAX_BYTES = 1024;

// A finding of --strict, as its message says it: the line it was found on
// (0: the log as a whole, which the reports write without a line) and what
// was found.
struct Warning {
	unsigned long long line;
	std::string what;
};

// What became of a case since the baseline of --baseline, matched by its
// log's key and its name (the n-th case of a name in a log with the n-th of
// that name in the baseline's), one of these in the order that decides:
//   newly_failing      passed in the baseline, fails now;
//   fixed              failed in the baseline, passes now;
//   reference_changed  its expected norm or its tolerance is not the
//                      baseline's, bit for bit, or its floor (atol) not
//                      the same (the computed norm's move is then the
//                      test's own change, not the code's);
//   drifted            the computed norm's relative change (shift below)
//                      is beyond --drift (default 1e-6), or it is NaN;
//   moved              the computed norm is not the baseline's bit for bit,
//                      its relative change within --drift;
//   same               the computed norm is the baseline's bit for bit (a
//                      NaN the same as a NaN: no report tells them apart);
//   new                the baseline has no such case;
//   missing            the baseline has it, this run not (a MissingCase in
//                      the summary, never a CaseRecord), where the scan read
//                      the log to its end: a case the scan did not reach
//                      (stopped at a failing case, or the log cut short) is
//                      not judged, not missing.
// CHANGE_NONE: no baseline. The names are the JSON report's, in change_name().
enum ChangeKind {
	CHANGE_NONE,
	CHANGE_SAME,
	CHANGE_MOVED,
	CHANGE_DRIFTED,
	CHANGE_REFERENCE_CHANGED,
	CHANGE_NEWLY_FAILING,
	CHANGE_FIXED,
	CHANGE_NEW,
	CHANGE_MISSING,
	CHANGE_KINDS
};

// A case as the baseline has it: the figures a writer draws its move from.
// The margin is the baseline's own, computed from these figures as the
// run computes today's (has_margin false where the rule is not relative or
// the tolerance not positive).
struct BaseFigures {
	double computed = 0, expected = 0, tolerance = 0;
	double atol = 0; // the floor it was judged with (0: none)
	bool has_margin = false;
	double margin = 0;
	bool pass = false;    // the baseline's verdict of the case
	bool has_cpu = false; // with --cpu-drift: the case's CPU time there
	double cpu = 0;
};

// A case's change, for every report format: the kind, and for a case the
// baseline has (every kind but new and none) its figures and the relative
// change of the computed norm, |computed - base| / |base| (0 where they
// are equal or both NaN, infinite where only the base is zero, NaN where
// only one is NaN).
struct CaseChange {
	ChangeKind kind = CHANGE_NONE;
	bool has_base = false;
	// A new case beyond where the baseline's log stopped (at its first
	// failure, without --all, or where it could not be read): the
	// baseline did not reach it, and cannot say whether it is new.
	bool unreached = false;
	BaseFigures base;
	double shift = 0;
	bool slower = false; // with --cpu-drift: its CPU time grew beyond the fraction
};

// A case of the baseline that this run of its log does not have: its name
// as the baseline's report gives it, its number there, and its figures.
struct MissingCase {
	unsigned long long number = 0;
	std::string name;
	BaseFigures base;
};

// The count of each change of a log's (or a suite's) cases; on: a
// baseline was given, and the reports show them.
struct ChangeCounts {
	bool on = false;
	unsigned long long n[CHANGE_KINDS] = {};
	bool cpu = false;              // --cpu-drift: the slower cases are counted
	unsigned long long slower = 0; // beside the changes, as a case may be both
};

// What a suite's JSON cannot carry exactly, told in its summary's "exact"
// list: the bytes of a log's path or key, or of a case's name or text, that are
// not UTF-8 (value: their hex); a path of "-" (standard input, which the
// log's report calls stdin); the sign of a NaN computed norm ("-nan"),
// which a failure message shows.
struct ExactValue {
	unsigned long long log = 0;  // 1, 2, ... in the suite's order
	unsigned long long kase = 0; // 0: of the log
	std::string field;           // "log", "key", "name", "text" or "computed"
	std::string value;
};

// A log of the baseline that a suite did not judge, with its cases.
struct MissingLog {
	std::string log;
	std::vector<MissingCase> cases;
	unsigned long long place =
	    0; // in a shard's report: 1 + its index among the baseline's logs
};

// What a known-failure rule of the policy made of a case: none (no such
// rule, or under --strict a finding failed its failing test all the same),
// an expected failure (its test failed, which fails nothing), or an
// unexpected pass (its test passed; under --strict that is a finding, which
// fails the case, still counted as an unexpected pass so that the reader
// sees why its log failed).
enum Known { KNOWN_NONE, KNOWN_XFAIL, KNOWN_XPASS };

// One judged test case, with everything a report shows of it.
struct CaseRecord {
	unsigned long long number = 0; // 1, 2, ... in log order
	unsigned long long line = 0;   // where its closing chunk starts, 1-based
	unsigned long long offset = 0; // the byte offset of that chunk
	std::string text;              // the closing text as the failure message has it (raw bytes)
	std::string name;    // its own name from its text (raw bytes), or empty: then "case N"
	std::string message; // the failure message, when the acceptance test failed
	double computed = 0, expected = 0, tolerance = 0; // the tolerance it was judged with
	Rule rule = RULE_RELATIVE;
	double difference = 0; // for the relative test, and |computed - expected| for the floor
	bool has_margin = false;
	double margin = 0; // difference over tolerance (or over the floor, where it decided)
	// Under a policy (--tolerances, --atol): the floor it was judged with,
	// and where it and the tolerance came from: "line N" (the log's EPS= on
	// that line), "log" (none: its default), "--atol", or a rule's
	// "FILE:LINE". Without one, none of these is shown.
	bool has_policy = false;
	double atol = 0;
	std::string tolerance_from, atol_from;
	bool accepted = false;  // the acceptance test passed
	bool pass = false;      // the case passed: accepted, and under --strict no finding
	bool near_miss = false; // passed with a margin above the warning margin
	bool xfail = false;     // a rule of the policy says it is known to fail
	Known known = KNOWN_NONE;
	std::string xfail_from; // that rule, "FILE:LINE"
	bool has_cpu = false;   // a time line was read before it
	double cpu = 0, cpu_delta = 0;
	std::vector<Warning> warnings;        // the findings that concern it
	unsigned long long more_warnings = 0; // findings beyond those kept
	CaseChange change;                    // since the baseline, where one is given
};

struct Summary {
	// passed includes skipped: the passing cases with the computed norm -1;
	// expected failures (xfailed) and unexpected passes (xpassed) are
	// neither passed nor failed (under --strict an unexpected pass fails
	// its log all the same: failing_cases())
	unsigned long long cases = 0, passed = 0, failed = 0, skipped = 0, near_misses = 0;
	unsigned long long xfailed = 0, xpassed = 0;
	unsigned long long findings = 0; // every finding, of the cases and of the log
	bool has_worst = false;
	double worst_margin = 0;
	unsigned long long worst_case = 0;
	unsigned long long bytes = 0; // bytes read of the log
	bool complete = false;        // the log was read to its end
	int verdict = 0;
	bool has_cpu = false;
	double cpu = 0;                // CPU time of the last time line read
	std::vector<Warning> warnings; // findings that concern no case
	unsigned long long more_warnings = 0;
	std::string trouble; // why the log could not be opened or read to its end, or empty
	// The log as a whole fails, as a test of its own: trouble, a verdict of 0
	// without a failing case, or under --strict a finding that concerns no case.
	bool log_fails = false;
	ChangeCounts changes;             // of its cases and its missing ones, with a baseline
	std::vector<MissingCase> missing; // the baseline's cases that the log no longer has
	// The policy's rules that matched no case of the log ("FILE:LINE"), in
	// a log's own call; in a suite's, the suite tells those of no log.
	std::vector<std::string> unused_rules;
};

// Whether a margin takes the place of the worst so far (where there is
// one): a margin of NaN (a ratio of NaN) is the worst there is.
inline bool worse_margin(double margin, bool has_worst, double worst)
{
	return !has_worst || (!std::isnan(worst) && (std::isnan(margin) || margin > worst));
}

// The cases that fail their log: the failed ones, and under --strict the
// unexpected passes, which are counted apart.
inline unsigned long long failing_cases(const Summary &s, bool strict)
{
	return s.failed + (strict ? s.xpassed : 0);
}

// The same figure, bit for bit; a NaN the same as a NaN, as no report
// tells their signs or payloads apart.
inline bool same_figure(double a, double b)
{
	return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether a case's reference is not the baseline's: its expected norm or
// tolerance bit for bit, or its floor (a number, never NaN: 0 and -0 are
// no floor alike). Whatever else its change is (a case newly failing or
// fixed may have a new reference too).
inline bool reference_moved(const CaseChange &ch, double expected, double tolerance, double atol)
{
	return ch.has_base && (!same_figure(ch.base.expected, expected) ||
	                       !same_figure(ch.base.tolerance, tolerance) || ch.base.atol != atol);
}

inline bool reference_moved(const CaseRecord &c)
{
	return reference_moved(c.change, c.expected, c.tolerance, c.atol);
}

// Whether a moved reference shows the floor: where either side has one,
// so that a run without a policy reads as it always did.
inline bool floor_shown(const CaseRecord &c)
{
	return c.atol != 0 || c.change.base.atol != 0;
}

// Whether the reports list a case's change: any but none and same, and a
// case grown slower (--cpu-drift) whatever its norm did.
inline bool change_listed(const CaseChange &ch)
{
	return (ch.kind != CHANGE_NONE && ch.kind != CHANGE_SAME) || ch.slower;
}

// A case's margin, from its rule, difference, tolerance and floor: where
// the rule is relative and the tolerance positive, or where the floor
// decided (|difference| / atol).
inline bool case_margin(Rule rule, double difference, double tolerance, double &margin,
                        double atol = 0)
{
	if (rule == RULE_ABSOLUTE && atol > 0) {
		margin = difference / atol;
		return true;
	}
	if (rule != RULE_RELATIVE || !(tolerance > 0))
		return false;
	margin = difference / tolerance;
	return true;
}

// Whether a case's rule has a difference to show: the relative test's, or
// the floor's.
inline bool has_difference(Rule rule)
{
	return rule == RULE_RELATIVE || rule == RULE_ABSOLUTE;
}

#endif
