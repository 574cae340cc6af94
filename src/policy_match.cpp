// The rules matched: a log's picked once by its key, then each case's by
// its name through indexes, so that a case costs about the same under ten
// rules as under a thousand.

#include "policy.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace
{

bool is_star(GlobOp op)
{
	return op == GLOB_STAR || op == GLOB_GLOBSTAR;
}

// The states that a star lets the match pass over, added.
void closure(const Glob &g, std::vector<unsigned char> &set)
{
	for (size_t i = 0; i < g.ops.size(); i++)
		if (set[i] && is_star(g.ops[i]))
			set[i + 1] = 1;
}

// Steps the states in cur over the bytes of s; false where none is left.
bool run(const Glob &g, std::string_view s, std::vector<unsigned char> &cur,
         std::vector<unsigned char> &next)
{
	size_t m = g.ops.size();
	closure(g, cur);
	for (char c : s) {
		std::fill(next.begin(), next.begin() + long(m + 1), 0);
		bool any = false;
		for (size_t i = 0; i < m; i++) {
			if (!cur[i])
				continue;
			GlobOp op = g.ops[i];
			size_t to = is_star(op) ? i : i + 1;
			if ((op == GLOB_BYTE && g.bytes[i] != c) || (op == GLOB_STAR && c == '/'))
				continue;
			next[to] = 1;
			any = true;
		}
		cur.swap(next);
		if (!any)
			return false;
		closure(g, cur);
	}
	return true;
}

// The states of a glob's masks that a star lets the match pass over, added:
// no star follows another, so one step takes them all.
inline std::uint64_t close_bits(const GlobBits &b, std::uint64_t x)
{
	return x | ((x & (b.star | b.globstar)) << 1);
}

// The states in cur stepped over the bytes of s, all at once.
std::uint64_t run_bits(const GlobBits &b, std::uint64_t cur, std::string_view s)
{
	cur = close_bits(b, cur);
	for (char ch : s) {
		unsigned char c = (unsigned char)ch;
		std::uint64_t stay = c == '/' ? b.globstar : b.star | b.globstar;
		cur = close_bits(b, ((cur & b.take[c]) << 1) | (cur & stay));
		if (!cur)
			return 0;
	}
	return cur;
}

void build_bits(const Glob &g, GlobBits &b)
{
	if (g.ops.size() > 63)
		return;
	b.on = true;
	for (size_t i = 0; i < g.ops.size(); i++) {
		std::uint64_t bit = std::uint64_t(1) << i;
		switch (g.ops[i]) {
		case GLOB_BYTE:
			b.take[(unsigned char)g.bytes[i]] |= bit;
			break;
		case GLOB_ANY:
			for (std::uint64_t &t : b.take)
				t |= bit;
			break;
		case GLOB_STAR:
			b.star |= bit;
			break;
		case GLOB_GLOBSTAR:
			b.globstar |= bit;
			break;
		}
	}
}

// Whether the rest of rule's pattern from op start matches all of s.
bool match_from(LogPolicy &lp, unsigned rule, unsigned start, std::string_view s)
{
	const Policy &p = *lp.policy;
	const Glob &g = p.rules[rule].glob;
	size_t m = g.ops.size();
	if (p.bits[rule].on)
		return run_bits(p.bits[rule], std::uint64_t(1) << start, s) >> m & 1;
	if (lp.set_a.size() < m + 1) {
		lp.set_a.resize(m + 1);
		lp.set_b.resize(m + 1);
	}
	std::fill(lp.set_a.begin(), lp.set_a.begin() + long(m + 1), 0);
	lp.set_a[start] = 1;
	return run(g, s, lp.set_a, lp.set_b) && lp.set_a[m];
}

// A hash of a few bytes, eight at a time, cheaper than the library's: it
// only sieves the lookups in a name's index, and seed tells their kinds apart.
inline std::uint64_t quick_hash(std::string_view s, std::uint64_t seed)
{
	std::uint64_t h = (seed + s.size()) * 0x9E3779B97F4A7C15ull;
	size_t i = 0;
	for (; i + 8 <= s.size(); i += 8) {
		std::uint64_t w;
		std::memcpy(&w, s.data() + i, 8);
		h = (h ^ w) * 0xff51afd7ed558ccdull;
		h ^= h >> 32;
	}
	// The last bytes by loads of a fixed size, not a call of memcpy.
	const char *t = s.data() + i;
	size_t r = s.size() - i;
	std::uint64_t w = 0;
	if (r >= 4) {
		std::uint32_t lo, hi;
		std::memcpy(&lo, t, 4);
		std::memcpy(&hi, t + r - 4, 4);
		w = lo | std::uint64_t(hi) << 32;
	} else if (r > 0) {
		w = (unsigned char)t[0] | (unsigned char)t[r / 2] << 8 |
		    (unsigned char)t[r - 1] << 16;
	}
	h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
	return h ^ (h >> 29);
}

enum FilterKind : std::uint64_t { KEY_EXACT = 1, KEY_PREFIX, KEY_SUFFIX, KEY_HEAD };

inline std::uint64_t head_tail_hash(std::string_view head, std::string_view tail)
{
	return quick_hash(tail, quick_hash(head, KEY_HEAD));
}

void filter_add(NameIndex &x, std::uint64_t h)
{
	unsigned a = unsigned(h) % NAME_FILTER_BITS, b = unsigned(h >> 32) % NAME_FILTER_BITS;
	x.filter[a / 64] |= std::uint64_t(1) << a % 64;
	x.filter[b / 64] |= std::uint64_t(1) << b % 64;
}

// False where no key of the index has this hash.
inline bool filter_may(const NameIndex &x, std::uint64_t h)
{
	unsigned a = unsigned(h) % NAME_FILTER_BITS, b = unsigned(h >> 32) % NAME_FILTER_BITS;
	return (x.filter[a / 64] >> a % 64 & 1) && (x.filter[b / 64] >> b % 64 & 1);
}

size_t leading_bytes(const Glob &g, size_t from)
{
	size_t k = from;
	while (k < g.ops.size() && g.ops[k] == GLOB_BYTE)
		k++;
	return k - from;
}

void add_length(std::vector<size_t> &lengths, size_t n)
{
	auto at = std::lower_bound(lengths.begin(), lengths.end(), n);
	if (at == lengths.end() || *at != n)
		lengths.insert(at, n);
}

// How common a byte is in a case's name: punctuation least, then digits,
// capitals, small letters and the blank.
int commonness(unsigned char c)
{
	return c >= '0' && c <= '9'                 ? 1
	       : c >= 'A' && c <= 'Z'               ? 2
	       : (c >= 'a' && c <= 'z') || c == ' ' ? 3
	                                            : 0;
}

// The byte of a way's literal runs from op start that names hold least,
// or -1 where it has none.
int rarest_byte(const Glob &g, size_t start)
{
	int best = -1;
	for (size_t i = start; i < g.ops.size(); i++) {
		unsigned char c = (unsigned char)g.bytes[i];
		if (g.ops[i] == GLOB_BYTE &&
		    (best < 0 || commonness(c) < commonness((unsigned char)best)))
			best = c;
	}
	return best;
}

// Whether a way needs a byte that names seldom hold (punctuation): a short
// tail of digits tells less.
bool needs_rare_byte(const Glob &g, size_t start)
{
	int c = rarest_byte(g, start);
	return c >= 0 && commonness((unsigned char)c) == 0;
}

// Files one way a rule goes on over the name in the index that fits it:
// a literal name in the hash of names; else, tried once for all the rules
// that go on alike, by the longer of the bytes it must begin and end with
// (a name's end tells cases apart more often than its start), or among
// the few others.
void file_alt(NameIndex &lp, const Glob &g, unsigned rule, unsigned start)
{
	size_t m = g.ops.size();
	if (start == m)
		return; // a name is never empty
	std::string_view bytes(g.bytes);
	size_t lead = leading_bytes(g, start);
	if (start + lead == m) {
		lp.exact[bytes.substr(start, lead)].push_back(rule);
		filter_add(lp, quick_hash(bytes.substr(start, lead), KEY_EXACT));
		return;
	}
	if (m - start == 1 && g.ops[start] == GLOB_GLOBSTAR) {
		lp.always.push_back(rule);
		return;
	}
	std::string way;
	for (size_t i = start; i < m; i++) {
		way += char(g.ops[i]);
		way += g.bytes[i];
	}
	auto [at, added] = lp.alt_of.emplace(std::move(way), unsigned(lp.alts.size()));
	if (!added) {
		lp.alts[at->second].rules.push_back(rule);
		return;
	}
	unsigned id = at->second;
	NameAlt a{rule, start, 0, {rule}};
	size_t tail = 0;
	while (g.ops[m - 1 - tail] == GLOB_BYTE)
		tail++;
	if (tail && lead) {
		std::string key(bytes.substr(start, lead));
		key += '\0';
		key.append(bytes.substr(m - tail, tail));
		lp.both[key].push_back(id);
		filter_add(lp,
		           head_tail_hash(bytes.substr(start, lead), bytes.substr(m - tail, tail)));
		std::pair<size_t, size_t> n(lead, tail);
		if (std::find(lp.both_lengths.begin(), lp.both_lengths.end(), n) ==
		    lp.both_lengths.end())
			lp.both_lengths.push_back(n);
	} else if (tail && !(tail < 3 && needs_rare_byte(g, start))) {
		lp.suffix[bytes.substr(m - tail, tail)].push_back(id);
		filter_add(lp, quick_hash(bytes.substr(m - tail, tail), KEY_SUFFIX));
		add_length(lp.suffix_lengths, tail);
	} else if (lead) {
		a.start = unsigned(start + lead);
		a.skip = unsigned(lead);
		lp.prefix[bytes.substr(start, lead)].push_back(id);
		filter_add(lp, quick_hash(bytes.substr(start, lead), KEY_PREFIX));
		add_length(lp.prefix_lengths, lead);
	} else {
		int key = rarest_byte(g, start);
		(key < 0 ? lp.others : lp.others_by_byte[key]).push_back(id);
	}
	lp.alts.push_back(std::move(a));
}

void mark_used(LogPolicy &lp, unsigned rule)
{
	lp.used[rule] = 1;
}

// The settings from the rules matched, the last of each deciding.
void settle(LogPolicy &lp, const std::vector<unsigned> &matched, double log_eps)
{
	const Policy &p = *lp.policy;
	CaseSettings &s = lp.now;
	// Copied from one made once: a temporary built on the stack each case
	// stalls its copy's loads on the stores just made.
	static const CaseSettings fresh{};
	s = fresh;
	s.eps = log_eps;
	s.atol = p.atol;
	int best[SETTINGS] = {-1, -1, -1, -1};
	for (unsigned r : matched) {
		mark_used(lp, r);
		for (int k = 0; k < SETTINGS; k++)
			if (p.rules[r].settings & (1u << k) && int(r) > best[k])
				best[k] = int(r);
	}
	if (best[SET_EPS] >= 0) {
		s.eps = p.rules[size_t(best[SET_EPS])].eps;
		s.eps_from = {FROM_RULE, unsigned(best[SET_EPS])};
	}
	if (best[SET_ATOL] >= 0) {
		s.atol = p.rules[size_t(best[SET_ATOL])].atol;
		s.atol_from = {FROM_RULE, unsigned(best[SET_ATOL])};
	}
	if (best[SET_SKIP] >= 0) {
		s.skip = true;
		s.skip_from = {FROM_RULE, unsigned(best[SET_SKIP])};
	}
	if (best[SET_XFAIL] >= 0) {
		s.xfail = true;
		s.xfail_from = {FROM_RULE, unsigned(best[SET_XFAIL])};
	}
}

std::string_view view(const std::string &s)
{
	return s;
}

} // namespace

