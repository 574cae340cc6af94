// A log's cases aligned with the baseline's: a table of edits against the
// changes they must show, the common subsequence against a plain quadratic
// one on random sequences, and logs whose cases kept their places paired as
// the n-th case of a name with the n-th.

#include "case_align.h"
#include "file_bytes.h"
#include "run_in_process.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace
{

// A case of a log: its name on the closing line where own, else on a line
// of its own before it (as the README's format has it, nameless).
struct Case {
	std::string name, computed, expected, tolerance;
	bool own;
};

std::string log_of(const std::vector<Case> &cases)
{
	std::string b;
	for (const Case &c : cases) {
		if (!c.own)
			b += " case " + c.name + "\n";
		b += "Check NRM= " + c.computed + "\nEND TEST CASE " + (c.own ? c.name + " " : "") +
		     "NRM=" + c.expected + " EPS=" + c.tolerance + "\n";
	}
	return b;
}

Case nameless(const char *label, const char *computed, const char *expected = "1",
              const char *tolerance = "0.5")
{
	return {label, computed, expected, tolerance, false};
}

Case named(const char *name, const char *computed, const char *expected = "1",
           const char *tolerance = "0.5")
{
	return {name, computed, expected, tolerance, true};
}

// The report's changes: each case's in order, then the baseline's number of
// each missing case.
struct Changes {
	std::vector<std::string> cases;
	std::vector<unsigned> missing;
	bool operator==(const Changes &o) const
	{
		return cases == o.cases && missing == o.missing;
	}
};

std::ostream &operator<<(std::ostream &os, const Changes &c)
{
	for (const std::string &s : c.cases)
		os << s << ' ';
	os << "| missing";
	for (unsigned m : c.missing)
		os << ' ' << m;
	return os;
}

Changes changes_of(const json &doc)
{
	Changes c;
	for (const json &k : doc["cases"])
		c.cases.push_back(k["change"].get<std::string>());
	for (const json &k : doc["missing"])
		c.missing.push_back(k["case"].get<unsigned>());
	return c;
}

// The run's JSON report on after, with the JSON report of before as its
// baseline.
json judged_against(const std::string &before, const std::string &after, bool all = true)
{
	Scratch s;
	std::string base = (s.dir / "base.json").string(), log = (s.dir / "run.log").string();
	write_file(log, before);
	Ran b = run_in_process({"--all", "--report=json", "--output=" + base, log});
	EXPECT_NE(b.status, STATUS_TROUBLE) << b.err;
	write_file(log, after);
	std::vector<std::string> args = {"--report=json", "--baseline=" + base, log};
	if (all)
		args.insert(args.begin(), "--all");
	Ran r = run_in_process(args);
	EXPECT_NE(r.status, STATUS_TROUBLE) << r.err;
	return json::parse(r.out);
}

std::string without_heat(const std::string &log)
{
	size_t from = log.find(" case heat\n");
	size_t to = log.find(" case diffusion\n");
	return log.substr(0, from) + log.substr(to);
}

std::vector<std::string> times(size_t n, const char *change)
{
	return std::vector<std::string>(n, change);
}

// Each edit of a log against the changes a diff of its cases gives.
TEST(Align, EditsTable)
{
	const std::string suite = read_file(NORMCHECK_EXAMPLES "/suite.log");
	ASSERT_NE(suite.find(" case heat\n"), std::string::npos);
	const std::vector<Case> five = {nameless("a", "1.0"), nameless("b", "2.0", "2"),
	                                nameless("c", "3.0", "3"), nameless("d", "4.0", "4"),
	                                nameless("e", "5.0", "5")};
	auto but = [&](std::vector<Case> v, size_t at, const Case *put) {
		if (put)
			v[at] = *put;
		else
			v.erase(v.begin() + long(at));
		return v;
	};
	Case fresh = nameless("x", "9.0", "9"), wider = five[2];
	wider.tolerance = "0.6";
	std::vector<Case> inserted = five, swapped = five;
	inserted.insert(inserted.begin() + 2, fresh);
	std::swap(swapped[1], swapped[3]);
	std::vector<Case> moved_in = but(five, 1, nullptr);
	moved_in.insert(moved_in.begin() + 2, fresh);
	std::vector<Case> own = {named("alpha", "1"), named("beta", "1"), named("gamma", "1")},
	                  renamed = {named("alpha2", "1"), named("beta2", "1"),
	                             named("gamma2", "1")};
	std::vector<Case> alike = {nameless("p", "1.0"), nameless("q", "1.1"), nameless("r", "1.2"),
	                           nameless("s", "1.3")};
	std::vector<Case> repeated = {named("a", "1"), named("rep", "1", "1"),
	                              named("rep", "2", "2"), named("b", "1")};
	// A failing case stops the scan without --all: the rest is not missing.
	std::vector<Case> failing = {nameless("a", "1.0"), nameless("b", "2.0", "2"),
	                             nameless("f", "9.0", "3"), nameless("d", "4.0", "4")};
	struct Row {
		const char *what;
		std::string before, after;
		Changes want;
		bool all = true;
	} rows[] = {
	    {"examples/suite.log without its case heat",
	     suite,
	     without_heat(suite),
	     {times(5, "same"), {3}}},
	    {"a case removed",
	     log_of(five),
	     log_of(but(five, 2, nullptr)),
	     {times(4, "same"), {3}}},
	    {"the first case removed",
	     log_of(five),
	     log_of(but(five, 0, nullptr)),
	     {times(4, "same"), {1}}},
	    {"a case inserted",
	     log_of(five),
	     log_of(inserted),
	     {{"same", "same", "new", "same", "same", "same"}, {}}},
	    {"two cases swapped", log_of(five), log_of(swapped), {times(5, "same"), {}}},
	    {"a case removed and one inserted elsewhere",
	     log_of(five),
	     log_of(moved_in),
	     {{"same", "same", "new", "same", "same"}, {2}}},
	    {"a nameless case's tolerance changed in place",
	     log_of(five),
	     log_of(but(five, 2, &wider)),
	     {{"same", "same", "reference_changed", "same", "same"}, {}}},
	    {"every case renamed", log_of(own), log_of(renamed), {times(3, "new"), {1, 2, 3}}},
	    // Alike, the cases pair in order: the last of the baseline's is missing.
	    {"identical closing texts, one removed",
	     log_of(alike),
	     log_of(but(alike, 1, nullptr)),
	     {{"same", "drifted", "drifted"}, {4}}},
	    {"a name repeated, its first removed",
	     log_of(repeated),
	     log_of(but(repeated, 1, nullptr)),
	     {times(3, "same"), {2}}},
	    {"a case removed before the first failure, without --all",
	     log_of(failing),
	     log_of(but(failing, 0, nullptr)),
	     {times(2, "same"), {}},
	     false},
	};
	for (const Row &r : rows) {
		json doc = judged_against(r.before, r.after, r.all);
		EXPECT_EQ(changes_of(doc), r.want) << r.what;
	}
}

// The common subsequence of two sequences, plainly: a table of the longest
// of each pair of prefixes.
std::vector<std::vector<size_t>> lcs_table(const std::vector<std::uint64_t> &a,
                                           const std::vector<std::uint64_t> &b)
{
	std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
	for (size_t i = 1; i <= a.size(); i++)
		for (size_t j = 1; j <= b.size(); j++)
			t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1
			                               : std::max(t[i - 1][j], t[i][j - 1]);
	return t;
}

// On random sequences of few symbols: the pairs are a common subsequence,
// in order, as long as the plain one; where b is the start of its sequence,
// it costs as little as any (a's cases before the last pair, and b's,
// that no pair takes).
TEST(Align, CommonCasesAgainstPlainLcs)
{
	std::mt19937_64 rng(26);
	for (int round = 0; round < 20000; round++) {
		size_t symbols = 1 + rng() % 4;
		std::vector<std::uint64_t> a(rng() % 13), b(rng() % 13);
		for (auto &x : a)
			x = rng() % symbols;
		for (auto &x : b)
			x = rng() % symbols;
		bool whole = rng() % 2;
		std::vector<std::pair<size_t, size_t>> pairs;
		ASSERT_TRUE(common_cases(a.data(), a.size(), b.data(), b.size(), whole, pairs));
		for (size_t k = 0; k < pairs.size(); k++) {
			ASSERT_LT(pairs[k].first, a.size());
			ASSERT_LT(pairs[k].second, b.size());
			ASSERT_EQ(a[pairs[k].first], b[pairs[k].second]);
			if (k) {
				ASSERT_GT(pairs[k].first, pairs[k - 1].first);
				ASSERT_GT(pairs[k].second, pairs[k - 1].second);
			}
		}
		auto t = lcs_table(a, b);
		if (whole) {
			ASSERT_EQ(pairs.size(), t[a.size()][b.size()]) << "round " << round;
			continue;
		}
		size_t best = b.size();
		for (size_t x = 0; x <= a.size(); x++)
			best = std::min(best, x + b.size() - 2 * t[x][b.size()]);
		size_t end = pairs.empty() ? 0 : pairs.back().first + 1;
		ASSERT_EQ(end + b.size() - 2 * pairs.size(), best) << "round " << round;
	}
}

// Cases that kept their places, their computed norms and references
// changed in place (to values of their own): each keeps the partner that
// the n-th case of a name has with the n-th of that name ("case N" where
// it has none).
TEST(Align, CasesInPlaceKeepTheirPartners)
{
	std::mt19937_64 rng(6);
	const char *names[] = {"a", "b", "c"};
	for (int round = 0; round < 60; round++) {
		size_t n = 1 + rng() % 30;
		std::vector<Case> before, after;
		for (size_t i = 0; i < n; i++) {
			std::string computed = std::to_string(1 + 0.001 * double(i));
			Case c = rng() % 2 ? named(names[rng() % 3], "1") : nameless("x", "1");
			c.computed = computed;
			before.push_back(c);
			if (rng() % 3 == 0)
				c.computed = std::to_string(1 + 0.001 * double(i) + 0.0001);
			if (rng() % 4 == 0)
				c.tolerance = "0.5" + std::to_string(i + 1);
			after.push_back(c);
		}
		json doc = judged_against(log_of(before), log_of(after));
		ASSERT_EQ(doc["cases"].size(), n);
		EXPECT_EQ(doc["missing"].size(), 0u) << "round " << round;
		for (size_t i = 0; i < n; i++) {
			const json &c = doc["cases"][i];
			ASSERT_FALSE(c["baseline"].is_null()) << "round " << round << " case " << i;
			EXPECT_EQ(c["baseline"]["computed"].get<double>(),
			          std::stod(before[i].computed))
			    << "round " << round << " case " << i;
		}
	}
}

} // namespace
