#ifndef NORMCHECK_POLICY_H
#define NORMCHECK_POLICY_H

// The tolerance policy: the rules of the --tolerances files and the floor
// of --atol, and what they make of each case. The judging asks it once a
// case; what it yields (the tolerance, the floor, skip, xfail, and where
// each came from) is all that the sink and the reports see.
//
// A rule is a line: a pattern, then its settings, blank-separated:
//
//   # the residuals are zero up to rounding on every platform
//   **:residual*            atol=1e-14
//   solver/heat.log:step\ 3 eps=1e-4 xfail
//   **/parallel/*.log:*     eps=1e-6
//   solver/old.log:**       skip
//
// The pattern matches LOG:NAME, the log's key, a colon and the case's
// name, as bytes: '*' any bytes but '/', '**' any bytes, '?' one byte;
// '\' makes the next '*', '?', '\', '#', blank or tab a byte of its own.
// The last rule that matches, in the last file, decides each setting.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A pattern, compiled: one operation a byte or a wildcard.
enum GlobOp : unsigned char { GLOB_BYTE, GLOB_ANY, GLOB_STAR, GLOB_GLOBSTAR };

struct Glob {
	std::vector<GlobOp> ops;
	std::string bytes; // bytes[i] is the byte of ops[i] == GLOB_BYTE, else 0
};

// What a rule may set: bit 1 << Setting for each.
enum Setting { SET_EPS, SET_ATOL, SET_XFAIL, SET_SKIP, SETTINGS };

struct PolicyRule {
	Glob glob;
	std::string pattern; // as written
	unsigned file = 0;   // in Policy::files
	unsigned long long line = 0;
	unsigned settings = 0;
	double eps = 0, atol = 0;
};

struct PolicyFile {
	std::string path; // as given
	std::string text; // its bytes
};

// The policy of a run: every rule of every file in order, and the floor.
struct Policy {
	std::vector<PolicyFile> files;
	std::vector<PolicyRule> rules;
	double atol = 0;    // --atol
	std::string digest; // policy_digest(), once its files are read (a merge: its shards')

	// The rules by the bytes their patterns begin with, for picking a
	// log's (policy_index()).
	std::vector<std::pair<std::string, unsigned>> by_prefix; // sorted
	std::vector<size_t> prefix_lengths;                      // distinct, ascending
	std::vector<unsigned> unanchored; // the rules whose pattern starts with a wildcard
};

// Whether the run has a policy at all: without one, nothing it judges or
// writes differs from a run without these options.
inline bool policy_on(const Policy *p)
{
	return p && (!p->files.empty() || p->atol > 0);
}

// Reads a policy file and adds its rules; false with why ("FILE:LINE:
// reason", or "FILE: reason" where it cannot be read).
bool read_policy_file(Policy &p, const std::string &path, std::string &why);

// Adds the rules of text, a file's bytes, as the file at path.
bool parse_policy(Policy &p, const std::string &path, std::string_view text, std::string &why);

// Indexes the rules, once they are all read.
void policy_index(Policy &p);

// The policy's digest: of the files' bytes in order, and the floor, so that
// runs judged alike have the same wherever their files lie.
std::string policy_digest(const Policy &p);

// Where a case's setting came from.
enum FromKind : unsigned char { FROM_LOG, FROM_OPTION, FROM_RULE };
struct From {
	FromKind kind = FROM_LOG;
	unsigned rule = 0; // FROM_RULE: in Policy::rules
};

// What a case is judged with.
struct CaseSettings {
	double eps = 1e-5; // the tolerance: the log's, or a rule's
	double atol = 0;   // the floor: --atol's, or a rule's
	bool skip = false, xfail = false;
	From eps_from, atol_from{FROM_OPTION, 0}, skip_from, xfail_from;
};

// "FILE:LINE" of a rule; "--atol" for the option; for the log, "line N"
// where the log's line N set the tolerance, "log" where none did (its
// default).
std::string from_text(const Policy &p, From f, unsigned long long line = 0);

// One way a rule's pattern may go on after a log's key and its colon:
// the rest of the pattern from op start, over the case's name.
struct NameAlt {
	unsigned rule;
	unsigned start;
};

// The rules of one log, picked once by its key, and indexed by the bytes a
// name must hold: the literal names, the prefixes, the suffixes after a
// wildcard, and the few patterns left that each case tries.
struct LogPolicy {
	const Policy *policy = nullptr;
	bool constant = false; // every case gets the same settings: no name needed
	std::unordered_map<std::string_view, std::vector<unsigned>> exact; // name -> rules
	std::unordered_map<std::string_view, std::vector<NameAlt>> prefix, suffix;
	std::vector<size_t> prefix_lengths, suffix_lengths; // distinct, ascending
	std::vector<NameAlt> others;
	std::vector<unsigned> always;    // rules that match every case of the log
	std::vector<unsigned char> used; // rule k matched a case of the log
	unsigned long long cases = 0;    // judged so far: the number of the next nameless one
	CaseSettings now;                // the settings of the case judged last
	std::string name;                // scratch: the case's name
	std::vector<unsigned> matched;   // scratch
	std::vector<unsigned char> set_a, set_b; // scratch: the states of a match
};

// Picks the rules that can match a case of the log of this key.
void policy_for_log(const Policy &p, std::string_view key, LogPolicy &lp);

// The settings of a case of the log, by its name ("case N" for one without
// a name of its own), under the log's tolerance log_eps; the rules that
// match it are marked used.
const CaseSettings &policy_case(LogPolicy &lp, std::string_view name, double log_eps);

// Whether the glob matches all of s.
bool glob_match(const Glob &g, std::string_view s);

// Adds the rules that from marks used to into (sized for them all): a rule
// is used where any log used it.
void merge_rule_use(std::vector<unsigned char> &into, const std::vector<unsigned char> &from);

#endif
