#include "case_align.h"

#include "escape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

namespace
{

std::uint64_t mix(std::uint64_t h)
{
	h ^= h >> 33;
	h *= 0xff51afd7ed558ccdULL;
	h ^= h >> 33;
	h *= 0xc4ceb9fe1a85ec53ULL;
	h ^= h >> 33;
	return h;
}

std::uint64_t text_hash(std::string_view s, std::uint64_t h)
{
	h = mix(h ^ (s.size() * 0x9e3779b97f4a7c15ULL));
	size_t i = 0;
	for (; i + 8 <= s.size(); i += 8) {
		std::uint64_t w;
		std::memcpy(&w, s.data() + i, 8);
		h = mix(h ^ w);
	}
	std::uint64_t w = 0;
	std::memcpy(&w, s.data() + i, s.size() - i);
	return mix(h ^ w ^ 0x5bd1e995);
}

// --- the common subsequence: Myers' greedy search forward, each round's
// furthest points kept for the way back ---

struct Search {
	const std::uint64_t *a, *b;
	long long m, n;
	std::vector<long long> v; // the furthest x on each diagonal k, at v[k + off]
	long long off;
	std::vector<std::uint32_t> trace; // round d's furthest points, k = -d, -d + 2, ..., d
};

// Round d's furthest x on diagonal k, as kept.
long long kept(const Search &s, long long d, long long k)
{
	return s.trace[size_t(d * (d + 1) / 2 + (k + d) / 2)];
}

// The way back from the end of round d's path on diagonal k at x: its
// diagonal steps, the pairs, from the last.
void way_back(const Search &s, long long d, long long k, long long x,
              std::vector<std::pair<size_t, size_t>> &pairs)
{
	long long y = x - k;
	for (; d > 0; d--) {
		bool down = k == -d || (k != d && kept(s, d - 1, k - 1) < kept(s, d - 1, k + 1));
		long long pk = down ? k + 1 : k - 1;
		long long px = kept(s, d - 1, pk);
		long long sx = down ? px : px + 1;
		while (x > sx) {
			x--, y--;
			pairs.emplace_back(size_t(x), size_t(y));
		}
		k = pk;
		x = px;
		y = px - pk;
	}
	while (x > 0) {
		x--, y--;
		pairs.emplace_back(size_t(x), size_t(y));
	}
	std::reverse(pairs.begin(), pairs.end());
}

} // namespace

std::uint64_t case_identity(std::string_view text, double expected)
{
	// One NaN for all: no report tells their signs or payloads apart.
	if (std::isnan(expected))
		expected = std::numeric_limits<double>::quiet_NaN();
	std::uint64_t bits;
	std::memcpy(&bits, &expected, sizeof bits);
	return text_hash(text, mix(bits ^ 0x243f6a8885a308d3ULL));
}

std::uint64_t name_key(std::string_view name)
{
	return text_hash(name, 0x13198a2e03707344ULL) | 1;
}

bool own_name(std::string_view name, unsigned long long number)
{
	char digits[24];
	auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
	std::string_view n(digits, size_t(end - digits));
	return name.size() != 5 + n.size() || name.substr(0, 5) != "case " || name.substr(5) != n;
}

bool common_cases(const std::uint64_t *a, size_t m, const std::uint64_t *b, size_t n, bool whole,
                  std::vector<std::pair<size_t, size_t>> &pairs)
{
	pairs.clear();
	if (m >= std::numeric_limits<std::uint32_t>::max() ||
	    n >= std::numeric_limits<std::uint32_t>::max())
		return false;
	long long most = (long long)std::min(m + n, MOST_EDITS);
	Search s{
	    a,        b, (long long)m, (long long)n, std::vector<long long>(size_t(2 * most + 3)),
	    most + 1, {}};
	// The snakes' steps, bounded: a pathological pair of logs is paired by
	// identity and name alone instead.
	unsigned long long work = 0, most_work = 64 * (m + n) + (1u << 24);
	s.v[size_t(s.off + 1)] = 0;
	for (long long d = 0; d <= most; d++) {
		for (long long k = -d; k <= d; k += 2) {
			long long x = k == -d || (k != d && s.v[size_t(s.off + k - 1)] <
			                                        s.v[size_t(s.off + k + 1)])
			                  ? s.v[size_t(s.off + k + 1)]
			                  : s.v[size_t(s.off + k - 1)] + 1;
			long long y = x - k;
			while (x < s.m && y < s.n && a[x] == b[y])
				x++, y++, work++;
			s.v[size_t(s.off + k)] = x;
			s.trace.push_back(std::uint32_t(x));
			if (y >= s.n && (x >= s.m || !whole) && x <= s.m) {
				way_back(s, d, k, x, pairs);
				return true;
			}
		}
		work += (unsigned long long)d + 1;
		if (work > most_work)
			return false;
	}
	return false;
}

