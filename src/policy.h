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
#include <memory>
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

// A glob of up to 63 operations as bit masks, a bit a state, for a match
// that steps all its states at once: the states that take each byte, and
// those that stay on a byte (a star: '*' but on '/'). The bytes the glob
// names each have a column of their own, the others share column 0: a
// thousand rules then take a few hundred KiB, not a few MiB.
struct GlobBits {
	bool on = false;
	unsigned char column[256] = {};
	std::vector<std::uint64_t> take{0}; // the states that take a column's bytes
	std::uint64_t star = 0, globstar = 0;
};

inline std::uint64_t bits_take(const GlobBits &b, unsigned char c)
{
	return b.take[b.column[c]];
}

// The states of a glob's masks that a star lets the match pass over, added:
// no star follows another, so one step takes them all.
inline std::uint64_t close_bits(const GlobBits &b, std::uint64_t x)
{
	return x | ((x & (b.star | b.globstar)) << 1);
}

// The states in cur stepped over byte c, all at once.
inline std::uint64_t step_bits(const GlobBits &b, std::uint64_t cur, unsigned char c)
{
	std::uint64_t stay = c == '/' ? b.globstar : b.star | b.globstar;
	return close_bits(b, ((cur & bits_take(b, c)) << 1) | (cur & stay));
}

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
	// by_prefix by the hash of each prefix (open addressing: 1 + its place,
	// 0 free), and whether a prefix is of each length: a key's prefixes are
	// hashed in one pass over it.
	std::vector<std::uint64_t> prefix_hash;
	std::vector<unsigned> prefix_table;
	std::vector<unsigned char> prefix_length;
	std::vector<unsigned> unanchored; // the rules whose pattern starts with a wildcard
	std::vector<unsigned> unmasked;   // those of them too long for masks
	std::vector<GlobBits> bits;       // each rule's glob as masks, where it fits
	size_t widest = 0;                // the most operations of a rule's glob
	std::uint64_t id = 0;             // policy_index()'s, each call its own
	// The cases a log's rules judge through their indexes before a machine
	// of them is made (policy_machine.h): a few names cost less so. And the
	// bytes a machine may hold, then it grows no more.
	unsigned long long machine_after = 32;
	size_t machine_bytes = size_t(16) << 20;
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
// the rest of the pattern from op start, over the case's name after skip
// bytes (those an index already matched); the rules whose patterns go on
// alike share it, and it is tried once for them all.
struct NameAlt {
	unsigned rule; // the first of them, whose glob is tried
	unsigned start;
	unsigned skip;
	std::vector<unsigned> rules;
};

// The rules of a log, picked once by its key, and indexed by the bytes a
// name must hold: the literal names, the prefixes, the suffixes after a
// wildcard, and the few patterns left that each case tries. Logs whose rules
// go on alike over their names (most logs of a suite: those the rules of
// every log alone pick) share one.
struct NameIndex {
	bool constant = false;           // every case gets the same settings: no name needed
	std::vector<std::uint64_t> ways; // the ways of the rules it was built of
	// The keys of the hashes below (a name, a prefix, a suffix, a head and
	// tail), two bits each by a cheap hash: most names of a log hit none, and
	// are then told apart without a lookup. Sized by the keys: a suite's
	// logs of rules of their own each have one.
	std::vector<std::uint64_t> filter;
	unsigned filter_bits = 0;
	std::vector<std::uint64_t> keys; // their hashes, while it is made
	std::unordered_map<std::string_view, std::vector<unsigned>> exact; // name -> rules
	std::vector<NameAlt> alts;                        // the ways that need a glob tried
	std::unordered_map<std::string, unsigned> alt_of; // a way's ops and bytes -> alts
	// The ways by the bytes a name must begin or end with, and the rest.
	std::unordered_map<std::string_view, std::vector<unsigned>> prefix, suffix;
	std::vector<size_t> prefix_lengths, suffix_lengths; // distinct, ascending
	// Those with both, by their head and tail ("HEAD\0TAIL"), and the
	// distinct pairs of lengths.
	std::unordered_map<std::string, std::vector<unsigned>> both;
	std::vector<std::pair<size_t, size_t>> both_lengths;
	// The rest by a byte their literal runs hold, the least common in a
	// name: tried where a name holds it; those without one, always.
	unsigned short byte_list[256] = {}; // 1 + the byte's in others_by_byte; 0: none
	std::vector<std::vector<unsigned>> others_by_byte;
	std::uint64_t by_byte[4] = {}; // a bit a byte whose list is not empty
	bool any_by_byte = false;
	std::vector<unsigned> others;
	std::vector<unsigned> always; // rules that match every case of the log
};