bool glob_match(const Glob &g, std::string_view s)
{
	std::vector<unsigned char> cur(g.ops.size() + 1), next(g.ops.size() + 1);
	cur[0] = 1;
	return run(g, s, cur, next) && cur[g.ops.size()];
}

void policy_index(Policy &p)
{
	p.by_prefix.clear();
	p.prefix_lengths.clear();
	p.unanchored.clear();
	p.unmasked.clear();
	static std::atomic<std::uint64_t> calls{0};
	p.id = ++calls;
	p.indexes = std::make_shared<NameIndexes>();
	p.widest = 0;
	for (const PolicyRule &rule : p.rules)
		p.widest = std::max(p.widest, rule.glob.ops.size());
	p.bits.assign(p.rules.size(), GlobBits{});
	for (size_t r = 0; r < p.rules.size(); r++)
		build_bits(p.rules[r].glob, p.bits[r]);
	for (unsigned r = 0; r < p.rules.size(); r++) {
		const Glob &g = p.rules[r].glob;
		size_t lead = leading_bytes(g, 0);
		if (!lead) {
			p.unanchored.push_back(r);
			if (!p.bits[r].on)
				p.unmasked.push_back(r);
			continue;
		}
		p.by_prefix.emplace_back(std::string(g.bytes, 0, lead), r);
		add_length(p.prefix_lengths, lead);
	}
	std::sort(p.by_prefix.begin(), p.by_prefix.end());
}