namespace
{

// The cases left unpaired on both sides, paired where they share their
// identity, or their own name (by_name): the n-th of it on one side with
// the n-th on the other.
void pair_by(const std::vector<AlignKey> &base, const std::vector<AlignKey> &run,
             std::vector<size_t> &partner, std::vector<bool> &taken, bool by_name)
{
	auto key = [by_name](const AlignKey &k) { return by_name ? k.name : k.identity; };
	std::unordered_map<std::uint64_t, std::vector<size_t>> left;
	for (size_t j = base.size(); j-- > 0;)
		if (!taken[j] && (!by_name || base[j].name))
			left[key(base[j])].push_back(j); // the first last: taken from the back
	if (left.empty())
		return;
	for (size_t i = 0; i < run.size(); i++) {
		if (partner[i] != NO_PARTNER || (by_name && !run[i].name))
			continue;
		auto it = left.find(key(run[i]));
		if (it == left.end() || it->second.empty())
			continue;
		partner[i] = it->second.back();
		taken[partner[i]] = true;
		it->second.pop_back();
	}
}

// Between two aligned pairs, the nameless cases left on both sides, paired
// in order where there are as many of them.
void pair_gap(const std::vector<AlignKey> &base, const std::vector<AlignKey> &run,
              std::vector<size_t> &partner, std::vector<bool> &taken, size_t i0, size_t i1,
              size_t j0, size_t j1)
{
	auto left_run = [&](size_t i) { return partner[i] == NO_PARTNER && !run[i].name; };
	auto left_base = [&](size_t j) { return !taken[j] && !base[j].name; };
	size_t nr = 0, nb = 0;
	for (size_t i = i0; i < i1; i++)
		nr += left_run(i);
	for (size_t j = j0; j < j1; j++)
		nb += left_base(j);
	if (nr == 0 || nr != nb)
		return;
	size_t j = j0;
	for (size_t i = i0; i < i1; i++) {
		if (!left_run(i))
			continue;
		while (!left_base(j))
			j++;
		partner[i] = j;
		taken[j++] = true;
	}
}

// The pairs of the cases between the common head and tail. Where both
// sides hold as many and the cases alike in place are as many as any common
// subsequence pairs, they pair in place: cases whose texts changed where
// they stand keep their partners.
void middle_cases(const std::vector<std::uint64_t> &a, const std::vector<std::uint64_t> &b,
                  bool whole, std::vector<std::pair<size_t, size_t>> &pairs)
{
	bool found = common_cases(a.data(), a.size(), b.data(), b.size(), whole, pairs);
	if (a.size() != b.size())
		return;
	size_t in_place = 0;
	for (size_t k = 0; k < a.size(); k++)
		in_place += a[k] == b[k];
	if (found && in_place < pairs.size())
		return;
	pairs.clear();
	for (size_t k = 0; k < a.size(); k++)
		if (a[k] == b[k])
			pairs.emplace_back(k, k);
}

} // namespace

