// --trend: each state on constructed series, and the trend against what
// the program already says: one report is its own cases, all steady; two
// reports are --baseline of the first on the second, case by case.

#include "file_bytes.h"
#include "random_logs.h"
#include "report_readers.h"
#include "run_in_process.h"
#include "scratch.h"
#include "status.h"
#include "trend.h"

#include <gtest/gtest.h>
#ifdef NORMCHECK_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using Strings = std::vector<std::string>;
using nlohmann::json;

namespace
{

std::string in(const Scratch &s, const std::string &name)
{
	return (s.dir / name).string();
}

Strings with(Strings a, const Strings &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// A run's point of a series: "-" not judged, else the computed norm and
// "p" (passed) or "f", and "~" where its tolerance is not the others'.
TrendPoint point(const std::string &s)
{
	TrendPoint p;
	if (s == "-")
		return p;
	p.flags = POINT_JUDGED;
	size_t n = s.size();
	bool other_tolerance = s.back() == '~';
	if (other_tolerance)
		n--;
	if (s[n - 1] == 'p')
		p.flags |= POINT_PASS;
	std::string figure = s.substr(0, n - 1);
	p.computed = figure == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::stod(figure);
	p.expected = 1;
	p.tolerance = other_tolerance ? 1e-3 : 1e-5;
	return p;
}

struct Series {
	const char *what;
	Strings runs;
	TrendState state;
	int began; // 1-based, 0: none
};

// Each state, and the order that decides where two hold.
const Series SERIES[] = {
    {"the same throughout", {"1p", "1p", "1p"}, TREND_STEADY, 0},
    {"one run", {"1p"}, TREND_STEADY, 0},
    {"NaN each time", {"nanf", "nanf", "nanf"}, TREND_STEADY, 0},
    {"a gap where it was not judged", {"1p", "-", "1p"}, TREND_STEADY, 0},
    {"to and fro within the drift", {"1p", "1.0000001p", "1p"}, TREND_MOVED, 2},
    {"its tolerance alone", {"1p", "1p~", "1p~"}, TREND_MOVED, 2},
    {"back and forth beyond the drift",
     {"1p", "1.001p", "0.999p", "1.002p", "0.998p", "0.99999p"},
     TREND_MOVED,
     2},
    {"walking up", {"1p", "1.00001p", "1.00002p", "1.00003p"}, TREND_DRIFTING, 2},
    {"walking down, one step back",
     {"1p", "0.9999p", "0.9998p", "0.99985p", "0.9997p"},
     TREND_DRIFTING,
     2},
    {"a step that stays", {"1p", "1.0001p", "1.0001p", "1.0001p"}, TREND_DRIFTING, 2},
    {"to NaN", {"1p", "1p", "nanf"}, TREND_NEWLY_FAILING, 3},
    {"to NaN, failing before", {"1f", "1f", "nanf"}, TREND_DRIFTING, 3},
    {"from NaN", {"nanf", "nanf", "1f"}, TREND_DRIFTING, 3},
    {"starts failing", {"1p", "1p", "2f", "2f"}, TREND_NEWLY_FAILING, 3},
    {"mended", {"2f", "1p", "1p"}, TREND_FIXED, 2},
    {"fails twice", {"1p", "2f", "1p", "2f"}, TREND_FLAKY, 2},
    {"fails once between", {"1p", "2f", "1p"}, TREND_FLAKY, 2},
    {"new in the second run", {"-", "1p", "1p"}, TREND_APPEARED, 2},
    {"gone from the newest", {"1p", "1p", "-"}, TREND_VANISHED, 3},
    {"appears, vanishes and comes back", {"-", "1p", "-", "1p"}, TREND_APPEARED, 2},
    {"vanishes and comes back", {"1p", "-", "1p", "2f"}, TREND_NEWLY_FAILING, 4},
    {"comes and goes", {"-", "1p", "-"}, TREND_VANISHED, 2},
};

TEST(Trend, StatesOfSeries)
{
	for (const Series &s : SERIES) {
		Trend t;
		t.runs.resize(s.runs.size());
		t.runs.back().verdict = 1;
		t.logs.push_back(TrendLog{"a.log", "a.log", {}});
		t.cases.push_back(TrendCase{});
		for (const std::string &p : s.runs)
			t.points.push_back(point(p));
		trend_states(t);
		EXPECT_EQ(trend_state_name(t.cases[0].state),
		          std::string(trend_state_name(s.state)))
		    << s.what;
		EXPECT_EQ(t.cases[0].began + 1, s.began) << s.what;
		EXPECT_EQ(t.counts[s.state], 1u) << s.what;
	}
}

// The newest run's verdict is the trend's; under --strict a drifting or a
// flaky case fails it too, and no other state does.
TEST(Trend, Verdict)
{
	for (int s = 0; s < TREND_STATES; s++)
		for (bool strict : {false, true})
			for (int newest : {0, 1}) {
				Trend t;
				t.runs.resize(2);
				t.runs[1].verdict = newest;
				t.strict = strict;
				t.counts[s] = 1;
				bool fails = strict && (s == TREND_DRIFTING || s == TREND_FLAKY);
				EXPECT_EQ(trend_passed(t), newest && !fails)
				    << trend_state_name(TrendState(s)) << strict << newest;
			}
}

json trend_of(const Strings &reports, int want_status = -1)
{
	Ran r = run_in_process(with({"--trend", "--report=json"}, reports));
	if (want_status >= 0) {
		EXPECT_EQ(r.status, want_status) << r.err;
	}
	return json::parse(r.out);
}

// Random suites of random logs, each judged to its JSON report.
struct Suites {
	Scratch s;
	Strings logs, texts;
};

// A case at a log's end, of a name of its own, its norm as given.
std::string tail(const char *computed)
{
	return std::string("\nCheck NRM= ") + computed + "\nEND TEST CASE tail NRM=1 EPS=1e-5\n";
}

void random_suite(Suites &x, std::mt19937_64 &rng, int n)
{
	for (int i = 0; i < n; i++) {
		x.logs.push_back(
		    in(x.s, "l" + std::to_string(i) + (i == 1 ? "\xff" : "") + ".log"));
		std::string log = random_log(rng);
		if (i % 4 == 2)
			log += "\nCheck NRM= -nan\nEND TEST CASE NRM=1\n";
		x.texts.push_back(log);
		write_file(x.logs.back(), log + tail("1"));
	}
}

// A report's case and the trend's, in every field they share.
void expect_point(const json &c, const json &tc, size_t run, const std::string &what)
{
	EXPECT_EQ(tc["log"], c["log_path"]) << what;
	EXPECT_EQ(tc["name"], c["name"]) << what;
	for (const char *f : {"computed", "expected", "tolerance", "margin", "verdict"})
		EXPECT_EQ(tc[f][run], c[f]) << what << " " << f;
	EXPECT_EQ(tc["cpu"][run], c["cpu"].is_null() ? json() : c["cpu_delta"]) << what;
}

// Each report's cases, with the log's path in each.
std::vector<json> cases_of(const json &doc)
{
	std::vector<json> out;
	json logs = doc.contains("logs") ? doc["logs"] : json::array({doc});
	for (const json &l : logs)
		for (json c : l["cases"]) {
			c["log_path"] = l["log"];
			out.push_back(c);
		}
	return out;
}

// One report: its cases, in its order, each steady, and its verdict.
TEST(Trend, OneReportIsItsCasesSteady)
{
	std::mt19937_64 rng(26);
	for (int round = 0; round < 4; round++) {
		Suites x;
		random_suite(x, rng, 2 + int(rng() % 6));
		std::string r = in(x.s, "r.json");
		Strings opts = round % 2 ? Strings{"--all"} : Strings{"--all", "--strict"};
		Ran judged = run_in_process(
		    with(with({"--suite", "--report=json", "--output=" + r}, opts), x.logs));
		std::vector<json> cases = cases_of(json::parse(std::ifstream(r)));
		json t = trend_of({r}, judged.status == STATUS_PASS ? STATUS_PASS : STATUS_FAIL);
		ASSERT_EQ(t["cases"].size(), cases.size());
		for (size_t k = 0; k < cases.size(); k++) {
			std::string what =
			    "round " + std::to_string(round) + " case " + std::to_string(k);
			expect_point(cases[k], t["cases"][k], 0, what);
			EXPECT_EQ(t["cases"][k]["state"], "steady") << what;
			EXPECT_TRUE(t["cases"][k]["began"].is_null()) << what;
		}
		EXPECT_EQ(t["summary"]["states"]["steady"], cases.size());
		EXPECT_EQ(t["runs"][0]["logs"], x.logs.size());
	}
}

// The change of --baseline that each state is, with two runs.
const std::map<std::string, std::string> STATE_OF_CHANGE = {
    {"same", "steady"},      {"moved", "moved"},
    {"drifted", "drifting"}, {"newly_failing", "newly_failing"},
    {"fixed", "fixed"},      {"new", "appeared"},
    {"missing", "vanished"}};

// Two reports of random suites, the second's logs changed at random (a
// case's norm moved or failing, a log gone, a log new): case by case what
// --baseline of the first says of the second.
TEST(Trend, TwoReportsAreTheBaselineOfTheFirst)
{
	std::mt19937_64 rng(2626);
	std::map<std::string, int> states; // over all rounds: the test's own reach
	for (int round = 0; round < 30; round++) {
		Suites x;
		random_suite(x, rng, 3 + int(rng() % 6));
		std::string first = in(x.s, "first.json"), second = in(x.s, "second.json");
		Strings before(x.logs.begin(), x.logs.end() - 1); // the last one is new
		run_in_process(
		    with({"--suite", "--all", "--report=json", "--output=" + first}, before));
		Strings after(x.logs.begin() + 1, x.logs.end()); // the first one is gone
		for (size_t k = 1; k < x.logs.size(); k++) {
			std::mt19937_64 pick(rng());
			if (pick() % 2)
				write_file(x.logs[k], random_log(pick));
			else if (pick() % 2)
				write_file(x.logs[k], x.texts[k] + tail("1.0000000001"));
		}
		Ran base = run_in_process(
		    with({"--suite", "--all", "--report=json", "--baseline=" + first}, after));
		run_in_process(
		    with({"--suite", "--all", "--report=json", "--output=" + second}, after));
		json b = json::parse(base.out);
		json t = trend_of({first, second});
		// The trend's cases by log, name and whether the second run judged
		// them (a case gone keeps the name it had), each name's in order.
		using Key = std::tuple<std::string, std::string, bool>;
		std::map<Key, std::vector<json>> trend;
		for (const json &c : t["cases"])
			trend[{c["log"], c["name"], !c["verdict"][1].is_null()}].push_back(c);
		std::map<Key, size_t> taken;
		auto next = [&](const std::string &log, const std::string &name,
		                bool judged = false) {
			std::vector<json> &list = trend[{log, name, judged}];
			size_t &k = taken[{log, name, judged}];
			return k < list.size() ? list[k++] : json();
		};
		size_t seen = 0;
		for (const json &c : cases_of(b)) {
			std::string what = "round " + std::to_string(round) + " " +
			                   c["log_path"].get<std::string>() + " " +
			                   c["name"].get<std::string>();
			json tc = next(c["log_path"], c["name"], true);
			ASSERT_FALSE(tc.is_null()) << what;
			seen++;
			expect_point(c, tc, 1, what);
			std::string change = c["change"];
			// A reference that changed is a move of the figures, or a drift.
			if (change == "reference_changed") {
				EXPECT_TRUE(tc["state"] == "moved" || tc["state"] == "drifting")
				    << what;
				continue;
			}
			EXPECT_EQ(tc["state"], STATE_OF_CHANGE.at(change)) << what;
			if (c["baseline"].is_object()) {
				EXPECT_EQ(tc["computed"][0], c["baseline"]["computed"]) << what;
			}
			if (change != "same") {
				EXPECT_EQ(tc["began"], 2) << what;
			}
		}
		// The baseline's missing cases, of the logs kept and of the one gone.
		for (const json &l : b["logs"])
			for (const json &m : l["missing"]) {
				json tc = next(l["log"], m["name"]);
				ASSERT_FALSE(tc.is_null()) << m;
				EXPECT_EQ(tc["state"], "vanished");
				EXPECT_EQ(tc["computed"][0], m["baseline"]["computed"]);
				seen++;
			}
		for (const json &l : b["summary"]["missing_logs"])
			for (const json &m : l["missing"]) {
				json tc = next(l["log"], m["name"]);
				ASSERT_FALSE(tc.is_null()) << m;
				EXPECT_EQ(tc["state"], "vanished");
				seen++;
			}
		EXPECT_EQ(seen, t["cases"].size());
		for (const json &c : t["cases"])
			states[c["state"]]++;
		EXPECT_EQ(trend_of({first, second}).dump(), t.dump());
	}
	for (const char *s :
	     {"steady", "moved", "drifting", "newly_failing", "fixed", "appeared", "vanished"})
		EXPECT_GT(states[s], 0) << s;
}

// The exit status is the newest run's, whatever the older ones say; a run
// is named by its label, else by its file.
TEST(Trend, StatusOfTheNewestRunAndItsName)
{
	Scratch s;
	std::string pass = in(s, "pass.json"), fail = in(s, "fail.json");
	run_in_process({"--all", "--report=json", "--label=nightly 7", "--output=" + pass,
	                NORMCHECK_EXAMPLES "/pass.log"});
	run_in_process(
	    {"--all", "--report=json", "--output=" + fail, NORMCHECK_EXAMPLES "/fail.log"});
	EXPECT_EQ(run_in_process({"--trend", fail, pass}).status, STATUS_PASS);
	EXPECT_EQ(run_in_process({"--trend", pass, fail}).status, STATUS_FAIL);
	json t = trend_of({pass, fail});
	EXPECT_EQ(t["runs"][0]["name"], "nightly 7");
	EXPECT_EQ(t["runs"][0]["label"], "nightly 7");
	EXPECT_EQ(t["runs"][1]["name"], fail);
	EXPECT_TRUE(t["runs"][1]["label"].is_null());
}

// A log named otherwise in each run (its path's spellings) is one log of
// the trend, by its key: its case steady throughout, not one that vanished
// and another that appeared.
TEST(Trend, OneLogWhateverItsSpelling)
{
	Scratch s;
	std::string dir = s.dir.string();
	std::filesystem::create_directory(s.dir / "sub");
	write_file(dir + "/a.log", "Check NRM= 1\nEND TEST CASE NRM=1\n");
	Strings reports;
	for (const std::string &spelling :
	     {dir + "/a.log", dir + "/./a.log", dir + "//a.log", dir + "/sub/../a.log"}) {
		reports.push_back(in(s, "r" + std::to_string(reports.size()) + ".json"));
		run_in_process({"--report=json", "--output=" + reports.back(), spelling});
	}
	json t = trend_of(reports, STATUS_PASS);
	ASSERT_EQ(t["logs"].size(), 1u) << t.dump();
#ifndef _WIN32 // where a key is written with '/' and its drive in capitals
	EXPECT_EQ(t["logs"][0]["key"], dir + "/a.log");
#endif
	EXPECT_EQ(t["logs"][0]["log"], dir + "/sub/../a.log"); // as the newest run names it
	EXPECT_EQ(t["logs"][0]["verdicts"], json::parse(R"(["pass", "pass", "pass", "pass"])"));
	ASSERT_EQ(t["cases"].size(), 1u);
	EXPECT_EQ(t["cases"][0]["state"], "steady");
}

// Three runs of a log of named cases, a state each.
const char *const RUNS[3] = {"Check NRM= 1\nEND TEST CASE steady NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE breaks NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE drifts NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE flips NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE gone NRM=1 EPS=1e-5\n",
                             "Check NRM= 1\nEND TEST CASE steady NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE breaks NRM=1 EPS=1e-5\n"
                             "Check NRM= 1.000002\nEND TEST CASE drifts NRM=1 EPS=1e-5\n"
                             "Check NRM= 2\nEND TEST CASE flips NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE gone NRM=1 EPS=1e-5\n",
                             "Check NRM= 1\nEND TEST CASE steady NRM=1 EPS=1e-5\n"
                             "Check NRM= 2\nEND TEST CASE breaks NRM=1 EPS=1e-5\n"
                             "Check NRM= 1.000004\nEND TEST CASE drifts NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE flips NRM=1 EPS=1e-5\n"
                             "Check NRM= 1\nEND TEST CASE fresh NRM=1 EPS=1e-5\n"};

// Each case's state, and whether it fails the trend with and without
// --strict: the newest run fails it, and --strict a drift and a flip.
struct Expected {
	const char *name, *state;
	bool fails, strict_fails;
};
const Expected EXPECTED[] = {
    {"steady", "steady", false, false},  {"breaks", "newly_failing", true, true},
    {"drifts", "drifting", false, true}, {"flips", "flaky", false, true},
    {"gone", "vanished", false, false},  {"fresh", "appeared", false, false}};

#ifdef NORMCHECK_LIBXML2
// The JUnit document's test cases: name, its state property, a failure, a skip.
std::map<std::string, std::tuple<std::string, bool, bool>> junit_cases(const std::string &doc)
{
	std::map<std::string, std::tuple<std::string, bool, bool>> out;
	xmlDoc *d = xmlReadMemory(doc.data(), int(doc.size()), "t.xml", nullptr, XML_PARSE_NONET);
	if (!d)
		throw Malformed("not XML");
	auto prop = [](xmlNode *n, const char *name) {
		xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(name));
		std::string s(v ? reinterpret_cast<const char *>(v) : "");
		xmlFree(v);
		return s;
	};
	auto is = [](xmlNode *n, const char *name) {
		return n->type == XML_ELEMENT_NODE &&
		       std::string(reinterpret_cast<const char *>(n->name)) == name;
	};
	for (xmlNode *suite = xmlDocGetRootElement(d)->children; suite; suite = suite->next)
		for (xmlNode *c = is(suite, "testsuite") ? suite->children : nullptr; c;
		     c = c->next) {
			if (!is(c, "testcase"))
				continue;
			std::tuple<std::string, bool, bool> v;
			for (xmlNode *k = c->children; k; k = k->next) {
				if (is(k, "failure"))
					std::get<1>(v) = true;
				if (is(k, "skipped"))
					std::get<2>(v) = true;
				for (xmlNode *p = is(k, "properties") ? k->children : nullptr; p;
				     p = p->next)
					if (is(p, "property") && prop(p, "name") == "state")
						std::get<0>(v) = prop(p, "value");
			}
			out[prop(c, "name")] = v;
		}
	xmlFreeDoc(d);
	return out;
}
#endif

// Every format of the same three runs: each case's state and whether it
// fails, as the format's own reader sees them, with and without --strict;
// the exit status the newest run's, and under --strict the drift's too.
TEST(Trend, EveryFormat)
{
	Scratch s;
	std::string log = in(s, "a.log");
	Strings reports;
	for (int r = 0; r < 3; r++) {
		write_file(log, RUNS[r]);
		reports.push_back(in(s, "run" + std::to_string(r + 1) + ".json"));
		run_in_process({"--all", "--report=json", "--output=" + reports.back(), log});
	}
	for (bool strict : {false, true}) {
		Strings opts = strict ? Strings{"--trend", "--strict"} : Strings{"--trend"};
		auto report = [&](const char *f) {
			Ran r = run_in_process(
			    with(with(opts, {std::string("--report=") + f}), reports));
			EXPECT_EQ(r.status, STATUS_FAIL) << f << r.err;
			return r.out;
		};
		json j = json::parse(report("json"));
		std::string tap = report("tap"), text = report("text"), gh = report("github");
		std::vector<GithubCommand> commands = read_github_commands(gh);
		EXPECT_EQ(j["summary"]["verdict"], 0);
		for (const Expected &e : EXPECTED) {
			std::string what = std::string(e.name) + (strict ? " strict" : "");
			bool fails = strict ? e.strict_fails : e.fails;
			auto c = std::find_if(j["cases"].begin(), j["cases"].end(),
			                      [&](const json &k) { return k["name"] == e.name; });
			ASSERT_NE(c, j["cases"].end()) << what;
			EXPECT_EQ((*c)["state"], e.state) << what;
			// TAP: a test point a case, not ok where it fails, a SKIP where it went.
			// A description's '\\' escaped, as in a Windows path.
			std::string point = " - ";
			for (char ch : log + ": " + e.name)
				point += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
			size_t at = tap.find(point);
			ASSERT_NE(at, std::string::npos) << what << tap;
			size_t line = tap.rfind('\n', at) + 1;
			EXPECT_EQ(tap.compare(line, 4, "not "), fails ? 0 : 1) << what;
			EXPECT_EQ(tap.compare(at + point.size(), 8, " # SKIP ") == 0,
			          std::string(e.state) == "vanished")
			    << what;
			EXPECT_NE(tap.find("  state: " + std::string(e.state), at),
			          std::string::npos)
			    << what;
			// The text report lists every case that is not steady.
			EXPECT_EQ(text.find(std::string(e.state) + "  " + log + ": " + e.name) !=
			              std::string::npos,
			          std::string(e.state) != "steady")
			    << what;
			// GitHub: an error where it fails, on its closing line.
			auto cmd = std::find_if(
			    commands.begin(), commands.end(), [&](const GithubCommand &k) {
				    return k.title.find(std::string("'") + e.name + "'") !=
				           std::string::npos;
			    });
			if (fails) {
				ASSERT_NE(cmd, commands.end()) << what << gh;
				EXPECT_EQ(cmd->name, "error") << what;
				EXPECT_EQ(cmd->file, log) << what;
				EXPECT_GT(cmd->line, 0u) << what;
			} else if (cmd != commands.end()) {
				EXPECT_EQ(cmd->name, "warning") << what;
			}
#ifdef NORMCHECK_LIBXML2
			auto junit = junit_cases(report("junit"));
			ASSERT_EQ(junit.count(e.name), 1u) << what;
			EXPECT_EQ(std::get<0>(junit[e.name]), e.state) << what;
			EXPECT_EQ(std::get<1>(junit[e.name]), fails) << what;
			EXPECT_EQ(std::get<2>(junit[e.name]), std::string(e.state) == "vanished")
			    << what;
#endif
		}
		EXPECT_EQ(commands.back().name, "notice");
		EXPECT_EQ(commands.back().title, "normcheck trend failed");
	}
	// A fourth run as the first: the newest passes, and so does the trend
	// but under --strict, where the cases that failed by turns fail it.
	write_file(log, std::string(RUNS[0]));
	std::string mended = in(s, "run4.json");
	run_in_process({"--all", "--report=json", "--output=" + mended, log});
	Strings four = with(reports, {mended});
	EXPECT_EQ(run_in_process(with({"--trend"}, four)).status, STATUS_PASS);
	EXPECT_EQ(run_in_process(with({"--trend", "--strict"}, four)).status, STATUS_FAIL);
}

} // namespace