// What a thread keeps from log to log: the key machine, the indexes and the
// name machines found so far. A suite's worker keeps one for its logs.
struct PolicyScratch;
std::shared_ptr<PolicyScratch> policy_scratch();
struct MachineSlot;
struct NameMachine;

// A log's rules and what its cases made of them so far.
struct LogPolicy {
	const Policy *policy = nullptr;
	// The log's indexes: of the rules that start with a wildcard, and of
	// those its key picked (none where no rule of the kind can match); its
	// slot keeps them, so that the threads of a suite do not take turns at
	// the counts of the indexes they share.
	const NameIndex *index[2] = {};
	bool constant = false;
	std::vector<unsigned char> used; // rule k matched a case of the log
	std::vector<unsigned> used_list; // the same rules, as they were first matched
	unsigned long long cases = 0;    // judged so far: the number of the next nameless one
	CaseSettings now;                // the settings of the case judged last
	std::shared_ptr<PolicyScratch> scratch;
	MachineSlot *slot = nullptr;    // the scratch's machine of the log's indexes
	NameMachine *machine = nullptr; // the slot's machine, once made
	std::uint64_t serial = 0;       // the log's among the scratch's
	// The nameless cases through the machine: the last one's name, and the
	// state before each digit of its number ("case " read, and more).
	// (After eight bytes of its own, so that a word ending anywhere in the
	// name is readable.)
	char nameless[8 + 32] = "\0\0\0\0\0\0\0\0case ";
	unsigned ndigits = 0;    // none: the states must be found afresh
	std::uint64_t last8 = 0; // the name's last eight bytes, a little-endian word
	unsigned long long number = 0;
	int digit_state[25] = {};
	// The named cases through the machine: the last one's name, and the
	// state after each of its bytes (the next name, which mostly begins as
	// it did, goes on from where the two part).
	std::string last_name;
	std::vector<int> name_state;
	std::string name;                        // scratch: the case's name
	std::vector<unsigned> matched;           // scratch
	std::vector<unsigned char> set_a, set_b; // scratch: the states of a match
};

// Picks the rules that can match a case of the log of this key, with the
// scratch of the thread (null: one of its own).
void policy_for_log(const Policy &p, std::string_view key, LogPolicy &lp,
                    std::shared_ptr<PolicyScratch> scratch = nullptr);

// The settings of a case of the log, by its name ("case N" for one without
// a name of its own), under the log's tolerance log_eps; the rules that
// match it are marked used. They hold until the next case's.
const CaseSettings &policy_case(LogPolicy &lp, std::string_view name, double log_eps);
// The same where room bytes up to the name's end are readable (a name in
// the text of its closing line, after the marker).
const CaseSettings &policy_case(LogPolicy &lp, std::string_view name, size_t room, double log_eps);

// The same for a case without a name of its own: "case N" by its number.
const CaseSettings &policy_nameless_case(LogPolicy &lp, double log_eps);

// Whether the glob matches all of s.
bool glob_match(const Glob &g, std::string_view s);

// Gives the log's marks of the rules it used back to its thread's scratch,
// for its next log, once they have been merged (the log's used is then
// empty).
void policy_log_done(LogPolicy &lp);

// Adds the rules that the log (or another list) used to into: a rule is
// used where any log used it.
void merge_rule_use(std::vector<unsigned char> &into, const LogPolicy &from);
void merge_rule_use(std::vector<unsigned char> &into, const std::vector<unsigned char> &from);

#endif