namespace
{

std::shared_ptr<const NameIndex> build_index(const Policy &p,
                                             const std::vector<std::uint64_t> &ways)
{
	auto x = std::make_shared<NameIndex>();
	x->ways = ways;
	for (size_t i = 0; i < ways.size();) {
		unsigned r = unsigned(ways[i] >> 32);
		size_t before = x->always.size();
		for (; i < ways.size() && unsigned(ways[i] >> 32) == r; i++)
			file_alt(*x, p.rules[r].glob, r, unsigned(ways[i]));
		// A rule that matches every name needs no other way.
		if (x->always.size() > before)
			x->always.resize(before + 1);
	}
	for (unsigned c = 0; c < 256; c++)
		if (!x->others_by_byte[c].empty())
			x->by_byte[c / 64] |= std::uint64_t(1) << (c % 64);
	x->any_by_byte = x->by_byte[0] | x->by_byte[1] | x->by_byte[2] | x->by_byte[3];
	x->constant = !x->any_by_byte && x->exact.empty() && x->prefix.empty() &&
	              x->suffix.empty() && x->both.empty() && x->others.empty();
	return x;
}

// The states of the rules that start with a wildcard (and fit in masks),
// over the keys of a suite, as a machine of their own built as the keys
// need it: a state the masks of them all, a step a byte. Keys share their
// folders and most of their shape, so that after the first few logs a key
// costs a step a byte, not a step a byte a rule. A thread's own.
struct KeyMachine {
	std::uint64_t policy = 0;                     // the id of the policy it runs
	std::vector<unsigned> rules;                  // the rules it runs
	std::vector<std::vector<std::uint64_t>> sets; // a state: each rule's masks
	std::vector<std::array<int, 256>> next;       // -1: not made yet
	std::unordered_map<std::string, int> known;   // a state's masks -> its number
	// A state's index of the ways its masks hold, once a key ended there
	// (none where they hold none): the keys that end alike share it.
	std::vector<std::shared_ptr<const NameIndex>> index;
	std::vector<unsigned char> indexed;
};

// The indexes a thread found so far, by the hash of their ways, so that
// the threads of a suite seldom wait for each other's lookups.
struct IndexCache {
	std::uint64_t policy = 0;
	std::unordered_map<std::uint64_t, std::shared_ptr<const NameIndex>> by_hash;
};

std::shared_ptr<const NameIndex> index_of(const Policy &p, IndexCache &cache,
                                          const std::vector<std::uint64_t> &ways);

constexpr size_t MACHINE_STATES = 4096; // then it starts afresh

int machine_state(KeyMachine &k, std::vector<std::uint64_t> &&set)
{
	std::string bytes(reinterpret_cast<const char *>(set.data()), set.size() * sizeof set[0]);
	auto [at, added] = k.known.emplace(std::move(bytes), int(k.sets.size()));
	if (added) {
		k.sets.push_back(std::move(set));
		std::array<int, 256> none;
		none.fill(-1);
		k.next.push_back(none);
		k.index.emplace_back();
		k.indexed.push_back(0);
	}
	return at->second;
}

void machine_start(KeyMachine &k, const Policy &p)
{
	k = KeyMachine{};
	k.policy = p.id;
	for (unsigned r : p.unanchored)
		if (p.bits[r].on)
			k.rules.push_back(r);
	std::vector<std::uint64_t> start;
	for (unsigned r : k.rules)
		start.push_back(close_bits(p.bits[r], 1));
	machine_state(k, std::move(start));
}

// The index of the ways of the machine's rules after s.
std::shared_ptr<const NameIndex> machine_index(const Policy &p, KeyMachine &k, IndexCache &cache,
                                               const std::string &s)
{
	if (k.policy != p.id || k.sets.size() > MACHINE_STATES)
		machine_start(k, p);
	int at = 0;
	for (char ch : s) {
		unsigned char c = (unsigned char)ch;
		int to = k.next[size_t(at)][c];
		if (to < 0) {
			std::vector<std::uint64_t> set(k.rules.size());
			for (size_t i = 0; i < k.rules.size(); i++) {
				const GlobBits &b = p.bits[k.rules[i]];
				std::uint64_t cur = k.sets[size_t(at)][i];
				std::uint64_t stay = c == '/' ? b.globstar : b.star | b.globstar;
				set[i] =
				    cur ? close_bits(b, ((cur & b.take[c]) << 1) | (cur & stay))
				        : 0;
			}
			to = machine_state(k, std::move(set));
			k.next[size_t(at)][c] = to;
		}
		at = to;
	}
	if (k.indexed[size_t(at)])
		return k.index[size_t(at)];
	// Sorted: by rule, then state.
	std::vector<std::uint64_t> ways;
	const std::vector<std::uint64_t> &end = k.sets[size_t(at)];
	for (size_t i = 0; i < k.rules.size(); i++)
		for (std::uint64_t x = end[i]; x; x &= x - 1)
			ways.push_back(std::uint64_t(k.rules[i]) << 32 |
			               unsigned(__builtin_ctzll(x)));
	k.indexed[size_t(at)] = 1;
	if (!ways.empty())
		k.index[size_t(at)] = index_of(p, cache, ways);
	return k.index[size_t(at)];
}

std::uint64_t ways_hash(const std::vector<std::uint64_t> &ways)
{
	std::uint64_t h = ways.size();
	for (std::uint64_t w : ways) {
		h = (h ^ w) * 0xff51afd7ed558ccdull;
		h ^= h >> 32;
	}
	return h;
}

std::shared_ptr<const NameIndex> shared_index(const Policy &p,
                                              const std::vector<std::uint64_t> &ways);

// The index of these ways: one made for an earlier log, or a new one.
std::shared_ptr<const NameIndex> index_of(const Policy &p, IndexCache &cache,
                                          const std::vector<std::uint64_t> &ways)
{
	if (cache.policy != p.id || cache.by_hash.size() > 4096)
		cache = IndexCache{p.id, {}};
	std::uint64_t h = ways_hash(ways);
	auto hit = cache.by_hash.find(h);
	if (hit != cache.by_hash.end() && hit->second->ways == ways)
		return hit->second;
	std::shared_ptr<const NameIndex> x = shared_index(p, ways);
	cache.by_hash[h] = x;
	return x;
}

// The index of these ways among those of every thread, or a new one.
std::shared_ptr<const NameIndex> shared_index(const Policy &p,
                                              const std::vector<std::uint64_t> &ways)
{
	NameIndexes &all = *p.indexes;
	{
		std::lock_guard<std::mutex> hold(all.lock);
		auto at = all.by_ways.find(ways);
		if (at != all.by_ways.end())
			return at->second;
	}
	std::shared_ptr<const NameIndex> x = build_index(p, ways);
	std::lock_guard<std::mutex> hold(all.lock);
	// Logs of ways of their own each (rules of single logs) are not kept
	// beyond a bound.
	if (all.by_ways.size() < 4096)
		all.by_ways.emplace(ways, x);
	return x;
}

// A thread's scratch from log to log: the key machine, the indexes found so
// far and the buffers. The threads of a suite take one for a log and give it
// back, rather than each keeping its own in thread-local storage, whose
// destructors crash at a thread's exit under mingw-w64's threads.
struct PolicyScratch {
	KeyMachine machine;
	IndexCache cache;
	std::string s;
	std::vector<unsigned> picked;
	std::vector<std::uint64_t> ways;
};

std::shared_ptr<PolicyScratch> take_scratch(NameIndexes &all)
{
	std::lock_guard<std::mutex> hold(all.lock);
	if (all.spare.empty())
		return std::make_shared<PolicyScratch>();
	std::shared_ptr<PolicyScratch> x =
	    std::static_pointer_cast<PolicyScratch>(all.spare.back());
	all.spare.pop_back();
	return x;
}

void give_scratch(NameIndexes &all, std::shared_ptr<PolicyScratch> x)
{
	std::lock_guard<std::mutex> hold(all.lock);
	all.spare.push_back(std::move(x));
}

} // namespace

