// The policy room: the files parsed or refused at their line, the globs,
// and the indexed matching held to a plain walk over every rule.

#include "policy.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{

// Gets the glob by parsing a whole one-rule file, so the pattern goes through the parser's own
// handling of escapes, '#' and blanks. The "skip" is there because a rule with no setting is
// refused. If the parse fails, the failure is recorded and an empty Glob returned, so rules[0] is
// never read from an empty list.
Glob glob_of(const std::string &pattern)
{
	Policy p;
	std::string why;
	EXPECT_TRUE(parse_policy(p, "t.tol", pattern + " skip\n", why)) << why;
	return p.rules.empty() ? Glob{} : p.rules[0].glob;
}

TEST(Policy, Globs)
{
	struct Case {
		const char *pattern, *text;
		bool match;
	};
	// The text is LOG:NAME as one string, and the pattern must cover all of it: "a.log:x" takes
	// neither "a.log:xy" nor "b/a.log:x". Backslashes are doubled for C++, so "\\*" reaches the
	// parser as \* and means the star itself. In the row with \xC3?, the '?' takes just the second
	// byte of a two-byte character.
	const Case cases[] = {
	    {"a.log:x", "a.log:x", true},
	    {"a.log:x", "a.log:xy", false},
	    {"a.log:x", "b/a.log:x", false},
	    {"*.log:x", "a.log:x", true},
	    {"*.log:x", "h/a.log:x", false}, // '*' stops at '/'
	    {"**.log:x", "h/a.log:x", true},
	    {"**/a.log:x", "h/g/a.log:x", true},
	    {"**:x", "h/a.log:x", true},
	    {"**:x", "h/a.log:y:x", true}, // a name with a colon
	    {"*:x", "a.log:y:x", true},    // '*' may cross the colon, not a '/'
	    {"h/*:*", "h/a.log:step 3/residual", false},
	    {"h/*:**", "h/a.log:step 3/residual", true},
	    {"a.log:step?3", "a.log:step 3", true},
	    {"a.log:step?3", "a.log:step 33", false},
	    {"a.log:?", "a.log:", false}, // '?' is one byte, never none
	    {"a.log:\\*", "a.log:*", true},
	    {"a.log:\\*", "a.log:x", false},
	    {"a.log:\\?", "a.log:x", false},
	    {"a.log:a\\\\b", "a.log:a\\b", true},
	    {"a.log:step\\ 3", "a.log:step 3", true},
	    {"a.log:\\#1", "a.log:#1", true},
	    {"a.log:case#1", "a.log:case#1", true}, // '#' inside a word is a byte
	    {"a.log:***", "a.log:a/b", true},       // three stars are two
	    {"a.log:*x*", "a.log:abxcd", true},
	    {"a.log:*x*", "a.log:ab/xcd", false},
	    {"a.log:\xC3\xA9t\xC3\xA9", "a.log:\xC3\xA9t\xC3\xA9", true}, // bytes as bytes
	    {"a.log:\xC3?t\xC3\xA9", "a.log:\xC3\xA9t\xC3\xA9", true},
	    {"a.log:\xFF", "a.log:\xFF", true},
	};
	for (const Case &c : cases)
		EXPECT_EQ(glob_match(glob_of(c.pattern), c.text), c.match)
		    << c.pattern << " against " << c.text;
}

