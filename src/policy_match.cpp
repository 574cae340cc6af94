// The rules matched: a log's picked once by its key, then each case's by
// its name through indexes, so that a case costs about the same under ten
// rules as under a thousand.

#include "policy.h"
#include "policy_machine.h"
#include "word.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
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

// The states in cur stepped over the bytes of s, all at once.
std::uint64_t run_bits(const GlobBits &b, std::uint64_t cur, std::string_view s)
{
	cur = close_bits(b, cur);
	for (char ch : s) {
		cur = step_bits(b, cur, (unsigned char)ch);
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
	// A column for each byte named, then what every byte takes ('?').
	std::uint64_t any = 0;
	for (size_t i = 0; i < g.ops.size(); i++) {
		std::uint64_t bit = std::uint64_t(1) << i;
		unsigned char c = (unsigned char)g.bytes[i];
		if (g.ops[i] == GLOB_ANY)
			any |= bit;
		if (g.ops[i] != GLOB_BYTE)
			continue;
		if (!b.column[c]) {
			b.column[c] = (unsigned char)b.take.size();
			b.take.push_back(0);
		}
		b.take[b.column[c]] |= bit;
	}
	for (std::uint64_t &t : b.take)
		t |= any;
	for (size_t i = 0; i < g.ops.size(); i++) {
		std::uint64_t bit = std::uint64_t(1) << i;
		switch (g.ops[i]) {
		case GLOB_BYTE:
		case GLOB_ANY:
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

// FNV-1a, a byte a step: a key's prefixes of every length in one pass.
constexpr std::uint64_t PREFIX_HASH_START = 0xcbf29ce484222325ull;
inline std::uint64_t prefix_hash_step(std::uint64_t h, char c)
{
	return (h ^ (unsigned char)c) * 0x100000001b3ull;
}

enum FilterKind : std::uint64_t { KEY_EXACT = 1, KEY_PREFIX, KEY_SUFFIX, KEY_HEAD };

inline std::uint64_t head_tail_hash(std::string_view head, std::string_view tail)
{
	return quick_hash(tail, quick_hash(head, KEY_HEAD));
}

void filter_add(NameIndex &x, std::uint64_t h)
{
	x.keys.push_back(h);
}

// The filter of the keys added, at 32 bits a key or more.
void filter_make(NameIndex &x)
{
	unsigned bits = 64;
	while (bits < x.keys.size() * 32 && bits < (1u << 20))
		bits *= 2;
	x.filter.assign(bits / 64, 0);
	x.filter_bits = bits;
	for (std::uint64_t h : x.keys) {
		unsigned a = unsigned(h) & (bits - 1), b = unsigned(h >> 32) & (bits - 1);
		x.filter[a / 64] |= std::uint64_t(1) << a % 64;
		x.filter[b / 64] |= std::uint64_t(1) << b % 64;
	}
	x.keys = std::vector<std::uint64_t>();
}

// False where no key of the index has this hash.
inline bool filter_may(const NameIndex &x, std::uint64_t h)
{
	unsigned a = unsigned(h) & (x.filter_bits - 1), b = unsigned(h >> 32) & (x.filter_bits - 1);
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
		if (key < 0) {
			lp.others.push_back(id);
		} else {
			unsigned short &at = lp.byte_list[key];
			if (!at) {
				lp.others_by_byte.emplace_back();
				at = (unsigned short)lp.others_by_byte.size();
			}
			lp.others_by_byte[at - 1u].push_back(id);
		}
	}
	lp.alts.push_back(std::move(a));
}

constexpr size_t FEW_WAYS = 4;

// Files one way a rule goes on over the name among those tried on every
// name.
void file_tried(NameIndex &x, const Glob &g, unsigned rule, unsigned start)
{
	size_t m = g.ops.size();
	if (start == m)
		return; // a name is never empty
	if (m - start == 1 && g.ops[start] == GLOB_GLOBSTAR) {
		x.always.push_back(rule);
		return;
	}
	x.others.push_back(unsigned(x.alts.size()));
	x.alts.push_back(NameAlt{rule, start, 0, {rule}});
}

void mark_used(LogPolicy &lp, unsigned rule)
{
	if (!lp.used[rule]) {
		lp.used[rule] = 1;
		lp.used_list.push_back(rule);
	}
}

} // namespace

void settings_from(const Policy &p, const int (&best)[SETTINGS], double log_eps, CaseSettings &s)
{
	// Copied from one made once: a temporary built on the stack each case
	// stalls its copy's loads on the stores just made.
	static const CaseSettings fresh{};
	s = fresh;
	s.eps = log_eps;
	s.atol = p.atol;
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

namespace
{

// The settings from the rules matched, the last of each deciding.
void settle(LogPolicy &lp, const std::vector<unsigned> &matched, double log_eps)
{
	const Policy &p = *lp.policy;
	int best[SETTINGS] = {-1, -1, -1, -1};
	for (unsigned r : matched) {
		mark_used(lp, r);
		for (int k = 0; k < SETTINGS; k++)
			if (p.rules[r].settings & (1u << k) && int(r) > best[k])
				best[k] = int(r);
	}
	settings_from(p, best, log_eps, lp.now);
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
	p.prefix_hash.clear();
	p.prefix_length.assign(p.prefix_lengths.empty() ? 0 : p.prefix_lengths.back() + 1, 0);
	for (size_t n : p.prefix_lengths)
		p.prefix_length[n] = 1;
	size_t slots = 16;
	while (slots < 2 * p.by_prefix.size())
		slots *= 2;
	p.prefix_table.assign(slots, 0);
	for (size_t i = 0; i < p.by_prefix.size(); i++) {
		std::uint64_t h = PREFIX_HASH_START;
		for (char c : p.by_prefix[i].first)
			h = prefix_hash_step(h, c);
		p.prefix_hash.push_back(h);
		size_t at = h & (slots - 1);
		while (p.prefix_table[at])
			at = (at + 1) & (slots - 1);
		p.prefix_table[at] = unsigned(i + 1);
	}
}

namespace
{

std::shared_ptr<const NameIndex> build_index(const Policy &p,
                                             const std::vector<std::uint64_t> &ways)
{
	auto x = std::make_shared<NameIndex>();
	x->ways = ways;
	// A few ways (a log's rules of its own) are each tried on every name:
	// hashes of them would cost more to make than they save.
	bool few = ways.size() <= FEW_WAYS;
	for (size_t i = 0; i < ways.size();) {
		unsigned r = unsigned(ways[i] >> 32);
		size_t before = x->always.size();
		for (; i < ways.size() && unsigned(ways[i] >> 32) == r; i++)
			if (few)
				file_tried(*x, p.rules[r].glob, r, unsigned(ways[i]));
			else
				file_alt(*x, p.rules[r].glob, r, unsigned(ways[i]));
		// A rule that matches every name needs no other way.
		if (x->always.size() > before)
			x->always.resize(before + 1);
	}
	for (unsigned c = 0; c < 256; c++)
		if (x->byte_list[c])
			x->by_byte[c / 64] |= std::uint64_t(1) << (c % 64);
	filter_make(*x);
	x->any_by_byte = x->by_byte[0] | x->by_byte[1] | x->by_byte[2] | x->by_byte[3];
	x->constant = !x->any_by_byte && x->exact.empty() && x->prefix.empty() &&
	              x->suffix.empty() && x->both.empty() && x->others.empty();
	return x;
}

} // namespace

namespace
{

// The indexes a thread found so far, by the hash of their ways, so that
// the threads of a suite seldom wait for each other's lookups.
struct IndexCache {
	std::uint64_t policy = 0;
	std::unordered_map<std::uint64_t, std::shared_ptr<const NameIndex>> by_hash;
};

std::shared_ptr<const NameIndex> index_of(const Policy &p, IndexCache &cache,
                                          const std::vector<std::uint64_t> &ways);

} // namespace

void key_machine_start(KeyMachine &k, const Policy &p)
{
	k.policy = p.id;
	std::vector<std::uint64_t> ways;
	for (unsigned r : p.unanchored)
		if (p.bits[r].on)
			ways.push_back(std::uint64_t(r) << 32);
	k.made = machine_make(k.machine, p, ways, false);
}

namespace
{

// The ways of the machine's rules after s, where it ended in state at
// (sorted: by rule, then state).
void key_ways(const Policy &p, const KeyMachine &k, int at, const std::string &s,
              std::vector<std::uint64_t> &ways)
{
	const NameMachine &m = k.machine;
	ways.clear();
	if (at >= 0) {
		for (std::uint32_t i = m.begin[size_t(at)]; i < m.begin[size_t(at) + 1]; i++)
			for (std::uint64_t x = m.entries[i].states; x; x &= x - 1)
				ways.push_back(std::uint64_t(m.rule_of[m.entries[i].rule]) << 32 |
				               unsigned(__builtin_ctzll(x)));
		return;
	}
	// A key the machine has no room for: each rule run over it.
	for (unsigned r : p.unanchored)
		if (p.bits[r].on)
			for (std::uint64_t x = run_bits(p.bits[r], 1, s); x; x &= x - 1)
				ways.push_back(std::uint64_t(r) << 32 |
				               unsigned(__builtin_ctzll(x)));
}

// The log's index of the rules that start with a wildcard, by the ways of
// their patterns after its key s: the machine's (own null), or one of its
// own where the machine has no room for the key (own holds it).
const NameIndex *machine_index(const Policy &p, KeyMachine &k, IndexCache &cache,
                               const std::string &s, std::vector<std::uint64_t> &ways,
                               std::shared_ptr<const NameIndex> &own)
{
	if (k.policy != p.id) {
		k = KeyMachine{};
		key_machine_start(k, p);
	}
	int at = k.made ? machine_run(k.machine, 0, s) : -1;
	if (at >= 0 && size_t(at) < k.indexed.size() && k.indexed[size_t(at)])
		return k.index[size_t(at)].get();
	key_ways(p, k, at, s, ways);
	std::shared_ptr<const NameIndex> x = ways.empty() ? nullptr : index_of(p, cache, ways);
	if (at < 0) {
		own = std::move(x);
		return own.get();
	}
	if (k.indexed.size() <= size_t(at)) {
		k.indexed.resize(size_t(at) + 1);
		k.index.resize(size_t(at) + 1);
	}
	k.indexed[size_t(at)] = 1;
	k.index[size_t(at)] = std::move(x);
	return k.index[size_t(at)].get();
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
	std::shared_ptr<const NameIndex> x = build_index(p, ways);
	cache.by_hash[h] = x;
	return x;
}

} // namespace

// A log's two indexes and the machine of their ways, once their cases have
// paid for it.
struct MachineSlot {
	const NameIndex *index[2] = {};
	std::shared_ptr<const NameIndex> keep[2]; // those the key machine does not keep
	std::uint64_t policy = 0;
	unsigned long long cases = 0; // judged through the indexes
	bool tried = false;           // machine_make() was called
	bool made = false;            // and made one
	NameMachine machine;
	std::uint64_t used = 0; // when a log last took it
};

// The machines a thread keeps: a log of its own rules seldom needs one, and
// a suite's logs mostly share a few.
constexpr size_t MACHINE_SLOTS = 4;

// A thread's scratch from log to log (a suite's worker keeps one, rather
// than thread-local storage, whose destructors crash at a thread's exit
// under mingw-w64's threads): the key machine, the indexes found so far,
// the name machines and the buffers.
struct PolicyScratch {
	KeyMachine keys;
	IndexCache cache;
	MachineSlot slots[MACHINE_SLOTS];
	// A log's marks of the rules used, clear, kept for the next log.
	std::vector<unsigned char> used;
	std::vector<unsigned> used_list;
	std::uint64_t logs = 0;
	std::string s;
	std::vector<unsigned> picked;
	std::vector<std::uint64_t> ways, key_ways;
};

std::shared_ptr<PolicyScratch> policy_scratch()
{
	return std::make_shared<PolicyScratch>();
}

namespace
{

// The slot of these indexes (those keep holds, where it holds them):
// theirs, or the one taken longest ago.
MachineSlot *slot_for(PolicyScratch &x, const Policy &p, const NameIndex *const (&index)[2],
                      std::shared_ptr<const NameIndex> (&keep)[2], std::uint64_t serial)
{
	MachineSlot *oldest = &x.slots[0];
	for (MachineSlot &k : x.slots) {
		if (k.policy == p.id && k.index[0] == index[0] && k.index[1] == index[1]) {
			k.used = serial;
			return &k;
		}
		if (k.used < oldest->used)
			oldest = &k;
	}
	*oldest = MachineSlot{};
	for (int i = 0; i < 2; i++) {
		oldest->index[i] = index[i];
		oldest->keep[i] = std::move(keep[i]);
	}
	oldest->policy = p.id;
	oldest->used = serial;
	return oldest;
}

} // namespace

void policy_for_log(const Policy &p, std::string_view key, LogPolicy &lp,
                    std::shared_ptr<PolicyScratch> scratch)
{
	lp = LogPolicy{};
	lp.policy = &p;
	if (!scratch)
		scratch = policy_scratch();
	// The marks of the rules used, from the last log's (given back clear).
	lp.used.swap(scratch->used);
	lp.used_list.swap(scratch->used_list);
	if (lp.used.size() != p.rules.size())
		lp.used.assign(p.rules.size(), 0);
	std::string &s = scratch->s;
	std::vector<unsigned> &picked = scratch->picked;
	std::vector<std::uint64_t> &ways = scratch->ways;
	s.assign(key);
	s += ':';
	// The rules whose leading bytes agree with the key's: those as long
	// as it or shorter, each length looked up by its hash, and those longer
	// that begin with it.
	picked.assign(p.unmasked.begin(), p.unmasked.end());
	std::uint64_t h = PREFIX_HASH_START;
	size_t mask = p.prefix_table.size() - 1;
	for (size_t n = 1; n <= s.size() && n < p.prefix_length.size(); n++) {
		h = prefix_hash_step(h, s[n - 1]);
		if (!p.prefix_length[n])
			continue;
		for (size_t at = h & mask; p.prefix_table[at]; at = (at + 1) & mask) {
			size_t i = p.prefix_table[at] - 1;
			if (p.prefix_hash[i] == h && p.by_prefix[i].first.size() == n &&
			    std::memcmp(p.by_prefix[i].first.data(), s.data(), n) == 0)
				picked.push_back(p.by_prefix[i].second);
		}
	}
	auto first_at_least = [&p](std::string_view k) {
		return std::lower_bound(p.by_prefix.begin(), p.by_prefix.end(), k,
		                        [](const std::pair<std::string, unsigned> &e,
		                           std::string_view v) { return view(e.first) < v; });
	};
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
			// Its leading bytes are the key's, by which it was picked.
			size_t lead = std::min(leading_bytes(g, 0), s.size());
			std::uint64_t states = run_bits(p.bits[r], std::uint64_t(1) << lead,
			                                std::string_view(s).substr(lead));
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
	// The one is the key machine's, the other the cache's: neither is
	// counted again unless the slot is new.
	std::shared_ptr<const NameIndex> keep[2];
	if (!ways.empty())
		keep[1] = index_of(p, scratch->cache, ways);
	const NameIndex *index[2] = {
	    machine_index(p, scratch->keys, scratch->cache, s, scratch->key_ways, keep[0]),
	    keep[1].get()};
	lp.serial = ++scratch->logs;
	lp.slot = slot_for(*scratch, p, index, keep, lp.serial);
	lp.constant = true;
	for (int k = 0; k < 2; k++) {
		lp.index[k] = lp.slot->index[k];
		lp.constant = lp.constant && (!lp.index[k] || lp.index[k]->constant);
	}
	lp.scratch = std::move(scratch);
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
			for (unsigned id : x.others_by_byte[x.byte_list[c] - 1u])
				take(id, name);
		}
	}
}

} // namespace

namespace
{

// The log's machine, where its rules have judged enough cases to pay for
// one; else null.
[[gnu::noinline]] NameMachine *make_machine(LogPolicy &lp)
{
	MachineSlot *k = lp.slot;
	if (k->made)
		return lp.machine = &k->machine;
	if (k->tried || k->cases++ < lp.policy->machine_after)
		return nullptr;
	k->tried = true;
	std::vector<std::uint64_t> ways;
	for (const NameIndex *x : k->index)
		if (x)
			ways.insert(ways.end(), x->ways.begin(), x->ways.end());
	k->made = machine_make(k->machine, *lp.policy, ways);
	if (!k->made)
		k->machine = NameMachine{};
	return lp.machine = k->made ? &k->machine : nullptr;
}

inline NameMachine *machine_of(LogPolicy &lp)
{
	return lp.machine ? lp.machine : !lp.constant ? make_machine(lp) : nullptr;
}

// The settings of the name that ended in the machine's state.
[[gnu::always_inline]] inline const CaseSettings &settle_end(LogPolicy &lp, NameMachine &m,
                                                             int state, std::string_view name,
                                                             size_t room, double log_eps,
                                                             const std::uint64_t *last8 = nullptr)
{
	MachineEnd &end = machine_end(m, state);
	if (end.log != lp.serial) {
		end.log = lp.serial;
		for (unsigned r : end.rules)
			mark_used(lp, r);
	}
	if (!m.tail_lengths.empty()) {
		std::vector<unsigned> &more = lp.matched;
		more.clear();
		if (machine_tails_may(m, name, room, last8) && machine_tails(m, name, room, more)) {
			more.insert(more.end(), end.rules.begin(), end.rules.end());
			settle(lp, more, log_eps);
			return lp.now;
		}
	}
	// The state's own, but for the log's tolerance where no rule sets one.
	if (!end.eps)
		end.settings.eps = log_eps;
	return end.settings;
}

// The settings of the name through the log's indexes.
const CaseSettings &settle_indexed(LogPolicy &lp, std::string_view name, double log_eps)
{
	std::vector<unsigned> &m = lp.matched;
	m.clear();
	for (const NameIndex *x : lp.index)
		if (x)
			match_name(lp, *x, name, m);
	settle(lp, m, log_eps);
	return lp.now;
}

} // namespace

const CaseSettings &policy_case(LogPolicy &lp, std::string_view name, size_t room, double log_eps)
{
	lp.cases++;
	if (NameMachine *m = machine_of(lp)) {
		// From where the name parts from the last one.
		std::string &last = lp.last_name;
		size_t k = 0, n = std::min(last.size(), name.size());
		while (k + 8 <= n && load_le64(last.data() + k) == load_le64(name.data() + k))
			k += 8;
		while (k < n && last[k] == name[k])
			k++;
		if (lp.name_state.size() < name.size() + 1)
			lp.name_state.resize(name.size() + 1);
		lp.name_state[0] = 0;
		int state = machine_run_keeping(*m, lp.name_state[k], name.substr(k),
		                                lp.name_state.data() + k);
		last.assign(name.data(), state >= 0 ? name.size() : 0);
		if (state >= 0)
			return settle_end(lp, *m, state, name, room, log_eps);
	}
	return settle_indexed(lp, name, log_eps);
}

const CaseSettings &policy_case(LogPolicy &lp, std::string_view name, double log_eps)
{
	return policy_case(lp, name, name.size(), log_eps);
}

namespace
{

// The machine's state after "case N": from the state before the first digit
// that differs from the number before's, which is mostly the last one.
[[gnu::always_inline]] inline int nameless_state(LogPolicy &lp, NameMachine &m,
                                                 unsigned long long n)
{
	char *d = lp.nameless + 8 + 5;
	unsigned i = lp.ndigits;
	if (i && n == lp.number + 1 && d[i - 1] != '9') {
		// The last digit one more: so too the last byte of the name's last
		// word, kept so (its bytes just stored would stall a load of it).
		d[--i]++;
		lp.last8 += std::uint64_t(1) << 56;
	} else if (i && n == lp.number + 1) {
		while (i > 0 && d[i - 1] == '9')
			d[--i] = '0';
		if (i > 0)
			d[--i]++;
		else
			lp.ndigits = 0; // a digit more
		lp.last8 = load_le64(d + lp.ndigits - 8);
	} else {
		lp.ndigits = 0;
	}
	if (!lp.ndigits) {
		std::to_chars_result r = std::to_chars(d, lp.nameless + sizeof lp.nameless, n);
		lp.ndigits = unsigned(r.ptr - d);
		lp.last8 = load_le64(d + lp.ndigits - 8);
		lp.digit_state[0] = machine_run(m, 0, std::string_view(lp.nameless + 8, 5));
		i = 0;
	}
	int state = lp.digit_state[i];
	for (; i < lp.ndigits && state >= 0; i++)
		lp.digit_state[i + 1] = state = machine_step(m, state, (unsigned char)d[i]);
	lp.number = n;
	if (state < 0)
		lp.ndigits = 0;
	return state;
}

} // namespace

const CaseSettings &policy_nameless_case(LogPolicy &lp, double log_eps)
{
	unsigned long long n = ++lp.cases;
	if (NameMachine *m = machine_of(lp)) {
		int state = nameless_state(lp, *m, n);
		if (state >= 0)
			return settle_end(lp, *m, state,
			                  std::string_view(lp.nameless + 8, 5 + lp.ndigits),
			                  13 + lp.ndigits, log_eps, &lp.last8);
	}
	char name[32] = "case ";
	std::to_chars_result r = std::to_chars(name + 5, name + sizeof name, n);
	return settle_indexed(lp, std::string_view(name, size_t(r.ptr - name)), log_eps);
}

void policy_log_done(LogPolicy &lp)
{
	if (!lp.scratch)
		return;
	for (unsigned r : lp.used_list)
		lp.used[r] = 0;
	lp.used_list.clear();
	lp.used.swap(lp.scratch->used);
	lp.used_list.swap(lp.scratch->used_list);
}

void merge_rule_use(std::vector<unsigned char> &into, const LogPolicy &from)
{
	if (into.size() < from.used.size())
		into.resize(from.used.size());
	for (unsigned r : from.used_list)
		into[r] = 1;
}

void merge_rule_use(std::vector<unsigned char> &into, const std::vector<unsigned char> &from)
{
	if (into.size() < from.size())
		into.resize(from.size());
	for (size_t k = 0; k < from.size(); k++)
		into[k] |= from[k];
}