void policy_for_log(const Policy &p, std::string_view key, LogPolicy &lp)
{
	lp = LogPolicy{};
	lp.policy = &p;
	lp.used.assign(p.rules.size(), 0);
	lp.set_a.resize(p.widest + 1);
	lp.set_b.resize(p.widest + 1);
	std::shared_ptr<PolicyScratch> scratch = take_scratch(*p.indexes);
	std::string &s = scratch->s;
	std::vector<unsigned> &picked = scratch->picked;
	std::vector<std::uint64_t> &ways = scratch->ways;
	s.assign(key);
	s += ':';
	// The rules whose leading bytes agree with the key's: those as long
	// as it or shorter, each length looked up, and those longer that
	// begin with it.
	picked.assign(p.unmasked.begin(), p.unmasked.end());
	auto first_at_least = [&p](std::string_view k) {
		return std::lower_bound(p.by_prefix.begin(), p.by_prefix.end(), k,
		                        [](const std::pair<std::string, unsigned> &e,
		                           std::string_view v) { return view(e.first) < v; });
	};
	for (size_t n : p.prefix_lengths) {
		if (n > s.size())
			break;
		std::string_view k(s.data(), n);
		for (auto at = first_at_least(k); at != p.by_prefix.end() && view(at->first) == k;
		     ++at)
			picked.push_back(at->second);
	}
	for (auto at = first_at_least(s);
	     at != p.by_prefix.end() && view(at->first).substr(0, s.size()) == s; ++at)
		if (at->first.size() > s.size())
			picked.push_back(at->second);
	std::sort(picked.begin(), picked.end());

	// Each rule's pattern run over the key and its colon: each state it
	// can be in then is a way it goes on over the name.
	ways.clear();
	for (unsigned r : picked) {
		const Glob &g = p.rules[r].glob;
		size_t m = g.ops.size();
		if (p.bits[r].on) {
			std::uint64_t states = run_bits(p.bits[r], 1, s);
			for (unsigned k = 0; k <= m; k++)
				if (states >> k & 1)
					ways.push_back(std::uint64_t(r) << 32 | k);
		} else {
			std::vector<unsigned char> cur(m + 1), next(m + 1);
			cur[0] = 1;
			if (run(g, s, cur, next))
				for (unsigned k = 0; k <= m; k++)
					if (cur[k])
						ways.push_back(std::uint64_t(r) << 32 | k);
		}
	}
	// Two indexes: of the rules that start with a wildcard, whose ways
	// most logs of a suite share whole, and of those the key picked.
	lp.index[0] = machine_index(p, scratch->machine, scratch->cache, s);
	if (!ways.empty())
		lp.index[1] = index_of(p, scratch->cache, ways);
	give_scratch(*p.indexes, std::move(scratch));
	lp.constant = true;
	for (const std::shared_ptr<const NameIndex> &x : lp.index)
		lp.constant = lp.constant && (!x || x->constant);
}

