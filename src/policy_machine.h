#ifndef NORMCHECK_POLICY_MACHINE_H
#define NORMCHECK_POLICY_MACHINE_H

// The ways a log's rules go on over its cases' names, run as one machine
// that is built as the names need it: a state the positions of every rule
// at once, a step a byte. A case then costs a step a byte of its name
// whatever the rules, and a nameless one, "case N", a step or two, as the
// numbers of a log's cases share all but their last digits. The indexes of
// policy_match.cpp judge the names until a log's rules have judged enough
// cases to pay for the machine, and those the machine has no room for.

#include "policy.h"
#include "word.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

// What a name that ends in a state gets: the states whose rules are the
// same share one, so that the few there are stay at hand.
struct MachineEnd {
	int best[SETTINGS] = {-1, -1, -1, -1}; // the last matching rule of each setting
	std::vector<unsigned> rules;           // the rules that match, ascending
	std::uint64_t log = 0;                 // the log that marked them used last
	CaseSettings settings;                 // what they make of a case but its tolerance
	bool eps = false;                      // one of them sets that too
};

struct MachineEntry {
	std::uint64_t rule;   // in NameMachine::rule_of
	std::uint64_t states; // the rule's positions, as its masks have them
};

// A way of a literal head, a star and a literal tail ("case *_3d"): in the
// machine, such ways would make a state of each way the name's last bytes
// may go on, so that names are told by their tail through a hash instead,
// and the few that end alike are tried in full.
struct MachineTail {
	std::uint64_t hash;  // of its tail's bytes
	unsigned rule;       // in Policy::rules
	unsigned op;         // where its way starts: its head's first byte, or the star
	unsigned head, tail; // their lengths
	bool globstar;       // the star is '**'
};
constexpr unsigned TAIL_FILTER_LOG = 12, TAIL_FILTER_BITS = 1u << TAIL_FILTER_LOG;

struct NameMachine {
	const Policy *policy = nullptr;
	std::vector<unsigned> rule_of, glob_end; // a rule's number and its glob's end
	// Each rule's masks by class of bytes (class * rules + rule), and the
	// positions a star holds on a byte but '/' (moves) and on '/' (globstar).
	std::vector<std::uint64_t> take, moves, globstar;
	unsigned char cls[256] = {}; // a byte's class: bytes of a class step alike
	unsigned classes = 0, slash = 0;
	unsigned shift = 0; // a state's row of next: 1 << shift entries, classes of them used
	std::vector<std::uint32_t> begin;  // state s's entries: [begin[s], begin[s + 1])
	std::vector<MachineEntry> entries; // the rules still alive in each state, ascending
	std::vector<std::uint64_t> hash;   // each state's
	// The state each takes to, plus 1 (0: not made yet), by row (state <<
	// shift, no product) and class: two bytes, so that a machine of a few
	// hundred states keeps to the nearest cache.
	std::vector<std::uint16_t> next;
	std::vector<int> table;            // the states by hash, open addressing: -1 free
	std::vector<std::uint32_t> end_of; // a state's in ends, plus 1; 0: not yet asked
	std::vector<MachineEnd> ends;
	std::map<std::vector<unsigned>, std::uint32_t> end_by_rules;
	// Whether each state stays itself on every byte but a few (the bytes
	// that leave it, a bit a byte, in leave[looped[s] - 2]): a name in it
	// is then passed over to the next of those bytes, not stepped byte by
	// byte. 0: not yet asked; 1: it does not.
	std::vector<std::uint32_t> looped;
	std::vector<std::array<std::uint64_t, 4>> leave;
	std::vector<MachineTail> tails;                        // by hash
	std::vector<unsigned> tail_lengths;                    // distinct, ascending
	std::uint64_t tail_filter[TAIL_FILTER_BITS / 64] = {}; // a bit a hash of a tail
	std::vector<MachineEntry> step; // scratch: the entries of a state being made
	size_t bytes = 0, limit = 0;    // what it holds, and may (Policy::machine_bytes): then
	                                // the names that need a state more go through the indexes
};

// The most states a machine holds, each numbered in next's two bytes.
constexpr size_t MACHINE_STATES = 65534;

// Makes the machine of these ways (rule << 32 | op, ascending, as NameIndex
// keeps them); false where a rule's glob is too long for masks. Without
// tails, every way is in its states (a machine over keys, whose states are
// what counts, not the rules that match).
bool machine_make(NameMachine &m, const Policy &p, const std::vector<std::uint64_t> &ways,
                  bool tails = true);

// The state after byte c (machine_step) or the bytes of s (machine_run)
// from state from; -1 where the machine has no room for a state they need.
int machine_grow(NameMachine &m, int from, unsigned char c);
inline int machine_step(NameMachine &m, int from, unsigned char c)
{
	int to = m.next[(size_t(from) << m.shift) + m.cls[c]];
	return to ? to - 1 : machine_grow(m, from, c);
}
// Where in s from i on the machine leaves state, which stays itself on the
// other bytes: s.size() where it never does.
size_t machine_leaves(NameMachine &m, int state, std::string_view s, size_t i);

