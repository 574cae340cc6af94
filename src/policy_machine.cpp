#include "policy_machine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{

// A state's hash: a sum of its entries', each one product, which the
// processor works out side by side.
std::uint64_t entries_hash(const MachineEntry *e, size_t n)
{
	std::uint64_t h = n;
	for (size_t i = 0; i < n; i++)
		h += ((e[i].rule * 0x9E3779B97F4A7C15ull) ^ e[i].states) * 0xff51afd7ed558ccdull;
	return h ^ (h >> 29);
}

bool same_entries(const MachineEntry *a, const MachineEntry *b, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (a[i].rule != b[i].rule || a[i].states != b[i].states)
			return false;
	return true;
}

// Room for the states in the table at half its slots at most.
void grow_table(NameMachine &m)
{
	std::vector<int> t(std::max<size_t>(64, m.table.size() * 2), -1);
	size_t mask = t.size() - 1;
	for (size_t s = 0; s + 1 < m.begin.size(); s++) {
		size_t at = m.hash[s] & mask;
		while (t[at] >= 0)
			at = (at + 1) & mask;
		t[at] = int(s);
	}
	m.bytes += (t.size() - m.table.size()) * sizeof(int);
	m.table.swap(t);
}

// The state of the entries in m.step: one made before, or a new one (-1
// where there is no room for it).
int state_of(NameMachine &m)
{
	const std::vector<MachineEntry> &e = m.step;
	std::uint64_t h = entries_hash(e.data(), e.size());
	size_t mask = m.table.size() - 1;
	size_t at = h & mask;
	for (int s; (s = m.table[at]) >= 0; at = (at + 1) & mask) {
		std::uint32_t b = m.begin[size_t(s)], n = m.begin[size_t(s) + 1] - b;
		if (m.hash[size_t(s)] == h && n == e.size() &&
		    same_entries(m.entries.data() + b, e.data(), n))
			return s;
	}
	size_t cost = e.size() * sizeof(MachineEntry) + (sizeof(std::uint16_t) << m.shift) +
	              sizeof(std::uint64_t) + 3 * sizeof(std::uint32_t);
	if (m.bytes + cost > m.limit || m.begin.size() > MACHINE_STATES)
		return -1;
	m.bytes += cost;
	int s = int(m.begin.size() - 1);
	m.entries.insert(m.entries.end(), e.begin(), e.end());
	m.begin.push_back(std::uint32_t(m.entries.size()));
	m.hash.push_back(h);
	m.next.resize(m.next.size() + (size_t(1) << m.shift), 0);
	m.end_of.push_back(0);
	m.looped.push_back(0);
	m.table[at] = s;
	if (m.begin.size() * 2 > m.table.size())
		grow_table(m);
	return s;
}

// The classes of bytes that every rule takes alike, and that are alike in
// being '/' or not; each rule's masks by class.
void make_classes(NameMachine &m, const Policy &p)
{
	// A byte's row: whether it is '/', and its column in each rule's masks.
	size_t row = m.rule_of.size() + 1;
	std::string rows(256 * row, '\0');
	for (unsigned c = 0; c < 256; c++) {
		rows[c * row] = char(c == '/');
		for (size_t i = 0; i < m.rule_of.size(); i++)
			rows[c * row + 1 + i] = char(p.bits[m.rule_of[i]].column[c]);
	}
	std::unordered_map<std::string_view, unsigned char> seen;
	unsigned char first[256];
	for (unsigned c = 0; c < 256; c++) {
		auto at = seen.emplace(std::string_view(rows).substr(c * row, row),
		                       (unsigned char)seen.size());
		m.cls[c] = at.first->second;
		if (at.second)
			first[m.cls[c]] = (unsigned char)c;
	}
	m.classes = unsigned(seen.size());
	while ((1u << m.shift) < m.classes)
		m.shift++;
	m.slash = m.cls[(unsigned char)'/'];
	size_t n = m.rule_of.size();
	m.take.resize(m.classes * n);
	for (unsigned k = 0; k < m.classes; k++)
		for (size_t i = 0; i < n; i++)
			m.take[k * n + i] = bits_take(p.bits[m.rule_of[i]], first[k]);
	for (unsigned r : m.rule_of) {
		m.moves.push_back(p.bits[r].star | p.bits[r].globstar);
		m.globstar.push_back(p.bits[r].globstar);
	}
	m.bytes += (m.take.size() + 2 * n) * sizeof(std::uint64_t);
}