namespace
{

// Adds the rules of index x that match the name to m.
void match_name(LogPolicy &lp, const NameIndex &x, std::string_view name, std::vector<unsigned> &m)
{
	m.insert(m.end(), x.always.begin(), x.always.end());
	if (x.constant)
		return;
	if (!x.exact.empty() && filter_may(x, quick_hash(name, KEY_EXACT))) {
		auto found = x.exact.find(name);
		if (found != x.exact.end())
			m.insert(m.end(), found->second.begin(), found->second.end());
	}
	auto take = [&](unsigned id, std::string_view rest) {
		const NameAlt &a = x.alts[id];
		if (match_from(lp, a.rule, a.start, rest))
			m.insert(m.end(), a.rules.begin(), a.rules.end());
	};
	for (size_t n : x.prefix_lengths) {
		if (n > name.size())
			break;
		if (!filter_may(x, quick_hash(name.substr(0, n), KEY_PREFIX)))
			continue;
		auto at = x.prefix.find(name.substr(0, n));
		if (at != x.prefix.end())
			for (unsigned id : at->second)
				take(id, name.substr(n));
	}
	for (size_t n : x.suffix_lengths) {
		if (n > name.size())
			break;
		if (!filter_may(x, quick_hash(name.substr(name.size() - n), KEY_SUFFIX)))
			continue;
		auto at = x.suffix.find(name.substr(name.size() - n));
		if (at != x.suffix.end())
			for (unsigned id : at->second)
				take(id, name);
	}
	if (!x.both.empty()) {
		std::string key;
		for (std::pair<size_t, size_t> n : x.both_lengths) {
			if (n.first + n.second > name.size() ||
			    !filter_may(x, head_tail_hash(name.substr(0, n.first),
			                                  name.substr(name.size() - n.second))))
				continue;
			key.assign(name.substr(0, n.first));
			key += '\0';
			key.append(name.substr(name.size() - n.second));
			auto at = x.both.find(key);
			if (at != x.both.end())
				for (unsigned id : at->second)
					take(id, name);
		}
	}
	for (unsigned id : x.others)
		take(id, name);
	if (x.any_by_byte) {
		// Most names hold none of the bytes: a bit a byte tells.
		std::uint64_t seen[4] = {};
		for (char ch : name) {
			unsigned char c = (unsigned char)ch;
			std::uint64_t bit = std::uint64_t(1) << (c % 64);
			if (!(x.by_byte[c / 64] & bit) || (seen[c / 64] & bit))
				continue;
			seen[c / 64] |= bit;
			for (unsigned id : x.others_by_byte[c])
				take(id, name);
		}
	}
}

} // namespace

const CaseSettings &policy_case(LogPolicy &lp, std::string_view name, double log_eps)
{
	lp.cases++;
	std::vector<unsigned> &m = lp.matched;
	m.clear();
	for (const std::shared_ptr<const NameIndex> &x : lp.index)
		if (x)
			match_name(lp, *x, name, m);
	settle(lp, m, log_eps);
	return lp.now;
}

void merge_rule_use(std::vector<unsigned char> &into, const std::vector<unsigned char> &from)
{
	if (into.size() < from.size())
		into.resize(from.size());
	for (size_t k = 0; k < from.size(); k++)
		into[k] |= from[k];
}