TEST(Policy, Refused)
{
	struct Case {
		const char *text, *why;
	};
	const Case cases[] = {
	    {"a.log:x epsilon=1\n",
	     "t.tol:1: unknown setting 'epsilon=1' (eps=F, atol=F, xfail or skip)"},
	    {"# c\n\na.log:x eps=abc\n", "t.tol:3: eps: 'abc' is not a number"},
	    {"a.log:x eps=1e-5x\n", "t.tol:1: eps: '1e-5x' is not a number"},
	    {"a.log:x eps=\n", "t.tol:1: eps: '' is not a number"},
	    {"a.log:x eps\n", "t.tol:1: 'eps' needs a number: eps=F"},
	    {"a.log:x xfail=1\n",
	     "t.tol:1: unknown setting 'xfail=1' (eps=F, atol=F, xfail or skip)"},
	    {"a.log:x atol=-1\n", "t.tol:1: atol: '-1' is not a finite number of at least 0"},
	    {"a.log:x atol=inf\n", "t.tol:1: atol: 'inf' is not a finite number of at least 0"},
	    {"a.log:x atol=nan\n", "t.tol:1: atol: 'nan' is not a finite number of at least 0"},
	    {"  eps=1e-3\n", "t.tol:1: empty pattern before 'eps=1e-3'"},
	    {"xfail\n", "t.tol:1: empty pattern before 'xfail'"},
	    {"a.log:x eps=1 eps=2\n", "t.tol:1: 'eps' given twice"},
	    {"a.log:x skip xfail skip\n", "t.tol:1: 'skip' given twice"},
	    {"a.log:x\n", "t.tol:1: no setting after the pattern (eps=F, atol=F, xfail or skip)"},
	    {"a.log:x # skip\n",
	     "t.tol:1: no setting after the pattern (eps=F, atol=F, xfail or skip)"},
	    {"a.log:\\x skip\n",
	     "t.tol:1: invalid escape '\\x' (\\*, \\?, \\\\, \\#, \\ and \\TAB are bytes)"},
	    {"a.log:x\\\n", "t.tol:1: '\\' at the end of the line escapes nothing"},
	    {"ok.log:x skip\r\nresidual* atol=1\r\n",
	     "t.tol:2: pattern 'residual*' has no ':' (a pattern matches LOG:NAME, as "
	     "'**:residual*')"},
	};
	for (const Case &c : cases) {
		Policy p;
		std::string why;
		EXPECT_FALSE(parse_policy(p, "t.tol", c.text, why)) << c.text;
		EXPECT_EQ(why, c.why) << c.text;
		EXPECT_TRUE(p.rules.empty() && p.files.empty()) << "half a policy: " << c.text;
	}
}

TEST(Policy, Parsed)
{
	Policy p;
	std::string why;
	const char text[] = "\xEF\xBB\xBF# tolerances\r\n"
	                    "\n"
	                    "  a.log:x\teps=-1e-3   atol=2.5e-14 # one-sided\n"
	                    "**:y xfail skip";
	ASSERT_TRUE(parse_policy(p, "t.tol", text, why)) << why;
	// Stops the test here if the count is off, since both rules are taken by index just below.
	ASSERT_EQ(p.rules.size(), 2u);
	const PolicyRule &a = p.rules[0], &b = p.rules[1];
	EXPECT_EQ(a.pattern, "a.log:x");
	EXPECT_EQ(a.line, 3u);
	EXPECT_EQ(a.settings, (1u << SET_EPS) | (1u << SET_ATOL));
	EXPECT_EQ(a.eps, -1e-3);
	EXPECT_EQ(a.atol, 2.5e-14);
	EXPECT_EQ(b.line, 4u);
	EXPECT_EQ(b.settings, (1u << SET_XFAIL) | (1u << SET_SKIP));
	EXPECT_EQ(from_text(p, From{FROM_RULE, 1}), "t.tol:4");
	EXPECT_EQ(from_text(p, From{FROM_OPTION, 0}), "--atol");
	EXPECT_EQ(from_text(p, From{FROM_LOG, 0}, 7), "line 7");
	EXPECT_EQ(from_text(p, From{FROM_LOG, 0}), "log");
}

TEST(Policy, UnreadableFile)
{
	Scratch s;
	Policy p;
	std::string why, path = (s.dir / "none.tol").string();
	EXPECT_FALSE(read_policy_file(p, path, why));
	EXPECT_EQ(why, path + ": No such file or directory");
	path = s.dir.string();
#ifndef _WIN32
	EXPECT_FALSE(read_policy_file(p, path, why));
	EXPECT_EQ(why, path + ": Is a directory");
#endif
	path = (s.dir / "ok.tol").string();
	// The temporary stream is closed at the end of this statement, so the text is in the file
	// before it is read. The same policy has been through the failed reads above, and the single
	// rule counted afterwards shows that they added none.
	std::ofstream(path, std::ios::binary) << "a.log:x eps=1\n";
	EXPECT_TRUE(read_policy_file(p, path, why)) << why;
	EXPECT_EQ(p.rules.size(), 1u);
}

