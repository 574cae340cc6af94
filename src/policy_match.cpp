// The rules matched: a log's picked once by its key, then each case's by
// its name through indexes, so that a case costs about the same under ten
// rules as under a thousand.

#include "policy.h"

#include <algorithm>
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

// Whether the rest of a pattern from op start matches all of s.
bool match_from(LogPolicy &lp, const Glob &g, unsigned start, std::string_view s)
{
	size_t m = g.ops.size();
	if (lp.set_a.size() < m + 1) {
		lp.set_a.resize(m + 1);
		lp.set_b.resize(m + 1);
	}
	std::fill(lp.set_a.begin(), lp.set_a.begin() + long(m + 1), 0);
	lp.set_a[start] = 1;
	return run(g, s, lp.set_a, lp.set_b) && lp.set_a[m];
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

// Files one way a rule goes on over the name in the index that fits it.
void file_alt(LogPolicy &lp, const Glob &g, NameAlt a)
{
	size_t m = g.ops.size();
	if (a.start == m)
		return; // a name is never empty
	std::string_view bytes(g.bytes);
	size_t lead = leading_bytes(g, a.start);
	if (a.start + lead == m) {
		lp.exact[bytes.substr(a.start, lead)].push_back(a.rule);
		return;
	}
	if (m - a.start == 1 && g.ops[a.start] == GLOB_GLOBSTAR) {
		lp.always.push_back(a.rule);
		return;
	}
	if (lead) {
		lp.prefix[bytes.substr(a.start, lead)].push_back(
		    NameAlt{a.rule, unsigned(a.start + lead)});
		add_length(lp.prefix_lengths, lead);
		return;
	}
	size_t tail = 0;
	while (tail < m - a.start && g.ops[m - 1 - tail] == GLOB_BYTE)
		tail++;
	if (tail) {
		lp.suffix[bytes.substr(m - tail, tail)].push_back(a);
		add_length(lp.suffix_lengths, tail);
		return;
	}
	lp.others.push_back(a);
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
	s = CaseSettings{};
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
	for (unsigned r = 0; r < p.rules.size(); r++) {
		const Glob &g = p.rules[r].glob;
		size_t lead = leading_bytes(g, 0);
		if (!lead) {
			p.unanchored.push_back(r);
			continue;
		}
		p.by_prefix.emplace_back(std::string(g.bytes, 0, lead), r);
		add_length(p.prefix_lengths, lead);
	}
	std::sort(p.by_prefix.begin(), p.by_prefix.end());
}

void policy_for_log(const Policy &p, std::string_view key, LogPolicy &lp)
{
	lp = LogPolicy{};
	lp.policy = &p;
	lp.used.assign(p.rules.size(), 0);
	std::string s(key);
	s += ':';
	// The rules whose leading bytes agree with the key's: those as long
	// as it or shorter, each length looked up, and those longer that
	// begin with it.
	std::vector<unsigned> picked = p.unanchored;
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
	for (unsigned r : picked) {
		const Glob &g = p.rules[r].glob;
		size_t m = g.ops.size();
		std::vector<unsigned char> cur(m + 1), next(m + 1);
		cur[0] = 1;
		if (!run(g, s, cur, next))
			continue;
		size_t before = lp.always.size();
		for (unsigned k = 0; k <= m; k++)
			if (cur[k])
				file_alt(lp, g, NameAlt{r, k});
		// A rule that matches every name needs no other way.
		if (lp.always.size() > before)
			lp.always.resize(before + 1);
	}
	lp.constant =
	    lp.exact.empty() && lp.prefix.empty() && lp.suffix.empty() && lp.others.empty();
	size_t widest = 0;
	for (const PolicyRule &rule : p.rules)
		widest = std::max(widest, rule.glob.ops.size() + 1);
	lp.set_a.resize(widest);
	lp.set_b.resize(widest);
}

const CaseSettings &policy_case(LogPolicy &lp, std::string_view name, double log_eps)
{
	lp.cases++;
	std::vector<unsigned> &m = lp.matched;
	m.assign(lp.always.begin(), lp.always.end());
	if (lp.constant) {
		settle(lp, m, log_eps);
		return lp.now;
	}
	const Policy &p = *lp.policy;
	auto found = lp.exact.find(name);
	if (found != lp.exact.end())
		m.insert(m.end(), found->second.begin(), found->second.end());
	for (size_t n : lp.prefix_lengths) {
		if (n > name.size())
			break;
		auto at = lp.prefix.find(name.substr(0, n));
		if (at == lp.prefix.end())
			continue;
		for (NameAlt a : at->second)
			if (match_from(lp, p.rules[a.rule].glob, a.start, name.substr(n)))
				m.push_back(a.rule);
	}
	for (size_t n : lp.suffix_lengths) {
		if (n > name.size())
			break;
		auto at = lp.suffix.find(name.substr(name.size() - n));
		if (at == lp.suffix.end())
			continue;
		for (NameAlt a : at->second)
			if (match_from(lp, p.rules[a.rule].glob, a.start, name))
				m.push_back(a.rule);
	}
	for (NameAlt a : lp.others)
		if (match_from(lp, p.rules[a.rule].glob, a.start, name))
			m.push_back(a.rule);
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