std::vector<size_t> align_cases(const std::vector<AlignKey> &base, const std::vector<AlignKey> &run,
                                bool whole)
{
	size_t m = base.size(), n = run.size();
	std::vector<size_t> partner(n, NO_PARTNER);
	std::vector<bool> taken(m, false);
	// The common head and, of a log read to its end, tail: in every
	// longest common subsequence that pairs the nearest.
	size_t head = 0;
	while (head < m && head < n && base[head].identity == run[head].identity)
		head++;
	size_t tail = 0;
	while (whole && tail < m - head && tail < n - head &&
	       base[m - 1 - tail].identity == run[n - 1 - tail].identity)
		tail++;
	// The aligned pairs, in order, between two ends that stand for the
	// edges.
	std::vector<std::pair<size_t, size_t>> aligned;
	for (size_t k = 0; k < head; k++)
		aligned.emplace_back(k, k);
	std::vector<std::uint64_t> a(m - head - tail), b(n - head - tail);
	for (size_t j = 0; j < a.size(); j++)
		a[j] = base[head + j].identity;
	for (size_t i = 0; i < b.size(); i++)
		b[i] = run[head + i].identity;
	std::vector<std::pair<size_t, size_t>> middle;
	if (!a.empty() && !b.empty())
		middle_cases(a, b, whole, middle);
	for (auto &p : middle)
		aligned.emplace_back(head + p.first, head + p.second);
	std::vector<std::uint64_t>().swap(a);
	std::vector<std::uint64_t>().swap(b);
	for (size_t k = tail; k-- > 0;)
		aligned.emplace_back(m - 1 - k, n - 1 - k);
	for (auto &p : aligned) {
		partner[p.second] = p.first;
		taken[p.first] = true;
	}
	pair_by(base, run, partner, taken, false);
	pair_by(base, run, partner, taken, true);
	size_t i0 = 0, j0 = 0;
	for (size_t k = 0; k <= aligned.size(); k++) {
		size_t i1 = k < aligned.size() ? aligned[k].second : n;
		size_t j1 = k < aligned.size() ? aligned[k].first : m;
		pair_gap(base, run, partner, taken, i0, i1, j0, j1);
		i0 = i1 + 1;
		j0 = j1 + 1;
	}
	return partner;
}

namespace
{

// The key of a case of this run, as the baseline's report would hold it.
AlignKey run_key(const CaseRecord &r)
{
	AlignKey k;
	k.identity = is_utf8(r.text) ? case_identity(r.text, r.expected)
	                             : case_identity(as_utf8(r.text), r.expected);
	k.name = r.name.empty()    ? 0
	         : is_utf8(r.name) ? name_key(r.name)
	                           : name_key(as_utf8(r.name));
	return k;
}

} // namespace

bool align_take(LogAlign &a, Baseline &b, BaseLog *log, const CaseRecord &r,
                const BaseCase *&partner)
{
	partner = nullptr;
	if (!log || (a.in_order && a.cursor >= log->count))
		return true;
	AlignKey k = run_key(r);
	if (a.in_order) {
		BaseCase &c = b.cases[log->first + a.cursor];
		if (c.identity == k.identity) {
			a.cursor++;
			c.matched = true;
			partner = &c;
			return true;
		}
		a.in_order = false;
	}
	a.held.push_back(k);
	queue_put(a.queue, r);
	return false;
}

void align_end(LogAlign &a, Baseline &b, BaseLog *log, bool whole)
{
	if (a.held.empty())
		return;
	std::vector<AlignKey> base;
	base.reserve(log->count - a.cursor);
	std::string buf;
	for (size_t j = a.cursor; j < log->count; j++) {
		const BaseCase &c = b.cases[log->first + j];
		base.push_back(
		    {c.identity, c.named ? name_key(baseline_name(b, *log, j, buf)) : 0});
	}
	a.partners = align_cases(base, a.held, whole);
	std::vector<AlignKey>().swap(a.held);
	for (size_t &p : a.partners)
		if (p != NO_PARTNER) {
			p += a.cursor;
			b.cases[log->first + p].matched = true;
		}
}

bool align_next(LogAlign &a, Baseline &b, BaseLog *log, CaseRecord &r, const BaseCase *&partner)
{
	if (a.next >= a.partners.size() || !queue_get(a.queue, r))
		return false;
	size_t p = a.partners[a.next++];
	partner = p == NO_PARTNER ? nullptr : &b.cases[log->first + p];
	return true;
}