// What one case gets, by rules given as files' texts, and where its
// tolerance and floor came from.
struct Got {
	CaseSettings s;
	std::string eps_from, atol_from;
};

// The k-th text is parsed as file "f1", "f2" and so on, all into one policy, so the sources read
// as "f2:1". The order of calls matters: every file is parsed, then the policy indexed, then
// narrowed to the log, and only then asked for a case. The sources are turned to text here because
// the policy ends with this call.
Got settings_of(const std::vector<std::string> &files, const std::string &key,
                const std::string &name, double log_eps = 1e-5, double atol = 0)
{
	Policy p;
	p.atol = atol;
	for (size_t k = 0; k < files.size(); k++) {
		std::string why;
		EXPECT_TRUE(parse_policy(p, "f" + std::to_string(k + 1), files[k], why)) << why;
	}
	policy_index(p);
	LogPolicy lp;
	policy_for_log(p, key, lp);
	const CaseSettings &s = policy_case(lp, name, log_eps);
	return {s, from_text(p, s.eps_from), from_text(p, s.atol_from)};
}

TEST(Policy, LastMatchDecidesEachSetting)
{
	struct Case {
		std::vector<std::string> files;
		const char *name;
		double eps, atol;
		bool skip, xfail;
		const char *eps_from, *atol_from;
	};
	// Position decides, not how exact a pattern is: "**:* eps=1e-3" after "a.log:x eps=1e-4" gives
	// 1e-3. Each setting is decided by itself, so eps and atol of one case may come from different
	// rules. Where no rule gives them, eps is the log's 1e-5 with source "log", and atol is the
	// policy's own with source "--atol".
	const Case cases[] = {
	    {{""}, "x", 1e-5, 0, false, false, "log", "--atol"},
	    {{"a.log:x eps=1e-3\n"}, "x", 1e-3, 0, false, false, "f1:1", "--atol"},
	    {{"a.log:x eps=1e-3\n"}, "y", 1e-5, 0, false, false, "log", "--atol"},
	    {{"a.log:x atol=1e-9\n"}, "x", 1e-5, 1e-9, false, false, "log", "f1:1"},
	    {{"a.log:x skip\n"}, "x", 1e-5, 0, true, false, "log", "--atol"},
	    {{"a.log:x xfail\n"}, "x", 1e-5, 0, false, true, "log", "--atol"},
	    // The later line wins a setting it gives; the earlier keeps those
	    // it alone gives.
	    {{"**:* eps=1e-3 atol=1\na.log:x eps=1e-4\n"},
	     "x",
	     1e-4,
	     1,
	     false,
	     false,
	     "f1:2",
	     "f1:1"},
	    {{"a.log:x eps=1e-4\n**:* eps=1e-3\n"}, "x", 1e-3, 0, false, false, "f1:2", "--atol"},
	    // The later file wins, whatever its line.
	    {{"a.log:x eps=1e-4\n\n\n", "**:* eps=1e-2\n"},
	     "x",
	     1e-2,
	     0,
	     false,
	     false,
	     "f2:1",
	     "--atol"},
	    {{"**:* eps=1e-2\n", "a.log:x eps=1e-4\n"},
	     "x",
	     1e-4,
	     0,
	     false,
	     false,
	     "f2:1",
	     "--atol"},
	    {{"a.log:* eps=-1\n"}, "x", -1, 0, false, false, "f1:1", "--atol"},
	};
	for (const Case &c : cases) {
		Got g = settings_of(c.files, "a.log", c.name);
		EXPECT_EQ(g.s.eps, c.eps) << c.files[0];
		EXPECT_EQ(g.s.atol, c.atol) << c.files[0];
		EXPECT_EQ(g.s.skip, c.skip) << c.files[0];
		EXPECT_EQ(g.s.xfail, c.xfail) << c.files[0];
		EXPECT_EQ(g.eps_from, c.eps_from) << c.files[0];
		EXPECT_EQ(g.atol_from, c.atol_from) << c.files[0];
	}
	// The sources, by a policy kept for from_text().
	Policy p;
	std::string why;
	ASSERT_TRUE(parse_policy(p, "common.tol", "**:* eps=1e-3 atol=1\n", why));
	ASSERT_TRUE(parse_policy(p, "arm.tol", "\na.log:x eps=1e-4\n", why));
	policy_index(p);
	LogPolicy lp;
	policy_for_log(p, "a.log", lp);
	const CaseSettings &s = policy_case(lp, "x", 1e-5);
	EXPECT_EQ(from_text(p, s.eps_from), "arm.tol:2");
	EXPECT_EQ(from_text(p, s.atol_from), "common.tol:1");
	// One byte for each rule, in the order of p.rules. The first rule lost its eps to the second
	// but still counts as used.
	EXPECT_EQ(lp.used, (std::vector<unsigned char>{1, 1}));
}