bool is_star(GlobOp op)
{
	return op == GLOB_STAR || op == GLOB_GLOBSTAR;
}

// The length of the tail of a way from op that is a literal head, a star
// and a literal tail; 0 where it is not one.
size_t tail_of(const Glob &g, size_t op)
{
	size_t m = g.ops.size(), i = op;
	while (i < m && g.ops[i] == GLOB_BYTE)
		i++;
	if (i == m || !is_star(g.ops[i]))
		return 0;
	for (size_t k = i + 1; k < m; k++)
		if (g.ops[k] != GLOB_BYTE)
			return 0;
	return m - i - 1;
}

void add_tail(NameMachine &m, const Policy &p, unsigned r, unsigned op, size_t n)
{
	const Glob &g = p.rules[r].glob;
	std::uint64_t h = tail_hash(g.bytes.data() + g.bytes.size(), n, n);
	size_t star = g.ops.size() - n - 1;
	m.tails.push_back(
	    {h, r, op, unsigned(star - op), unsigned(n), g.ops[star] == GLOB_GLOBSTAR});
	unsigned bit = tail_filter_bit(h);
	m.tail_filter[bit / 64] |= std::uint64_t(1) << bit % 64;
	if (std::find(m.tail_lengths.begin(), m.tail_lengths.end(), unsigned(n)) ==
	    m.tail_lengths.end())
		m.tail_lengths.push_back(unsigned(n));
}

} // namespace

bool machine_make(NameMachine &m, const Policy &p, const std::vector<std::uint64_t> &ways,
                  bool tails)
{
	m = NameMachine{};
	m.policy = &p;
	m.limit = p.machine_bytes;
	// One entry a rule, the positions of its ways together: they step alike.
	for (std::uint64_t w : ways) {
		unsigned r = unsigned(w >> 32), op = unsigned(w);
		if (!p.bits[r].on)
			return false;
		// A way at its glob's end matches only an empty name, and a name
		// is never empty.
		if (op == p.rules[r].glob.ops.size())
			continue;
		if (size_t n = tails ? tail_of(p.rules[r].glob, op) : 0) {
			add_tail(m, p, r, op, n);
			continue;
		}
		if (m.rule_of.empty() || m.rule_of.back() != r) {
			m.step.push_back({m.rule_of.size(), 0});
			m.rule_of.push_back(r);
			m.glob_end.push_back(unsigned(p.rules[r].glob.ops.size()));
		}
		m.step.back().states |= close_bits(p.bits[r], std::uint64_t(1) << op);
	}
	std::sort(m.tails.begin(), m.tails.end(),
	          [](const MachineTail &a, const MachineTail &b) { return a.hash < b.hash; });
	std::sort(m.tail_lengths.begin(), m.tail_lengths.end());
	m.bytes += m.tails.size() * sizeof(MachineTail);
	make_classes(m, p);
	m.begin.push_back(0);
	grow_table(m);
	return state_of(m) == 0;
}

int machine_grow(NameMachine &m, int from, unsigned char c)
{
	unsigned k = m.cls[c];
	size_t n = m.rule_of.size();
	const std::uint64_t *take = m.take.data() + k * n;
	const std::vector<std::uint64_t> &stay = k == m.slash ? m.globstar : m.moves;
	m.step.clear();
	for (std::uint32_t i = m.begin[size_t(from)]; i < m.begin[size_t(from) + 1]; i++) {
		const MachineEntry &e = m.entries[i];
		std::uint64_t x = ((e.states & take[e.rule]) << 1) | (e.states & stay[e.rule]);
		x |= (x & m.moves[e.rule]) << 1;
		if (x)
			m.step.push_back({e.rule, x});
	}
	int s = state_of(m);
	if (s >= 0)
		m.next[(size_t(from) << m.shift) + k] = std::uint16_t(s + 1);
	return s;
}

