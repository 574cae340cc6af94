#ifndef NORMCHECK_CASE_ALIGN_H
#define NORMCHECK_CASE_ALIGN_H

// A log's cases aligned with its cases in the baseline, as a diff aligns
// lines: a longest common subsequence of the cases' identities (the closing
// text, which holds the name, and the expected norm; not the computed norm),
// so that a case removed or inserted is missing or new and every other case
// keeps its partner. The cases that no common subsequence pairs are then
// paired by identity (a case moved), by their own name (a named case whose
// text changed), and, between two aligned cases, the nameless ones in order
// where both sides have as many (a nameless case whose text changed in
// place); the rest are new or missing.
//
// While the cases match the baseline's in order at its cursor each goes
// on at once; from the first that does not, the rest of the log's cases
// wait in a queue (case_queue.h) for its end. Memory: 16 bytes of key and
// 8 of partner a case held, beyond the queue's block, and at the end, while
// they are aligned, about 60 more a case on both sides; the search keeps at
// most MOST_EDITS cases removed or inserted between the common head and
// tail, beyond which (or beyond its bound on work) it pairs by identity
// and name alone.

#include "baseline.h"
#include "case_queue.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// What aligns a case: a hash of its identity, and of its own name (0: it
// has none).
struct AlignKey {
	std::uint64_t identity;
	std::uint64_t name;
};

constexpr size_t NO_PARTNER = size_t(-1);
constexpr size_t MOST_EDITS = 2048;

// A case's identity from its closing text (as the JSON report holds it:
// UTF-8) and its expected norm.
std::uint64_t case_identity(std::string_view text, double expected);
// A name's hash, never 0.
std::uint64_t name_key(std::string_view name);
// Whether name, as a report gives it, is the case's own, not "case N" of
// its number N.
bool own_name(std::string_view name, unsigned long long number);

// The pairs (index in a, index in b) of a longest common subsequence of a
// and b, in order; whole false: b is the start of its sequence, and a's
// cases after the last pair cost nothing. False where it would take more
// than MOST_EDITS cases removed or inserted, or too much work.
bool common_cases(const std::uint64_t *a, size_t m, const std::uint64_t *b, size_t n, bool whole,
                  std::vector<std::pair<size_t, size_t>> &pairs);

// The partner in base of each of run's cases, or NO_PARTNER; whole false:
// run is the start of its log, not read to its end.
std::vector<size_t> align_cases(const std::vector<AlignKey> &base, const std::vector<AlignKey> &run,
                                bool whole);

// A log of this run against its cases in the baseline.
struct LogAlign {
	size_t cursor = 0;          // the baseline's cases [0, cursor) paired in order
	bool in_order = true;       // every case so far paired at the cursor, or new
	std::vector<AlignKey> held; // the keys of the cases in the queue
	CaseQueue queue;
	std::vector<size_t> partners; // of the held cases, once aligned
	size_t next = 0;              // the next held case given back
};

// The judged case r: its partner (null: none) where it is known now, else
// false, and r held until the log's end. log null: the baseline has no
// such log, and every case is new.
bool align_take(LogAlign &a, Baseline &b, BaseLog *log, const CaseRecord &r,
                const BaseCase *&partner);

// The held cases aligned at the log's end; whole: the log was read to its
// end.
void align_end(LogAlign &a, Baseline &b, BaseLog *log, bool whole);

// The next held case in order, with its partner; false where none is left
// or the queue failed (a.queue.error).
bool align_next(LogAlign &a, Baseline &b, BaseLog *log, CaseRecord &r, const BaseCase *&partner);

#endif