TEST(Policy, FloorOfTheOption)
{
	Got g = settings_of({"b.log:x atol=1\n"}, "a.log", "x", 1e-5, 0.5);
	EXPECT_EQ(g.s.atol, 0.5);
	EXPECT_EQ(g.atol_from, "--atol");
	g = settings_of({"a.log:x atol=1\n"}, "a.log", "x", 1e-5, 0.5);
	EXPECT_EQ(g.s.atol, 1);
	EXPECT_EQ(g.atol_from, "f1:1");
}

// The rules that match key:name, by a plain walk over every one.
std::vector<unsigned> plain_matches(const Policy &p, const std::string &key,
                                    const std::string &name)
{
	// Indices are gathered in rising order, and expect_settings() relies on that to find the last
	// rule for each setting.
	std::vector<unsigned> m;
	for (unsigned r = 0; r < p.rules.size(); r++)
		if (glob_match(p.rules[r].glob, key + ":" + name))
			m.push_back(r);
	return m;
}

// What the rules that match a case (by a plain walk over every one) make
// of it, held against what the policy gave; the rules are marked in used.
void expect_settings(const Policy &p, const std::vector<unsigned> &want, const CaseSettings &s,
                     std::vector<unsigned char> &used, const std::string &where)
{
	// For each setting, the index of the last matching rule that gives it, or -1 for none. With
	// rules 0 (eps and atol) and 2 (eps) matching, eps ends at 2 and atol at 0. Each setting needs
	// its own -1 here: one left out would start at 0 and pass for given by rule 0.
	int last[SETTINGS] = {-1, -1, -1, -1};
	for (unsigned r : want) {
		// A rule is used when it matches, even if later rules override everything it sets.
		used[r] = 1;
		for (int b = 0; b < SETTINGS; b++)
			if (p.rules[r].settings & (1u << b))
				last[b] = int(r);
	}
	// The fallbacks 1e-5 and 0 are the log tolerance that the callers pass to policy_case() and
	// the atol they leave in the policy; they have to change together.
	EXPECT_EQ(s.eps, last[SET_EPS] < 0 ? 1e-5 : p.rules[size_t(last[SET_EPS])].eps) << where;
	EXPECT_EQ(s.atol, last[SET_ATOL] < 0 ? 0 : p.rules[size_t(last[SET_ATOL])].atol) << where;
	EXPECT_EQ(s.skip, last[SET_SKIP] >= 0) << where;
	EXPECT_EQ(s.xfail, last[SET_XFAIL] >= 0) << where;
	EXPECT_EQ(s.eps_from.kind, last[SET_EPS] < 0 ? FROM_LOG : FROM_RULE) << where;
	if (last[SET_EPS] >= 0) {
		EXPECT_EQ(s.eps_from.rule, unsigned(last[SET_EPS])) << where;
	}
	if (last[SET_ATOL] >= 0) {
		EXPECT_EQ(s.atol_from.rule, unsigned(last[SET_ATOL])) << where;
	}
}