bool machine_tails(const NameMachine &m, std::string_view name, size_t room,
                   std::vector<unsigned> &rules)
{
	bool any = false;
	const Policy &p = *m.policy;
	for (unsigned n : m.tail_lengths) {
		if (n > name.size())
			break;
		std::uint64_t h = tail_hash(name.data() + name.size(), n, room);
		if (!tail_filter_may(m, h))
			continue;
		auto at = std::lower_bound(
		    m.tails.begin(), m.tails.end(), h,
		    [](const MachineTail &t, std::uint64_t v) { return t.hash < v; });
		for (; at != m.tails.end() && at->hash == h; ++at) {
			// The head, then any bytes (but '/' for '*'), then the tail.
			const std::string &bytes = p.rules[at->rule].glob.bytes;
			size_t mid = name.size() - at->tail;
			if (at->head > mid ||
			    name.compare(0, at->head, bytes, at->op, at->head) != 0 ||
			    name.compare(mid, at->tail, bytes, bytes.size() - at->tail, at->tail) !=
			        0 ||
			    (!at->globstar && name.substr(at->head, mid - at->head).find('/') !=
			                          std::string_view::npos))
				continue;
			rules.push_back(at->rule);
			any = true;
		}
	}
	return any;
}

namespace
{

// Whether the state stays itself on each class of bytes; the bytes of
// those it does not into leave.
bool stays_but(const NameMachine &m, int state, std::array<std::uint64_t, 4> &leave)
{
	size_t n = m.rule_of.size();
	bool stays[256];
	unsigned staying = 0;
	for (unsigned k = 0; k < m.classes; k++) {
		const std::uint64_t *take = m.take.data() + k * n;
		const std::vector<std::uint64_t> &stay = k == m.slash ? m.globstar : m.moves;
		stays[k] = true;
		for (std::uint32_t i = m.begin[size_t(state)];
		     i < m.begin[size_t(state) + 1] && stays[k]; i++) {
			const MachineEntry &e = m.entries[i];
			std::uint64_t x =
			    ((e.states & take[e.rule]) << 1) | (e.states & stay[e.rule]);
			x |= (x & m.moves[e.rule]) << 1;
			stays[k] = x == e.states;
		}
		staying += stays[k];
	}
	leave.fill(0);
	for (unsigned c = 0; c < 256; c++)
		if (!stays[m.cls[c]])
			leave[c / 64] |= std::uint64_t(1) << (c % 64);
	// Worth it where most bytes stay.
	return staying * 2 > m.classes;
}

} // namespace

size_t machine_leaves(NameMachine &m, int state, std::string_view s, size_t i)
{
	std::uint32_t &at = m.looped[size_t(state)];
	if (!at) {
		std::array<std::uint64_t, 4> leave;
		if (stays_but(m, state, leave)) {
			m.leave.push_back(leave);
			m.bytes += sizeof leave;
			at = std::uint32_t(m.leave.size() + 1);
		} else {
			at = 1;
			return i;
		}
	}
	if (at == 1)
		return i;
	const std::array<std::uint64_t, 4> &leave = m.leave[at - 2];
	for (; i < s.size(); i++) {
		unsigned char c = (unsigned char)s[i];
		if (leave[c / 64] >> (c % 64) & 1)
			break;
	}
	return i;
}

MachineEnd &machine_end_made(NameMachine &m, int state)
{
	const Policy &p = *m.policy;
	std::vector<unsigned> rules;
	for (std::uint32_t i = m.begin[size_t(state)]; i < m.begin[size_t(state) + 1]; i++) {
		const MachineEntry &e = m.entries[i];
		if (e.states >> m.glob_end[e.rule] & 1)
			rules.push_back(m.rule_of[e.rule]);
	}
	// The machine's rules are in the order of its ways, of two indexes.
	std::sort(rules.begin(), rules.end());
	auto [at, added] = m.end_by_rules.emplace(rules, std::uint32_t(m.ends.size()));
	m.end_of[size_t(state)] = at->second + 1;
	if (!added)
		return m.ends[at->second];
	m.ends.emplace_back();
	MachineEnd &end = m.ends.back();
	end.rules = std::move(rules);
	for (unsigned r : end.rules)
		for (int k = 0; k < SETTINGS; k++)
			if (p.rules[r].settings & (1u << k))
				end.best[k] = int(r);
	settings_from(p, end.best, 0, end.settings);
	end.eps = end.best[SET_EPS] >= 0;
	m.bytes += sizeof end + 2 * end.rules.size() * sizeof(unsigned) + 64;
	return end;
}