inline int machine_run_keeping(NameMachine &m, int from, std::string_view s, int *at);
inline int machine_run(NameMachine &m, int from, std::string_view s)
{
	return machine_run_keeping(m, from, s, nullptr);
}

// The states of the rules that start with a wildcard (and fit in masks),
// over the keys of a suite, as a machine of their own built as the keys
// need it (the name machine's kind). Keys share their folders and most of their
// shape, so that after the first few logs a key costs a step a byte, not a
// step a byte a rule. Once full it grows no more, and the keys that need
// more are run rule by rule. A thread's own.
struct KeyMachine {
	std::uint64_t policy = 0; // the id of the policy it runs
	NameMachine machine;
	bool made = false; // with room for its first state
	// A state's index of the ways its masks hold, once a key ended there
	// (none where they hold none): the keys that end alike share it.
	std::vector<std::shared_ptr<const NameIndex>> index;
	std::vector<unsigned char> indexed;
};

// Makes the key machine of the policy's rules that start with a wildcard.
void key_machine_start(KeyMachine &k, const Policy &p);

// The state after the bytes of s from state from, as machine_run(), with
// the state after each byte i in at[i + 1] where at is not null (it holds
// s.size() + 1).
inline int machine_run_keeping(NameMachine &m, int from, std::string_view s, int *at)
{
	int state = from;
	for (size_t i = 0; i < s.size(); i++) {
		int to = m.next[(size_t(state) << m.shift) + m.cls[(unsigned char)s[i]]] - 1;
		if (to < 0 && (to = machine_grow(m, state, (unsigned char)s[i])) < 0)
			return -1;
		if (at)
			at[i + 1] = to;
		if (to == state && m.looped[size_t(state)] != 1) {
			size_t j = machine_leaves(m, state, s, i + 1);
			for (size_t k = i + 1; at && k < j; k++)
				at[k + 1] = to;
			i = j - 1;
		}
		state = to;
	}
	return state;
}

// What a name that ends in the state gets (held until the next call).
MachineEnd &machine_end_made(NameMachine &m, int state);
inline MachineEnd &machine_end(NameMachine &m, int state)
{
	std::uint32_t k = m.end_of[size_t(state)];
	return k ? m.ends[k - 1] : machine_end_made(m, state);
}

// The hash of the n bytes before end, of which room lie from the start of
// their text: a tail of up to eight bytes is one word, read at once where
// the text holds eight.
// The hash of a tail of n bytes, up to eight, from the eight bytes that end
// where it does (a little-endian word).
inline std::uint64_t tail_hash_of_word(std::uint64_t last8, size_t n)
{
	return ((n ? last8 >> (64 - 8 * n) : 0) + n) * 0x9E3779B97F4A7C15ull;
}

inline std::uint64_t tail_hash(const char *end, size_t n, size_t room)
{
	std::uint64_t w = 0;
	if (n <= 8 && room >= 8) {
		w = load_le64(end - 8);
		return tail_hash_of_word(w, n);
	} else if (n <= 8) {
		for (size_t i = 0; i < n; i++)
			w |= std::uint64_t((unsigned char)end[-1 - long(i)]) << (8 * (n - 1 - i));
	} else {
		for (const char *p = end - n; p < end; p++)
			w = (w ^ (unsigned char)*p) * 0x100000001b3ull;
	}
	// One product: its high bits pick the filter's bit.
	return (w + n) * 0x9E3779B97F4A7C15ull;
}

inline unsigned tail_filter_bit(std::uint64_t h)
{
	return unsigned(h >> (64 - TAIL_FILTER_LOG));
}

inline bool tail_filter_may(const NameMachine &m, std::uint64_t h)
{
	unsigned bit = tail_filter_bit(h);
	return m.tail_filter[bit / 64] >> (bit % 64) & 1;
}

// Whether a tail of the machine's may match the name, of whose text room
// bytes up to its end are readable (and, where last8 is not null, the eight
// before its end are that word): false for most names, by the filter.
inline bool machine_tails_may(const NameMachine &m, std::string_view name, size_t room,
                              const std::uint64_t *last8)
{
	for (unsigned n : m.tail_lengths) {
		if (n > name.size())
			break;
		std::uint64_t h = last8 && n <= 8 ? tail_hash_of_word(*last8, n)
		                                  : tail_hash(name.data() + name.size(), n, room);
		if (tail_filter_may(m, h))
			return true;
	}
	return false;
}

// Adds to rules the rules of the machine's tails that match all of the
// name; false where none does.
bool machine_tails(const NameMachine &m, std::string_view name, size_t room,
                   std::vector<unsigned> &rules);

// The settings that the last matching rule of each setting (-1: none) makes
// of a case under the log's tolerance log_eps.
void settings_from(const Policy &p, const int (&best)[SETTINGS], double log_eps, CaseSettings &s);

#endif