// Random patterns and names of a few bytes: the index picks the rules that
// a walk over every rule picks, and the settings they give.
TEST(Policy, IndexAgreesWithPlainWalk)
{
	std::mt19937 rng(27);
	// The order counts: names draw from the first five bytes only, patterns from all seven, so the
	// wildcards must stay last. Names and keys may hold ':' and '/', which puts colons in places
	// other than between log and name.
	const char alphabet[] = "ab/:.*?";
	auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
	auto text = [&](int len, bool pattern) {
		std::string s;
		for (int i = 0; i < len; i++) {
			char c = alphabet[pick(pattern ? 7 : 5)];
			s += c;
		}
		return s;
	};
	for (int round = 0; round < 300; round++) {
		Policy p;
		std::string file;
		int rules = 1 + pick(12);
		for (int r = 0; r < rules; r++) {
			std::string pat = text(1 + pick(8), true);
			// The parser refuses a pattern that has no ':', unless a "**" in it can stand for the
			// colon. Such a pattern gets one at a random place, either end included: "a*b" may
			// become "a:*b" or ":a*b".
			if (pat.find(':') == std::string::npos &&
			    pat.find("**") == std::string::npos)
				pat.insert(size_t(pick(int(pat.size()) + 1)), ":");
			const char *settings[] = {"eps=0.5", "atol=2", "skip", "xfail",
			                          "eps=-1 xfail"};
			file += pat + " " + settings[pick(5)] + "\n";
		}
		std::string why;
		ASSERT_TRUE(parse_policy(p, "r.tol", file, why)) << why << "\n" << file;
		policy_index(p);
		for (int k = 0; k < 8; k++) {
			std::string key = text(pick(6), false);
			LogPolicy lp;
			policy_for_log(p, key, lp);
			// Gathers the marks of all six names, as lp.used does over the same cases, so the two
			// are compared only after the loop.
			std::vector<unsigned char> used(p.rules.size());
			for (int n = 0; n < 6; n++) {
				std::string name = text(1 + pick(6), false);
				CaseSettings s = policy_case(lp, name, 1e-5);
				expect_settings(p, plain_matches(p, key, name), s, used,
				                file + "against " + key + ":" + name);
			}
			EXPECT_EQ(lp.used, used) << file << "log " << key;
		}
	}
}

// The same through the machines of a thread's scratch, kept from log to
// log: named cases and nameless ones ("case N" by their number, which the
// machine steps digit by digit), from the first case on, after a few, and
// with a machine too small for most names.
TEST(Policy, MachineAgreesWithPlainWalk)
{
	std::mt19937 rng(28);
	auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
	// The blank is escaped in the pattern pieces because a bare one would end the pattern; the
	// names below hold it plain.
	const char *pieces[] = {"case\\ ", "1", "9", "0", "a", "/", ":", "*", "**", "?", "c"};
	const char *bytes[] = {"case ", "1", "9", "0", "a", "/", ":", "c"};
	struct Limits {
		unsigned long long after;
		size_t bytes;
	};
	// Each file of rules is run under all three, and the plain walk must be matched every time:
	// the limits may change how a result is found, never the result.
	const Limits limits[] = {{0, size_t(16) << 20}, {3, size_t(16) << 20}, {0, 3000}};
	int nameless = 0;
	for (int round = 0; round < 200; round++) {
		std::string file;
		for (int r = 1 + pick(10); r > 0; r--) {
			// Two in three rules can match in any log. Of the keys below, "k*:" takes k1 and k2
			// but not k1/a, where '*' stops at the '/', and "k1:" takes k1 alone.
			std::string pat = pick(3) ? "**:" : pick(2) ? "k*:" : "k1:";
			for (int n = pick(5); n >= 0; n--)
				pat += pieces[pick(11)];
			const char *settings[] = {"eps=0.5", "atol=2", "skip", "xfail",
			                          "eps=-1 xfail"};
			file += pat + " " + settings[pick(5)] + "\n";
		}
		for (const Limits &l : limits) {
			Policy p;
			std::string why;
			ASSERT_TRUE(parse_policy(p, "m.tol", file, why)) << why << "\n" << file;
			p.machine_after = l.after;
			p.machine_bytes = l.bytes;
			policy_index(p);
			// One scratch serves all six logs of a policy, so anything left in it by one log must
			// not alter what the next one gets.
			std::shared_ptr<PolicyScratch> scratch = policy_scratch();
			for (int k = 0; k < 6; k++) {
				const char *keys[] = {"k1", "k2", "k1/a", "x"};
				std::string key = keys[pick(4)];
				LogPolicy lp;
				policy_for_log(p, key, lp, scratch);
				std::vector<unsigned char> used(p.rules.size());
				for (int n = 1; n <= 40; n++) {
					std::string name;
					CaseSettings s;
					// A nameless case passes no number: it is known by its place among all cases
					// of the log, named ones included. After two named cases the next nameless one
					// is "case 3", so each n must make exactly one call. Going to 40 takes the
					// number from one digit to two.
					if (pick(4)) {
						name = "case " + std::to_string(n);
						s = policy_nameless_case(lp, 1e-5);
						nameless++;
					} else {
						for (int b = 1 + pick(4); b > 0; b--)
							name += bytes[pick(8)];
						s = policy_case(lp, name, 1e-5);
					}
					expect_settings(p, plain_matches(p, key, name), s, used,
					                file + "against " + key + ":" + name);
				}
				EXPECT_EQ(lp.used, used) << file << "log " << key;
			}
			// The checks inside do not stop the loops by themselves; this ends the test at the
			// first policy that fails, with its rules in the message.
			if (HasFailure())
				return;
		}
	}
	// Makes sure that the nameless way was taken at all.
	EXPECT_GT(nameless, 0);
}

TEST(Policy, UseMergedAcrossLogs)
{
	Policy p;
	std::string why;
	ASSERT_TRUE(parse_policy(p, "t.tol", "a.log:x skip\nb.log:y skip\nc.log:z skip\n", why));
	policy_index(p);
	std::vector<unsigned char> all;
	for (const char *key : {"a.log", "b.log"}) {
		LogPolicy lp;
		policy_for_log(p, key, lp);
		policy_case(lp, "x", 1e-5);
		policy_case(lp, "y", 1e-5);
		merge_rule_use(all, lp.used);
	}
	// Merging starts from an empty list and only adds marks: log a.log uses rule 0 and b.log rule
	// 1, and the second merge does not clear the first. No case of c.log was asked for, so rule 2
	// stays 0.
	EXPECT_EQ(all, (std::vector<unsigned char>{1, 1, 0}));
}

TEST(Policy, DigestTellsPoliciesApart)
{
	auto digest = [](std::vector<std::string> files, double atol) {
		Policy p;
		p.atol = atol;
		for (const std::string &f : files) {
			std::string why;
			EXPECT_TRUE(parse_policy(p, "x" + std::to_string(p.files.size()), f, why));
		}
		return policy_digest(p);
	};
	const std::string base = digest({"a.log:x skip\n"}, 0);
	EXPECT_EQ(base.size(), 16u);
	EXPECT_EQ(base, digest({"a.log:x skip\n"}, 0));
	EXPECT_NE(base, digest({"a.log:x xfail\n"}, 0));
	EXPECT_NE(base, digest({"a.log:x skip\n"}, 1e-12));
	EXPECT_NE(base, digest({"a.log:x skip\n", ""}, 0));
	// Neither side has a rule, only comments, so a digest of the parsed rules alone could not tell
	// them apart.
	EXPECT_NE(digest({"#a", "#b"}, 0), digest({"#a#b"}, 0)); // where one file ends tells
}

} // namespace
