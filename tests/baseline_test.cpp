// --baseline and --merge in-process: each case's change, the report compared
// with itself, a table of baselines that go wrong, and the shards' reports
// of random suites merged into the report of one call, in every format.

#include "baseline.h"
#include "file_bytes.h"
#include "random_logs.h"
#include "report_record.h"
#include "run.h"
#include "run_in_process.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using nlohmann::json;

namespace
{

const char *const FORMATS[] = {"text", "json", "junit", "tap", "html", "github"};

std::string in(const Scratch &s, const std::string &name)
{
	return (s.dir / name).string();
}

Strings with(Strings a, const Strings &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// A log of named cases: each "name computed expected tolerance".
struct Case {
	const char *name, *computed, *expected, *tolerance;
};

std::string log_of(const std::vector<Case> &cases)
{
	std::string b;
	for (const Case &c : cases)
		b += std::string("Check NRM= ") + c.computed + "\nEND TEST CASE " + c.name +
		     " NRM=" + c.expected + " EPS=" + c.tolerance + "\n";
	return b;
}

// The JSON report's cases, by name: each one's change.
std::vector<std::pair<std::string, std::string>> changes(const json &doc)
{
	std::vector<std::pair<std::string, std::string>> out;
	for (const json &c : doc["cases"])
		out.push_back({c["name"].get<std::string>(), c["change"].get<std::string>()});
	for (const json &c : doc["missing"])
		out.push_back({c["name"].get<std::string>(), "missing"});
	return out;
}

// Each change, on a case of its own; names with a number repeated are
// matched in order.
const std::vector<Case> BEFORE = {
    {"same", "1.5", "1.5", "1e-5"},       {"moved", "1.0", "1", "1e-5"},
    {"drifted", "1.000001", "1", "1e-5"}, {"reference", "2", "2", "1e-5"},
    {"breaks", "1.000001", "1", "1e-5"},  {"mended", "3", "2", "1e-5"},
    {"twice", "5", "5", "1e-5"},          {"twice", "6", "6", "1e-5"},
    {"gone", "7", "7", "1e-5"},
};
const std::vector<Case> AFTER = {
    {"same", "1.5", "1.5", "1e-5"},       {"moved", "1.0000000000000002", "1", "1e-5"},
    {"drifted", "1.000004", "1", "1e-5"}, {"reference", "2", "2", "1e-4"},
    {"breaks", "1.0001", "1", "1e-5"},    {"mended", "2", "2", "1e-5"},
    {"twice", "5", "5", "1e-5"},          {"twice", "6.000000001", "6", "1e-5"},
    {"fresh", "8", "8", "1e-5"},
};

// Each case gets its change; the counts add up; the text report lists the
// cases that changed worst first; the verdict is the run's own, but under
// --strict a drift or a missing case fails.
TEST(Baseline, EachChange)
{
	Scratch s;
	std::string base = in(s, "base.json"), log = in(s, "run.log");
	write_file(log, log_of(BEFORE));
	Ran b = run_in_process({"--all", "--report=json", "--output=" + base, log});
	ASSERT_EQ(b.status, STATUS_FAIL) << b.err; // "mended" fails in it
	write_file(log, log_of(AFTER));

	Ran j = run_in_process({"--all", "--report=json", "--baseline=" + base, log});
	json doc = json::parse(j.out);
	std::vector<std::pair<std::string, std::string>> want = {{"same", "same"},
	                                                         {"moved", "moved"},
	                                                         {"drifted", "drifted"},
	                                                         {"reference", "reference_changed"},
	                                                         {"breaks", "newly_failing"},
	                                                         {"mended", "fixed"},
	                                                         {"twice", "same"},
	                                                         {"twice", "moved"},
	                                                         {"fresh", "new"},
	                                                         {"gone", "missing"}};
	EXPECT_EQ(changes(doc), want);
	const json &n = doc["summary"]["changes"];
	EXPECT_EQ(n, json::parse(R"({"same": 2, "moved": 2, "drifted": 1, "reference_changed": 1,
	    "newly_failing": 1, "fixed": 1, "new": 1, "missing": 1})"));
	// The figures a writer draws the move from.
	const json &drifted = doc["cases"][2];
	EXPECT_EQ(drifted["baseline"]["computed"], 1.000001);
	EXPECT_EQ(drifted["baseline"]["verdict"], "pass");
	EXPECT_NEAR(drifted["shift"].get<double>(), 3e-6, 1e-11);
	EXPECT_NEAR(drifted["baseline"]["margin"].get<double>(), 0.1, 1e-6);
	EXPECT_TRUE(doc["cases"][8]["baseline"].is_null());
	EXPECT_EQ(doc["missing"][0]["baseline"]["computed"], 7);
	EXPECT_EQ(doc["missing"][0]["case"], 9);
	EXPECT_EQ(j.status, STATUS_FAIL); // "breaks" fails, as without a baseline

	// Without --all the scan stops at the first failing case: the cases
	// after it are not judged, and not missing.
	json stopped =
	    json::parse(run_in_process({"--report=json", "--baseline=" + base, log}).out);
	EXPECT_EQ(stopped["cases"].size(), 5u);
	EXPECT_EQ(stopped["missing"], json::array());
	EXPECT_EQ(stopped["summary"]["changes"]["missing"], 0);

	// A wider drift: the drifted case only moved.
	Ran wide =
	    run_in_process({"--all", "--report=json", "--baseline=" + base, "--drift=1e-5", log});
	EXPECT_EQ(json::parse(wide.out)["cases"][2]["change"], "moved");

	Ran t = run_in_process({"--all", "--report=text", "--baseline=" + base, log});
	size_t list = t.out.find("changes since the baseline, worst first:\n");
	ASSERT_NE(list, std::string::npos) << t.out;
	std::vector<std::string> order;
	for (size_t at = t.out.find('\n', list) + 1; t.out.compare(at, 2, "  ") == 0;
	     at = t.out.find('\n', at) + 1)
		order.push_back(t.out.substr(at + 2, t.out.find(' ', at + 2) - at - 2));
	EXPECT_EQ(order, Strings({"newly_failing", "missing", "drifted", "reference_changed", "new",
	                          "fixed", "moved", "moved"}));
	// A larger relative change first within a kind.
	EXPECT_LT(t.out.find("moved case 8", list), t.out.find("moved case 2 'moved'", list));
	EXPECT_NE(t.out.find("changes: same 2, moved 2, drifted 1, reference_changed 1, "
	                     "newly_failing 1, fixed 1, new 1, missing 1\n"),
	          std::string::npos);
	EXPECT_NE(t.out.find("        change: drifted, computed 1.000004, relative change"),
	          std::string::npos);

	// Every format shows each change and the counts.
	for (const char *f : {"junit", "tap"}) {
		Ran r = run_in_process(
		    {"--all", std::string("--report=") + f, "--baseline=" + base, log});
		EXPECT_NE(r.out.find("change drifted"), r.out.find("change: drifted")) << f;
		EXPECT_NE(r.out.find("changes: same 2, moved 2"), std::string::npos) << f;
		EXPECT_NE(r.out.find("missing case 9 "), std::string::npos) << f;
		EXPECT_NE(r.out.find("gone"), std::string::npos) << f;
	}

	// Under --strict the drift and the missing case are findings, on
	// standard error too, and fail.
	write_file(log,
	           log_of({{"same", "1.5", "1.5", "1e-5"}, {"drifted", "1.000004", "1", "1e-5"}}));
	Ran loose = run_in_process({"--baseline=" + base, log});
	EXPECT_EQ(loose.out, "1\n");
	EXPECT_EQ(loose.status, STATUS_PASS);
	Ran strict = run_in_process({"--strict", "--baseline=" + base, log});
	EXPECT_EQ(strict.out, "0\n");
	EXPECT_EQ(strict.status, STATUS_FAIL);
	EXPECT_NE(strict.err.find(log + ":4: computed norm drifted from the baseline's 1.000001"),
	          std::string::npos)
	    << strict.err;
	EXPECT_NE(strict.err.find(log + ": 7 cases of the baseline missing, the first 'moved'"),
	          std::string::npos)
	    << strict.err;
	Ran sj = run_in_process({"--strict", "--all", "--report=json", "--baseline=" + base, log});
	json sd = json::parse(sj.out);
	EXPECT_EQ(sd["cases"][1]["change"], "drifted");
	EXPECT_EQ(sd["cases"][1]["verdict"], "fail");
	EXPECT_EQ(sd["cases"][0]["verdict"], "pass");
	EXPECT_EQ(sd["summary"]["verdict"], 0);
}

// --cpu-drift: a case whose CPU time grew by more than the fraction is
// slower, with both times in every format and counted; a growth of exactly
// the fraction, a shrink, and a case without a time on either side are not.
// Under --strict a slower case fails.
struct CpuRow {
	const char *name;
	const char *base, *now; // its CPU time (cpu_delta) in each run; null: none
	bool slower;
};

// A log of the rows' cases, each after a time line that gives it its CPU
// time; a case without one before the first time line.
std::string cpu_log(const std::vector<CpuRow> &rows, bool now)
{
	std::string b;
	double sum = 0;
	for (const CpuRow &r : rows) {
		if (const char *t = now ? r.now : r.base) {
			sum += std::stod(t);
			b += "(CPU,REAL): " + json(sum).dump() + " 9\n";
		}
		b += std::string("Check NRM= 1\nEND TEST CASE ") + r.name + " NRM=1\n";
	}
	return b;
}

TEST(Baseline, CpuDrift)
{
	// With --cpu-drift=0.25; the cases without a time come first.
	const std::vector<CpuRow> rows = {
	    {"untimed_now", "1", nullptr, false}, {"grew", "1", "1.5", true},
	    {"exactly", "2", "2.5", false},       {"shrank", "2", "1", false},
	    {"from_zero", "0", "0.5", true},      {"zero", "0", "0", false},
	};
	std::vector<CpuRow> untimed_base = {{"untimed_base", nullptr, "3", false}};
	Scratch s;
	std::string base = in(s, "base.json"), log = in(s, "run.log");
	for (bool first_base : {true, false}) {
		std::vector<CpuRow> table = first_base ? untimed_base : rows;
		if (first_base)
			table.insert(table.end(), rows.begin() + 1, rows.end());
		write_file(log, cpu_log(table, false));
		ASSERT_EQ(
		    run_in_process({"--all", "--report=json", "--output=" + base, log}).status,
		    STATUS_PASS);
		write_file(log, cpu_log(table, true));
		Strings args = {"--all", "--baseline=" + base, "--cpu-drift=0.25", log};
		Ran j = run_in_process(with({"--report=json"}, args));
		EXPECT_EQ(j.status, STATUS_PASS) << j.err;
		json doc = json::parse(j.out);
		unsigned slower = 0;
		for (size_t i = 0; i < table.size(); i++) {
			const CpuRow &r = table[i];
			const json &c = doc["cases"][i];
			EXPECT_EQ(c["name"], r.name);
			EXPECT_EQ(c["slower"], r.slower) << r.name;
			EXPECT_EQ(c["cpu_delta"], r.now ? json(std::stod(r.now)) : json())
			    << r.name;
			EXPECT_EQ(c["baseline"]["cpu_delta"],
			          r.base ? json(std::stod(r.base)) : json())
			    << r.name;
			slower += r.slower;
		}
		EXPECT_EQ(doc["summary"]["changes"]["slower"], slower);

		// The others show the slower cases alone, with both times.
		Ran t = run_in_process(with({"--report=text"}, args));
		// The list's line of a case, after its own line number.
		auto listed = [&](const std::string &head) {
			size_t at = t.out.find("\n  " + head + ", line ");
			if (at == std::string::npos)
				return std::string();
			size_t from = t.out.find(':', at), to = t.out.find('\n', from);
			return t.out.substr(from, to - from);
		};
		const std::string same = ": computed 1, relative change 0; baseline computed 1, "
		                         "expected 1, tolerance 1e-05, margin 0, pass";
		EXPECT_EQ(listed("same case 2 'grew'"), same + "; slower: cpu 1.5 s, baseline 1 s")
		    << t.out;
		EXPECT_EQ(listed("same case 5 'from_zero'"),
		          same + "; slower: cpu 0.5 s, baseline 0 s");
		EXPECT_NE(t.out.find(", missing 0, slower 2\n"), std::string::npos) << t.out;
		for (const char *f : FORMATS) {
			Ran r = run_in_process(with({std::string("--report=") + f}, args));
			size_t n = 0;
			for (size_t at = 0;
			     (at = r.out.find("slower: cpu", at)) != std::string::npos; at++)
				n++;
			size_t per_case =
			    std::strcmp(f, "text") == 0 ? 2 : 1; // its row and the list
			if (std::strcmp(f, "json") == 0 || std::strcmp(f, "tap") == 0)
				EXPECT_EQ(n, 0u) << f; // their fields say it
			else
				EXPECT_EQ(n, per_case * slower) << f << r.out;
			EXPECT_NE(r.out.find("slower"), std::string::npos) << f;
		}
		Ran tap = run_in_process(with({"--report=tap"}, args));
		EXPECT_NE(tap.out.find("  slower: true\n  baseline:\n    computed: \"1\"\n    "
		                       "expected: \"1\"\n    tolerance: \"1e-05\"\n    margin: "
		                       "\"0\"\n    verdict: pass\n    cpu_delta: \"1\"\n"),
		          std::string::npos)
		    << tap.out;

		// Under --strict each slower case is a finding of its own, and fails.
		Ran strict = run_in_process(with({"--strict"}, args));
		EXPECT_EQ(strict.status, STATUS_FAIL);
		EXPECT_EQ(strict.out, "0\n");
		EXPECT_EQ(strict.err.find("normcheck: " + log + ":"), 0u) << strict.err;
		EXPECT_NE(strict.err.find(": CPU time 1.5 s, the baseline's 1 s: grown beyond "
		                          "--cpu-drift 0.25\n"),
		          std::string::npos)
		    << strict.err;
		EXPECT_NE(strict.err.find(": CPU time 0.5 s, the baseline's 0 s: grown beyond "
		                          "--cpu-drift 0.25\n"),
		          std::string::npos);
		EXPECT_EQ(std::count(strict.err.begin(), strict.err.end(), '\n'), 2);
	}
}

// A report compared with itself is the same throughout, of one log and of a
// suite, in every format; a log only on one side is new or missing.
TEST(Baseline, RoundTripAndLogsOnOneSide)
{
	std::mt19937_64 rng(1818);
	Scratch s;
	Strings logs;
	for (int i = 0; i < 6; i++) {
		logs.push_back(in(s, "r" + std::to_string(i) + ".log"));
		write_file(logs.back(), random_log(rng));
	}
	std::string one = in(s, "one.json"), suite = in(s, "suite.json");
	run_in_process({"--all", "--report=json", "--output=" + one, logs[0]});
	run_in_process(with({"--suite", "--all", "--report=json", "--output=" + suite}, logs));
	for (const std::string &base : {one, suite}) {
		json d = json::parse(
		    run_in_process({"--all", "--report=json", "--baseline=" + base, logs[0]}).out);
		const json &n = d["summary"]["changes"];
		EXPECT_EQ(n["same"], d["summary"]["cases"]) << base;
		EXPECT_EQ(n["same"], json::parse(read_file(one))["summary"]["cases"]);
		for (const char *k : {"moved", "drifted", "reference_changed", "newly_failing",
		                      "fixed", "new", "missing"})
			EXPECT_EQ(n[k], 0) << k;
	}
	// A report in another layout (on one line) reads the same, in one pass.
	std::string other = in(s, "other.json");
	write_file(other, nlohmann::ordered_json::parse(read_file(suite)).dump());
	Strings judged = with({"--suite", "--all", "--report=json"}, logs);
	EXPECT_EQ(json::parse(run_in_process(with({"--baseline=" + other}, judged)).out)["logs"],
	          json::parse(run_in_process(with({"--baseline=" + suite}, judged)).out)["logs"]);
	// So does one with CR LF line ends, as a checkout on Windows leaves a
	// baseline kept in a repository, as a baseline and as a shard.
	std::string crlf = in(s, "crlf.json"), lf = read_file(suite), with_cr;
	for (char c : lf)
		with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
	write_file(crlf, with_cr);
	Ran by_crlf = run_in_process(with({"--baseline=" + crlf}, judged));
	Ran by_lf = run_in_process(with({"--baseline=" + suite}, judged));
	EXPECT_EQ(by_crlf.err, by_lf.err);
	EXPECT_EQ(json::parse(by_crlf.out)["logs"], json::parse(by_lf.out)["logs"]);
	Ran merged = run_in_process({"--merge", "--report=json", crlf});
	EXPECT_EQ(merged.err, run_in_process({"--merge", "--report=json", suite}).err);
	EXPECT_EQ(merged.out, lf);
	json sd = json::parse(
	    run_in_process(with({"--suite", "--all", "--report=json", "--baseline=" + suite}, logs))
	        .out);
	EXPECT_EQ(sd["summary"]["changes"]["same"], sd["summary"]["cases"]);
	EXPECT_EQ(sd["summary"]["missing_logs"], json::array());
	for (const char *f : {"text", "tap"}) {
		Ran r = run_in_process(
		    with({"--suite", "--all", std::string("--report=") + f, "--baseline=" + suite},
		         logs));
		EXPECT_NE(r.out.find("same " + sd["summary"]["cases"].dump() +
		                     ", moved 0, drifted 0, reference_changed 0, newly_failing 0, "
		                     "fixed 0, new 0, missing 0"),
		          std::string::npos)
		    << f << r.out;
	}

	// The suite without its first log, and a log the baseline has not.
	std::string extra = in(s, "extra.log");
	write_file(extra, log_of({{"x", "1", "1", "1e-5"}}));
	Strings fewer(logs.begin() + 1, logs.end());
	fewer.push_back(extra);
	Ran r = run_in_process(
	    with({"--suite", "--all", "--report=json", "--baseline=" + suite}, fewer));
	json d = json::parse(r.out);
	ASSERT_EQ(d["summary"]["missing_logs"].size(), 1u);
	EXPECT_EQ(d["summary"]["missing_logs"][0]["log"], logs[0]);
	EXPECT_EQ(d["summary"]["changes"]["missing"],
	          d["summary"]["missing_logs"][0]["missing"].size());
	EXPECT_EQ(d["logs"][5]["cases"][0]["change"], "new");
	Ran strict = run_in_process(with({"--suite", "--strict", "--baseline=" + suite}, fewer));
	EXPECT_NE(strict.err.find(logs[0] + ": a log of the baseline, not in the suite"),
	          std::string::npos);
	EXPECT_EQ(strict.status, STATUS_FAIL);
}

// The current folder, for the scope of a test: a key is made from it.
struct InFolder {
	fs::path was = fs::current_path();
	explicit InFolder(const fs::path &p)
	{
		fs::current_path(p);
	}
	~InFolder()
	{
		fs::current_path(was);
	}
};

// Each log of the suite judged against its own in the baseline: every
// case same but the one that drifted, and no log missing.
void expect_matched(const Ran &r, const std::string &what)
{
	json d = json::parse(r.out);
	const json &n = d["summary"]["changes"];
	EXPECT_EQ(n["same"], 1) << what;
	EXPECT_EQ(n["drifted"], 1) << what;
	EXPECT_EQ(n["new"], 0) << what;
	EXPECT_EQ(d["summary"]["missing_logs"], json::array()) << what;
}

// A baseline written by a suite of a folder "h" matches the logs of this
// run by their keys, whatever the spelling of their paths: "./h", "h/",
// the absolute path, "." from inside h keyed from its parent (--root), a
// log alone against the suite's baseline, and a baseline of an earlier
// version, which had no keys.
TEST(Baseline, MatchedByKeyWhateverTheSpelling)
{
	Scratch s;
	const fs::path dir = fs::canonical(s.dir);
	fs::create_directory(dir / "h");
	write_file((dir / "h" / "a.log").string(), log_of({{"a", "1", "1", "1e-5"}}));
	write_file((dir / "h" / "drifted.log").string(), log_of({{"d", "2", "2", "1e-5"}}));
	InFolder here(dir);
	Ran b = run_in_process({"--suite", "--all", "--report=json", "--output=base.json", "h"});
	ASSERT_EQ(b.status, STATUS_PASS) << b.err;
	EXPECT_EQ(json::parse(read_file("base.json"))["logs"][0]["key"], "h/a.log");
	write_file((dir / "h" / "drifted.log").string(), log_of({{"d", "2.00001", "2", "1e-5"}}));
	// The same baseline as an earlier version wrote it, without keys.
	nlohmann::ordered_json old = nlohmann::ordered_json::parse(read_file("base.json"));
	for (auto &l : old["logs"])
		l.erase("key");
	write_file("old.json", old.dump());
	const std::string abs = (dir / "h").string();
	for (const char *base : {"base.json", "old.json"}) {
		const std::string with_base = std::string("--baseline=") + base;
		for (const std::string &h :
		     {std::string("h"), std::string("./h"), std::string("h/"),
		      std::string(".//h/."), abs, abs + "/../h"})
			expect_matched(
			    run_in_process({"--suite", "--all", "--report=json", with_base, h}),
			    h + " against " + base);
		for (const std::string &one :
		     {std::string("./h/drifted.log"), abs + "/drifted.log"}) {
			Ran r = run_in_process({"--all", "--report=json", with_base, one});
			EXPECT_EQ(json::parse(r.out)["cases"][0]["change"], "drifted")
			    << one << " against " << base << r.err;
		}
	}
	InFolder inside(dir / "h");
	expect_matched(run_in_process({"--suite", "--all", "--report=json", "--root=..",
	                               "--baseline=../base.json", "."}),
	               ". from inside h");
	expect_matched(run_in_process({"--suite", "--all", "--report=json",
	                               "--root=" + dir.string(), "--baseline=../old.json", "."}),
	               ". from inside h, an old baseline");
}

// A baseline written without --all stopped at its first failure: a case
// after that point is new with the note that the baseline did not reach
// it, in every report that shows changes and through a merge, and under
// --strict that fails nothing; a case inserted before it is new alone.
TEST(Baseline, StoppedEarlyDidNotReachTheCasesAfter)
{
	Scratch s;
	std::string base = in(s, "base.json"), log = in(s, "run.log");
	write_file(
	    log,
	    log_of({{"a", "1", "1", "1e-5"}, {"b", "3", "2", "1e-5"}, {"c", "1", "1", "1e-5"}}));
	Ran b = run_in_process({"--report=json", "--output=" + base, log});
	ASSERT_EQ(b.status, STATUS_FAIL) << b.err;
	ASSERT_EQ(json::parse(read_file(base))["summary"]["complete"], false);
	write_file(log, log_of({{"inserted", "1", "1", "1e-5"},
	                        {"a", "1", "1", "1e-5"},
	                        {"b", "2", "2", "1e-5"},
	                        {"c", "1", "1", "1e-5"},
	                        {"d", "1", "1", "1e-5"}}));
	Ran j = run_in_process({"--all", "--strict", "--report=json", "--baseline=" + base, log});
	EXPECT_EQ(j.status, STATUS_PASS) << j.err;
	json doc = json::parse(j.out);
	const Strings names = {"inserted", "a", "b", "c", "d"};
	const Strings kinds = {"new", "same", "fixed", "new", "new"};
	const bool unreached[] = {false, false, false, true, true};
	for (size_t i = 0; i < names.size(); i++) {
		const json &c = doc["cases"][i];
		EXPECT_EQ(c["name"], names[i]);
		EXPECT_EQ(c["change"], kinds[i]) << names[i];
		EXPECT_EQ(c.value("unreached", false), unreached[i]) << names[i];
	}
	EXPECT_EQ(doc["missing"], json::array());
	const std::string note = "not reached by the baseline, which stopped before it";
	for (const char *f : {"text", "junit", "html"}) {
		Ran r = run_in_process(
		    {"--all", std::string("--report=") + f, "--baseline=" + base, log});
		size_t at = r.out.find(note), n = 0;
		for (; at != std::string::npos; at = r.out.find(note, at + 1))
			n++;
		EXPECT_GE(n, 2u) << f << r.out;
	}
	Ran tap = run_in_process({"--all", "--report=tap", "--baseline=" + base, log});
	EXPECT_NE(tap.out.find("  change: new\n  unreached: true\n"), std::string::npos);
	// A suite's report keeps the note, and so does its merge, byte for byte.
	for (const char *f : {"json", "html"}) {
		std::string shard = in(s, "shard.json");
		Ran suite = run_in_process({"--suite", "--all", "--report=json",
		                            "--output=" + shard, "--baseline=" + base, log});
		ASSERT_EQ(suite.status, STATUS_PASS) << suite.err;
		Ran one = run_in_process(
		    {"--suite", "--all", std::string("--report=") + f, "--baseline=" + base, log});
		Ran merged = run_in_process({"--merge", std::string("--report=") + f, shard});
		EXPECT_EQ(merged.out, one.out) << f;
		EXPECT_NE(one.out.find(f == std::string("json") ? "\"unreached\": true" : note),
		          std::string::npos)
		    << f;
	}
}

// Under --strict a log of the baseline that the suite does not have fails
// it: the suite's verdict is 0 in every report, failing logs or not, and
// the formats that a harness counts (TAP, JUnit) have a failing test for it.
TEST(Baseline, MissingLogFailsAStrictSuiteInEveryReport)
{
	Scratch s;
	std::string a = in(s, "a.log"), gone = in(s, "gone.log"), bad = in(s, "bad.log");
	write_file(a, log_of({{"a", "1", "1", "1e-5"}}));
	write_file(gone, log_of({{"g", "1", "1", "1e-5"}}));
	write_file(bad, log_of({{"b", "2", "1", "1e-5"}}));
	std::string base = in(s, "base.json");
	run_in_process({"--suite", "--report=json", "--output=" + base, a, gone, bad});
	const std::string why = "a log of the baseline, not in the suite (1 case missing)";
	// A TAP description escapes each backslash and '#' of the path (Windows'
	// folders are told by backslashes), a GitHub command's property each
	// '%', ':' and ',' (a Windows path has its drive's colon).
	std::string gone_tap, gone_github;
	for (char ch : gone) {
		gone_tap += ch == '\\' || ch == '#' ? std::string("\\") + ch : std::string(1, ch);
		gone_github += ch == '%'   ? std::string("%25")
		               : ch == ':' ? std::string("%3A")
		               : ch == ',' ? std::string("%2C")
		                           : std::string(1, ch);
	}
	const struct {
		const char *format;
		std::string verdict, missing; // each a part of the suite's report
	} table[] = {
	    {"text", "\nverdict 0\n", "missing log " + gone + ": 1 case of the baseline\n"},
	    {"tap", "# bytes ", " - " + gone_tap + ": " + why + "\n"},
	    {"junit", "",
	     "classname=\"" + gone + "\" name=\"log\" time=\"0\">\n      <failure message=\"" +
	         why},
	    {"html", "Verdict 0", gone},
	    {"github", "title=normcheck suite failed::",
	     "::error file=" + gone_github + ",title=log missing::" + why + "\n"},
	};
	for (const Strings &logs : {Strings{a}, Strings{a, bad}}) {
		std::string which = logs.size() == 1 ? "passing logs" : "a failing log";
		Ran j = run_in_process(
		    with({"--suite", "--strict", "--report=json", "--baseline=" + base}, logs));
		json doc = json::parse(j.out, nullptr, false);
		ASSERT_FALSE(doc.is_discarded()) << j.out;
		EXPECT_EQ(doc["summary"]["verdict"], 0) << which;
		EXPECT_EQ(doc["summary"]["missing_logs"][0]["log"], gone) << which;
		EXPECT_EQ(j.status, STATUS_FAIL) << which;
		for (const auto &f : table) {
			Ran r = run_in_process(
			    with({"--suite", "--strict", std::string("--report=") + f.format,
			          "--baseline=" + base},
			         logs));
			EXPECT_NE(r.out.find(f.verdict), std::string::npos)
			    << f.format << ", " << which << ":\n"
			    << r.out;
			EXPECT_NE(r.out.find(f.missing), std::string::npos)
			    << f.format << ", " << which << ":\n"
			    << r.out;
			EXPECT_EQ(r.status, STATUS_FAIL) << f.format << ", " << which;
		}
		// The TAP suite's verdict and its JUnit count of failures.
		Ran t = run_in_process(
		    with({"--suite", "--strict", "--report=tap", "--baseline=" + base}, logs));
		EXPECT_NE(t.out.find(", verdict 0\n", t.out.rfind("# bytes ")), std::string::npos)
		    << t.out;
		Ran u = run_in_process(
		    with({"--suite", "--strict", "--report=junit", "--baseline=" + base}, logs));
		// Either way three tests, two of them failing: a failing case or a
		// second missing log.
		EXPECT_NE(u.out.find("<testsuites name=\"normcheck\" tests=\"3\" failures=\"2\""),
		          std::string::npos)
		    << which << ":\n"
		    << u.out;
	}
}

// A case whose reference changed shows both sides of it, the baseline's
// expected norm and tolerance and today's, wherever its change is told: a
// case reference_changed, and a case newly failing on a new reference.
// Under a floor on either side the floors are shown too, and without one
// none is.
TEST(Baseline, ChangedReferenceShowsBothSides)
{
	Scratch s;
	std::string log = in(s, "a.log"), base = in(s, "base.json");
	const struct {
		Strings base, now; // the baseline's options and today's
		Strings sides;     // shown besides the norms' and tolerances'
	} floors[] = {
	    {{}, {}, {}},
	    {{"--atol=1e-3"}, {"--atol=1e-2"}, {"atol 0.01", "atol 0.001"}},
	    {{"--atol=1e-3"}, {}, {"atol 0.001"}}, // and today's "atol 0"
	};
	const struct {
		const char *kind;
		std::vector<std::string> sides; // each in the piece that tells the change
	} cases[] = {
	    {"reference_changed", {"2.5", "1e-04", "expected 2,", "1e-05"}},
	    {"newly_failing", {"1.05", "expected 1,"}},
	};
	const struct {
		Strings args;
		std::string marker; // where a case's change is told, before its kind
	} places[] = {
	    {{"--report=text"}, "change: "},
	    {{"--report=text"}, "\n  "}, // the list of changes, worst first
	    {{"--suite", "--report=text"}, "\n        "},
	    {{"--report=junit"}, "change "},
	    {{"--report=html"}, "<tr class=\""},
	    {{"--suite", "--report=html"}, "<tr class=\""},
	};
	for (const auto &fl : floors) {
		write_file(log, log_of({{"r", "2", "2", "1e-5"}, {"f", "1", "1", "1e-5"}}));
		run_in_process(with(fl.base, {"--report=json", "--output=" + base, log}));
		write_file(log,
		           log_of({{"r", "2.5", "2.5", "1e-4"}, {"f", "1.1", "1.05", "1e-5"}}));
		for (const auto &p : places) {
			Ran r = run_in_process(with(
			    with(with({"--all", "--baseline=" + base}, fl.now), p.args), {log}));
			std::string where = p.args[0] + " " + p.marker;
			for (const auto &c : cases) {
				size_t at = r.out.find(p.marker + c.kind);
				ASSERT_NE(at, std::string::npos) << where << c.kind << ":\n"
				                                 << r.out;
				// The piece ends with its line, or its row.
				size_t end =
				    std::min({r.out.find('\n', at + p.marker.size()),
				              r.out.find("&#10;", at), r.out.find("</tr>", at)});
				std::string piece = r.out.substr(at, end - at);
				for (const std::string &side : with(c.sides, fl.sides))
					EXPECT_NE(piece.find(side), std::string::npos)
					    << where << ": " << c.kind << " without " << side
					    << ": " << piece;
				size_t shown = 0;
				for (size_t a = piece.find("atol "); a != std::string::npos;
				     a = piece.find("atol ", a + 1))
					shown++;
				EXPECT_EQ(shown, fl.sides.empty() ? 0u : 2u)
				    << where << ": " << piece;
			}
		}
	}
	// The reports that carry each case's figures in full have both sides
	// as fields: the case's own and its baseline's, the floors too.
	json d = json::parse(
	    run_in_process({"--all", "--report=json", "--atol=1e-2", "--baseline=" + base, log})
	        .out);
	EXPECT_EQ(d["cases"][0]["expected"], 2.5);
	EXPECT_EQ(d["cases"][0]["tolerance"], 1e-4);
	EXPECT_EQ(d["cases"][0]["atol"], 1e-2);
	EXPECT_EQ(d["cases"][0]["baseline"]["expected"], 2);
	EXPECT_EQ(d["cases"][0]["baseline"]["tolerance"], 1e-5);
	EXPECT_EQ(d["cases"][0]["baseline"]["atol"], 1e-3);
	std::string tap = run_in_process({"--all", "--report=tap", "--baseline=" + base, log}).out;
	EXPECT_NE(tap.find("  expected: \"2.5\"\n  tolerance: \"1e-04\"\n"), std::string::npos)
	    << tap;
	EXPECT_NE(tap.find("  baseline:\n    computed: \"2\"\n    expected: \"2\"\n    tolerance: "
	                   "\"1e-05\"\n    atol: \"0.001\"\n"),
	          std::string::npos)
	    << tap;
}

// Every JSON report normcheck writes of a hostile suite reads back: as the
// baseline of the same logs it is the same throughout, with no log or case
// missing, and merged alone it is itself byte for byte. The suites name
// logs whose paths are not UTF-8 (two that JSON's text shows alike), cases
// of such names, and a log twice.
TEST(Baseline, OwnReportsOfHostileSuitesReadBack)
{
	Scratch s;
	std::string dir = in(s, "logs");
	fs::create_directory(dir);
	const std::string body = "Check NRM= 1\nEND TEST CASE n\xff NRM=1 EPS=1e-5\n"
	                         "Check NRM= 2\nEND TEST CASE n\xfe NRM=2 EPS=1e-5\n"
	                         "Check NRM= 3\nEND TEST CASE n\xff NRM=3.1 EPS=1e-5\n";
	Strings names = {"b.log"};
#ifndef _WIN32
	names.push_back("a\xff.log");
	names.push_back("a\xfe.log");
#endif
	for (const std::string &n : names)
		write_file(dir + "/" + n, body);
	std::vector<Strings> suites = {{dir}, {dir, dir + "/b.log"}};
#ifndef _WIN32
	// An operand beyond the system's limit on a path: a log that cannot be
	// read, which the report names in full.
	suites.push_back({dir, dir + "/" + std::string(5000, 'p') + ".log"});
#endif
	const std::vector<Strings> options = {{}, {"--strict"}, {"--all"}};
	std::string report = in(s, "report.json"), again = in(s, "again.json");
	for (const Strings &suite : suites)
		for (const Strings &opt : options) {
			std::string what = suite.back() + " " + (opt.empty() ? "" : opt[0]);
			fs::remove(report);
			fs::remove(again);
			Ran first = run_in_process(with(
			    with({"--suite", "--report=json", "--output=" + report}, opt), suite));
			ASSERT_TRUE(fs::exists(report)) << what << ": " << first.err;
			Ran merged = run_in_process({"--merge", "--report=json", report});
			EXPECT_EQ(merged.status, first.status) << what << ": " << merged.err;
			EXPECT_TRUE(merged.out == read_file(report)) << what;
			Ran base =
			    run_in_process(with(with({"--suite", "--report=json",
			                              "--output=" + again, "--baseline=" + report},
			                             opt),
			                        suite));
			EXPECT_EQ(base.status, first.status) << what << ": " << base.err;
			json d = json::parse(read_file(again));
			for (const json &l : d["logs"]) {
				for (const json &c : l["cases"])
					EXPECT_EQ(c["change"], "same") << what << ": " << l["log"];
				EXPECT_EQ(l["missing"], json::array()) << what;
			}
			EXPECT_EQ(d["summary"]["missing_logs"], json::array()) << what;
			EXPECT_EQ(d["summary"]["changes"]["same"], d["summary"]["cases"]) << what;
		}
}

#ifdef __GLIBC__
// A stream of the bytes in memory whose every read at their end fails with
// EIO, as a disk's that goes at the end of a file.
struct FailingEnd {
	std::string bytes;
	size_t at = 0;
};

ssize_t failing_read(void *cookie, char *buf, size_t n)
{
	FailingEnd &f = *static_cast<FailingEnd *>(cookie);
	if (f.at >= f.bytes.size()) {
		errno = EIO;
		return -1;
	}
	n = std::min(n, f.bytes.size() - f.at);
	std::memcpy(buf, f.bytes.data() + f.at, n);
	f.at += n;
	return ssize_t(n);
}

int failing_seek(void *cookie, off64_t *off, int whence)
{
	FailingEnd &f = *static_cast<FailingEnd *>(cookie);
	off64_t base = whence == SEEK_SET   ? 0
	               : whence == SEEK_CUR ? off64_t(f.at)
	                                    : off64_t(f.bytes.size());
	f.at = size_t(base + *off);
	*off = off64_t(f.at);
	return 0;
}

// An I/O error while the baseline is read is the baseline's trouble, even
// where every byte of the report came before it.
TEST(Baseline, ReadErrorAtTheEnd)
{
	Scratch s;
	std::string log = in(s, "a.log"), base = in(s, "base.json");
	write_file(log, log_of({{"a", "1", "1", "1e-5"}, {"b", "2", "2", "1e-5"}}));
	ASSERT_EQ(run_in_process({"--suite", "--report=json", "--output=" + base, log}).status,
	          STATUS_PASS);
	for (bool fails : {false, true}) {
		FailingEnd cookie{read_file(base)};
		cookie_io_functions_t io{};
		io.read = failing_read;
		io.seek = failing_seek;
		if (!fails)
			io.read = [](void *c, char *buf, size_t n) -> ssize_t {
				ssize_t got = failing_read(c, buf, n);
				return got < 0 ? 0 : got;
			};
		std::FILE *f = fopencookie(&cookie, "rb", io);
		ASSERT_NE(f, nullptr);
		Baseline b;
		std::string why;
		bool ok = read_baseline(b, f, why);
		std::fclose(f);
		EXPECT_EQ(ok, !fails) << why;
		if (fails)
			EXPECT_EQ(why, std::strerror(EIO));
		else
			EXPECT_EQ(b.cases.size(), 2u);
	}
}
#endif

struct BadBaseline {
	const char *name;
	std::string json; // the baseline's bytes
	std::string why;  // after "normcheck: FILE: "
};

const char GOOD[] = "{\"log\": \"a.log\",\n \"cases\": [\n  {\"case\": 1, \"name\": \"case 1\", "
                    "\"line\": 2, \"offset\": 12, \"text\": \"END TEST CASE NRM=1\", "
                    "\"computed\": 1, \"expected\": 1, \"tolerance\": 1e-05, \"rule\": "
                    "\"relative\", \"difference\": 0, \"margin\": 0, \"verdict\": \"pass\", "
                    "\"near_miss\": false, \"cpu\": null, \"cpu_delta\": null, \"warnings\": "
                    "[]}\n ],\n \"summary\": {\"cases\": 1, \"passed\": 1, \"failed\": 0, "
                    "\"skipped\": 0, \"near_misses\": 0, \"findings\": 0, \"worst_margin\": 0, "
                    "\"worst_case\": 1, \"bytes\": 32, \"complete\": true, \"trouble\": null, "
                    "\"verdict\": 1, \"cpu\": null, \"warnings\": []}}\n";

std::string good_with(const std::string &from, const std::string &to)
{
	std::string s = GOOD;
	size_t at = s.find(from);
	EXPECT_NE(at, std::string::npos) << from;
	return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

// GOOD with its case once for each number, in their order.
std::string good_numbered(const std::vector<int> &numbers)
{
	std::string s = GOOD;
	size_t from = s.find("  {\"case\": 1,"), to = s.find('\n', from);
	std::string line = s.substr(from, to - from), lines;
	for (size_t i = 0; i < numbers.size(); i++)
		lines += (i ? ",\n" : "") + std::string("  {\"case\": ") +
		         std::to_string(numbers[i]) + line.substr(std::strlen("  {\"case\": 1"));
	s.replace(from, to - from, lines);
	std::string n = std::to_string(numbers.size());
	size_t at = s.find("{\"cases\": 1, \"passed\": 1");
	return s.replace(at, std::strlen("{\"cases\": 1, \"passed\": 1"),
	                 "{\"cases\": " + n + ", \"passed\": " + n);
}

// The row's bytes where `from` is replaced, and the offset of its first
// byte there after `skip` more bytes.
std::pair<std::string, std::string> fault_at(const std::string &from, const std::string &to,
                                             size_t skip = 0)
{
	std::string json = good_with(from, to);
	return {json, " at byte " + std::to_string(std::string(GOOD).find(from) + skip)};
}

// A baseline that cannot be read, or is not a whole report of normcheck's,
// is trouble before the scan: exit 2, the reason named (a byte by its own
// offset, what it quotes cut short), no report written.
TEST(Baseline, BaselinesThatGoWrong)
{
	const std::string good = GOOD;
	auto junk = fault_at("\"line\": 2,", "\"line\": 2x,", 9);
	auto huge = fault_at("\"computed\": 1,", "\"computed\": 1e400,", 12);
	auto blanks = fault_at("\"line\": 2,", "\"line\":     2,", 11);
	// Longer than any string the writers write: a path of control bytes,
	// each written as a \u escape.
	auto escapes = fault_at("\"name\": \"case 1\"",
	                        "\"name\": \"" + std::string(6 * PATH_BYTES + 1, 'n') + "\"", 8);
	const std::string key(60, 'k');
	const std::string suite_twice =
	    "{\"logs\": [\n" + good.substr(0, good.size() - 1) + ",\n" +
	    good.substr(0, good.size() - 1) +
	    "\n ],\n \"summary\": {\"logs\": 2, \"logs_passed\": 2, \"logs_failed\": 0, "
	    "\"logs_unreadable\": 0, \"cases\": 2, \"passed\": 2, \"failed\": 0, \"skipped\": 0, "
	    "\"near_misses\": 0, \"findings\": 0, \"worst_margin\": 0, \"worst_log\": \"a.log\", "
	    "\"worst_case\": 1, \"bytes\": 64, \"cpu\": 0, \"verdict\": 1, \"options\": {\"all\": "
	    "false, \"strict\": false, \"warn_margin\": 0.9}}}\n";
	const BadBaseline table[] = {
	    {"truncated", good.substr(0, good.size() / 2),
	     "the report ends early, at byte " + std::to_string(good.size() / 2)},
	    // Cut within a token, which the reader counts the end as a byte of.
	    {"cut in a string", good.substr(0, good.find("case 1") + 3),
	     "the report ends early, at byte " + std::to_string(good.find("case 1") + 3)},
	    {"cut in a key", good.substr(0, good.find("computed") + 3),
	     "the report ends early, at byte " + std::to_string(good.find("computed") + 3)},
	    {"cut in a literal", good.substr(0, good.find("false") + 2),
	     "the report ends early, at byte " + std::to_string(good.find("false") + 2)},
	    {"empty", "", "the file is empty"},
	    {"bytes after it", good + "x",
	     "bytes after the end of the report at byte " + std::to_string(good.size())},
	    {"two documents", good + good,
	     "a second document after the report at byte " + std::to_string(good.size())},
	    {"a byte that is not JSON", junk.first, "not JSON" + junk.second},
	    {"a number out of range", huge.first, "a number out of range" + huge.second},
	    {"more blanks than its reports have", blanks.first,
	     "not a report of normcheck's: more blanks in a row than its reports have" +
	         blanks.second},
	    {"a name longer than a case's",
	     good_with("\"case 1\"", "\"" + std::string(101, 'n') + "\""),
	     "not a report of normcheck's: \"name\" longer than its reports have"},
	    {"a string longer than any can be written", escapes.first,
	     "not a report of normcheck's: a string longer than its reports have" + escapes.second},
	    {"an unknown key quoted short", good_with("\"line\": 2,", "\"" + key + "\": 2,"),
	     "not a report of normcheck's: an unknown key \"" + key.substr(0, 40) + "\"...\n"},
	    {"another tool's JSON", "{\"tests\": [{\"name\": \"a\", \"status\": \"passed\"}]}",
	     "not a report of normcheck's: it begins with \"tests\""},
	    {"a list", "[1, 2]", "not a report of normcheck's: it begins with \"[1, 2]\""},
	    {"not JSON",
	     "\x7f"
	     "ELF\x02\x01",
	     "not a report of normcheck's: it begins with \"\\x7fELF\\x02\\x01\"\n"},
	    {"a figure of the wrong type", good_with("\"computed\": 1,", "\"computed\": \"1\","),
	     "not a report of normcheck's: \"computed\" of the wrong type"},
	    {"a count of the wrong type", good_with("\"line\": 2", "\"line\": -2"),
	     "not a report of normcheck's: \"line\" of the wrong type"},
	    {"a list of the wrong type", good_with("\"cases\": [", "\"cases\": {\"a\": [") + "",
	     "not a report of normcheck's: \"cases\" of the wrong type"},
	    {"a verdict that is none", good_with("\"verdict\": \"pass\"", "\"verdict\": \"ok\""),
	     "not a report of normcheck's: a case's verdict is 'ok'"},
	    {"a case count of zero",
	     good_with("{\"cases\": 1, \"passed\": 1", "{\"cases\": 0, \"passed\": 1"),
	     "not a report of normcheck's: the summary counts 0 cases, the log has 1"},
	    {"no case at all",
	     "{\"log\": \"a.log\",\n \"cases\": [],\n \"summary\": {\"cases\": 0, \"passed\": 0, "
	     "\"failed\": 0, \"skipped\": 0, \"near_misses\": 0, \"findings\": 1, "
	     "\"worst_margin\": "
	     "null, \"worst_case\": null, \"bytes\": 0, \"complete\": true, \"trouble\": null, "
	     "\"verdict\": 0, \"cpu\": null, \"warnings\": [{\"line\": null, \"what\": \"no test "
	     "case in the log\"}]}}\n",
	     "no test case to compare with"},
	    {"a key twice", good_with("\"line\": 2,", "\"line\": 2, \"line\": 2,"),
	     "not a report of normcheck's: \"line\" twice"},
	    {"an unknown key", good_with("\"line\": 2,", "\"lines\": 2,"),
	     "not a report of normcheck's: an unknown key \"lines\""},
	    {"a key missing", good_with("\"rule\": \"relative\", ", ""),
	     "not a report of normcheck's: no \"rule\""},
	    {"a case's number missing", good_with("{\"case\": 1, ", "{"),
	     "not a report of normcheck's: no \"case\""},
	    {"a case's offset missing", good_with("\"offset\": 12, ", ""),
	     "not a report of normcheck's: no \"offset\""},
	    {"a summary's count missing", good_with("\"skipped\": 0, ", ""),
	     "not a report of normcheck's: no \"skipped\""},
	    {"a rule that is none", good_with("\"rule\": \"relative\"", "\"rule\": \"exact\""),
	     "not a report of normcheck's: a case's rule is 'exact'"},
	    {"keys in another order", json::parse(GOOD).dump(),
	     "not a report of normcheck's: it begins with \"cases\""},
	    {"a case's number that goes back", good_numbered({1, 2, 3, 2}),
	     "not a report of normcheck's: case 2 where case 4 belongs"},
	};
	Scratch s;
	std::string log = in(s, "a.log"), report = in(s, "report.txt");
	write_file(log, "Check NRM= 1\nEND TEST CASE NRM=1\n");
	for (const BadBaseline &c : table) {
		std::string base = in(s, "base.json");
		write_file(base, c.json);
		for (Strings extra : {Strings{}, Strings{"--report=text", "--output=" + report},
		                      Strings{"--suite", "--strict"}}) {
			Ran r = run_in_process(with(with({"--baseline=" + base}, extra), {log}));
			EXPECT_EQ(r.status, STATUS_TROUBLE) << c.name;
			EXPECT_EQ(r.out, "") << c.name;
			EXPECT_EQ(r.err.substr(0, std::string("normcheck: " + base + ": ").size()),
			          "normcheck: " + base + ": ")
			    << c.name << ": " << r.err;
			EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << ": " << r.err;
			EXPECT_FALSE(fs::exists(report)) << c.name;
		}
	}
	Ran none = run_in_process({"--baseline=" + in(s, "no-such.json"), log});
	EXPECT_EQ(none.status, STATUS_TROUBLE);
	EXPECT_EQ(none.err.rfind("normcheck: " + in(s, "no-such.json") + ": ", 0), 0u) << none.err;
	// The good one, against which the table was cut, reads.
	write_file(in(s, "good.json"), GOOD);
	Ran ok = run_in_process({"--baseline=" + in(s, "good.json"), log});
	EXPECT_EQ(ok.status, STATUS_PASS) << ok.err;
	write_file(in(s, "four.json"), good_numbered({1, 2, 3, 4}));
	Ran four = run_in_process({"--baseline=" + in(s, "four.json"), log});
	EXPECT_EQ(four.status, STATUS_PASS) << four.err;
	// So do a suite's report that names a log twice, and a name of 100
	// bytes that are not UTF-8.
	write_file(in(s, "suite.json"), suite_twice);
	EXPECT_EQ(run_in_process({"--merge", in(s, "suite.json")}).status, STATUS_PASS);
	Ran twice = run_in_process({"--baseline=" + in(s, "suite.json"), log});
	EXPECT_EQ(twice.status, STATUS_PASS) << twice.err;
	std::string marks;
	for (int i = 0; i < 100; i++)
		marks += "\xEF\xBF\xBD";
	write_file(in(s, "marks.json"), good_with("\"case 1\"", "\"" + marks + "\""));
	Ran lossy = run_in_process({"--baseline=" + in(s, "marks.json"), log});
	EXPECT_EQ(lossy.status, STATUS_PASS) << lossy.err;
	// A report made against a baseline, a count of its changes left out.
	Ran changes = run_in_process({"--report=json", "--baseline=" + in(s, "good.json"), log});
	const std::pair<std::string, std::string> counts[] = {{"new", "\"new\": 0, "},
	                                                      {"missing", ", \"missing\": 0}"}};
	for (const auto &[key, count] : counts) {
		std::string cut = changes.out;
		size_t at = cut.find(count, cut.find("\"changes\": {"));
		ASSERT_NE(at, std::string::npos) << cut;
		cut.replace(at, count.size(), key == "new" ? "" : "}");
		write_file(in(s, "cut.json"), cut);
		Ran r = run_in_process({"--baseline=" + in(s, "cut.json"), log});
		EXPECT_EQ(r.status, STATUS_TROUBLE) << key;
		EXPECT_NE(r.err.find("not a report of normcheck's: no \"" + key + "\""),
		          std::string::npos)
		    << r.err;
	}
}

// Each shard of a suite judged against the whole suite's baseline misses
// only the baseline's logs of its own shard: under --strict each names
// them and fails for them alone (an empty one has no case that the baseline
// could have matched), and together they name what one call does, each
// once.
TEST(Baseline, ShardMissesItsOwnLogsAlone)
{
	Scratch s;
	Strings logs, gone;
	for (int i = 0; i < 8; i++) {
		logs.push_back(in(s, "l" + std::to_string(i) + ".log"));
		write_file(logs.back(), log_of({{"a", "1", "1", "1e-5"}}));
	}
	for (int i = 0; i < 6; i++) {
		gone.push_back(in(s, "gone" + std::to_string(i) + ".log"));
		write_file(gone.back(), log_of({{"b", "1", "1", "1e-5"}}));
	}
	std::string base = in(s, "base.json");
	run_in_process(
	    with({"--suite", "--all", "--report=json", "--output=" + base}, with(logs, gone)));
	const Strings opts = {"--suite", "--all", "--strict", "--baseline=" + base};
	Ran one = run_in_process(with(opts, logs));
	ASSERT_EQ(one.status, STATUS_FAIL);
	for (const std::string &g : gone)
		ASSERT_NE(one.err.find("normcheck: " + g + ": "), std::string::npos) << one.err;
	// Of nine shards of eight logs, one at least is empty.
	for (int n : {2, 3, 9}) {
		std::string told;
		for (int k = 1; k <= n; k++) {
			std::string shard =
			    "--shard=" + std::to_string(k) + "/" + std::to_string(n);
			Ran r = run_in_process(with(with(opts, {shard}), logs));
			EXPECT_EQ(r.status, r.err.empty() ? STATUS_PASS : STATUS_FAIL)
			    << shard << r.err;
			told += r.err;
		}
		Strings mine, all;
		std::istringstream a(told), b(one.err);
		for (std::string l; std::getline(a, l);)
			mine.push_back(l);
		for (std::string l; std::getline(b, l);)
			all.push_back(l);
		std::sort(mine.begin(), mine.end());
		std::sort(all.begin(), all.end());
		EXPECT_EQ(mine, all) << n;
	}
}

// Random logs in n shards of random sizes, in order.
std::vector<Strings> split(const Strings &logs, std::mt19937_64 &rng)
{
	std::vector<Strings> shards;
	size_t n = 1 + rng() % std::min<size_t>(logs.size(), 5);
	Strings cut = logs;
	for (size_t k = 0, at = 0; k < n; k++) {
		size_t left = logs.size() - at, shards_left = n - k;
		size_t take = shards_left == 1 ? left : 1 + rng() % (left - shards_left + 1);
		shards.push_back(Strings(logs.begin() + long(at), logs.begin() + long(at + take)));
		at += take;
	}
	return shards;
}

// The JSON reports of the logs split at random, judged with opts.
Strings by_split(const Scratch &s, const Strings &logs, const Strings &opts, std::mt19937_64 &rng)
{
	std::vector<Strings> shards = split(logs, rng);
	Strings reports;
	for (size_t k = 0; k < shards.size(); k++) {
		reports.push_back(in(s, "shard" + std::to_string(k) + ".json"));
		run_in_process(
		    with(with({"--suite", "--report=json", "--output=" + reports.back()}, opts),
		         shards[k]));
	}
	return reports;
}

// The JSON reports of --shard=K/N on all the logs, for a random N, judged
// with opts, in a random order.
Strings by_shards(const Scratch &s, const Strings &logs, const Strings &opts, std::mt19937_64 &rng)
{
	unsigned n = 1 + unsigned(rng() % 6);
	Strings reports;
	for (unsigned k = 1; k <= n; k++) {
		reports.push_back(in(s, "part" + std::to_string(k) + ".json"));
		std::string shard = "--shard=" + std::to_string(k) + "/" + std::to_string(n);
		run_in_process(with(
		    with({"--suite", "--report=json", "--output=" + reports.back(), shard}, opts),
		    logs));
	}
	std::shuffle(reports.begin(), reports.end(), rng);
	return reports;
}

// The shards' JSON reports of random suites, split at random or by
// --shard, merged: byte for byte the report of one call on all the logs,
// in every format, with every option, and with a baseline (its missing
// logs too); and without a report, its lines.
TEST(Merge, RandomSplitsOfRandomSuites)
{
	std::mt19937_64 rng(2020);
	// A label of the bytes that each format quotes.
	const Strings modes[] = {{},
	                         {"--all"},
	                         {"--strict", "--label=r\"1<&%\n\\#\u00e9:"},
	                         {"--all", "--strict", "--warn-margin=0.5"}};
	bool slower_seen = false;
	for (int round = 0; round < 4; round++) {
		Scratch s;
		Strings logs;
		int n = 3 + int(rng() % 9);
		for (int i = 0; i < n; i++) {
			logs.push_back(
			    in(s, "m" + std::to_string(i) + (i == 2 ? "\xff" : "") + ".log"));
			std::string log = random_log(rng);
			if (i % 5 == 1)
				log += "\nCheck NRM= -nan\nEND TEST CASE NRM=1\n";
			write_file(logs.back(), log);
		}
		if (round == 3)
			logs.push_back(in(s, "no-such.log")); // a log that cannot be read
		// The baseline: all but the first log, and three the suite has not.
		std::string base = in(s, "base.json");
		Strings gone;
		for (const char *name : {"gone.log", "went.log", "lost.log"}) {
			gone.push_back(in(s, name));
			write_file(gone.back(), random_log(rng));
		}
		run_in_process(with({"--suite", "--all", "--report=json", "--output=" + base},
		                    with({gone[2]}, with(Strings(logs.begin() + 1, logs.end()),
		                                         {gone[0], gone[1]}))));
		// A log of another run since, its last case slower: a time line of
		// a billion seconds before its closing line.
		for (int i = n / 2; i < n; i++) {
			std::string log = read_file(logs[i]);
			size_t at = log.rfind("\nEND TEST CASE");
			if (at != std::string::npos) {
				write_file(logs[i], log.insert(at + 1, "(CPU,REAL): 1e9 1\n"));
				break;
			}
		}
		// A policy of known failures (a log's second case, all of one log),
		// a tolerance, a skip and a rule that matches nothing: a case's
		// settings and sources, the expected failures and unexpected
		// passes, and the rules no shard used.
		std::string policy = in(s, "known.tol");
		write_file(policy, "**:case\\ 2 xfail\n**/m1.log:** xfail\n**/m3.log:* eps=1e-3\n"
		                   "**:case\\ 5 skip\nnowhere.log:** xfail\n");
		std::vector<Strings> all_modes(std::begin(modes), std::end(modes));
		all_modes.push_back({"--tolerances=" + policy});
		all_modes.push_back({"--all", "--strict", "--tolerances=" + policy});
		for (const Strings &mode : all_modes) {
			for (int way = 0; way < 4; way++) {
				bool with_base = way & 1, by_shard = way & 2;
				Strings opts = mode, suite = logs;
				if (with_base)
					opts.push_back("--baseline=" + base);
				// The CPU times of random logs, compared.
				if (with_base && mode.size() && mode[0] == "--all")
					opts.push_back("--cpu-drift=0.1");
				// A log named twice, which one shard holds.
				if (by_shard && round == 2)
					suite.push_back(logs[1]);
				Strings reports = by_shard ? by_shards(s, suite, opts, rng)
				                           : by_split(s, suite, opts, rng);
				std::string what = "round " + std::to_string(round) + " " +
				                   (mode.empty() ? "" : mode[0]) +
				                   (with_base ? " baseline" : "") + " in " +
				                   std::to_string(reports.size()) +
				                   (by_shard ? " by --shard" : "");
				for (const char *f : FORMATS) {
					std::string fmt = std::string("--report=") + f;
					Ran one = run_in_process(
					    with(with({"--suite", fmt}, opts), suite));
					Ran merged =
					    run_in_process(with({"--merge", fmt}, reports));
					if (merged.out != one.out) {
						size_t d = 0;
						while (d < merged.out.size() &&
						       d < one.out.size() &&
						       merged.out[d] == one.out[d])
							d++;
						size_t from = d > 300 ? d - 300 : 0;
						ADD_FAILURE()
						    << what << " " << f << "\nMERGED:\n"
						    << merged.out.substr(from, 500) << "\nONE:\n"
						    << one.out.substr(from, 500);
					}
					EXPECT_EQ(merged.status, one.status)
					    << what << " " << f << merged.err;
				}
				// The lines have no label to show.
				Strings lines_opts;
				for (const std::string &o : opts)
					if (o.compare(0, 8, "--label=") != 0)
						lines_opts.push_back(o);
				Ran one =
				    run_in_process(with(with({"--suite"}, lines_opts), suite));
				Ran merged = run_in_process(with({"--merge"}, reports));
				EXPECT_EQ(merged.out, one.out) << what;
				EXPECT_EQ(merged.status, one.status) << what;
				Ran json_one = run_in_process(
				    with(with({"--suite", "--report=json"}, opts), logs));
				slower_seen |=
				    json_one.out.find("\"slower\": true") != std::string::npos;
			}
		}
	}
	EXPECT_TRUE(slower_seen); // some case grew slower, for --cpu-drift to say
}

// Shards of --shard under --strict and a policy: a rule that only another
// shard's logs use fails no shard, an empty one too, and the merge of them
// is the one call, which fails, naming it, for a rule that no log used.
TEST(Merge, ShardsOfOnePolicy)
{
	Scratch s;
	Strings logs;
	// Patterns of the names alone: a key has '/' where a path may have '\\'.
	std::string used, unused = "**/nothing.log:* eps=1e-3\n";
	for (int i = 0; i < 6; i++) {
		logs.push_back(in(s, "l" + std::to_string(i) + ".log"));
		write_file(logs.back(), log_of({{"c", "1", "1", "1e-5"}}));
		used += "**/l" + std::to_string(i) + ".log:c eps=1e-3\n";
	}
	const std::pair<std::string, int> policies[] = {{used, STATUS_PASS},
	                                                {used + unused, STATUS_FAIL}};
	for (const auto &[rules, status] : policies) {
		std::string tol = in(s, "p.tol");
		write_file(tol, rules);
		const Strings opts = {"--suite", "--strict", "--tolerances=" + tol};
		// Of seven shards of six logs, one at least is empty.
		for (int n : {2, 3, 7}) {
			Strings reports;
			for (int k = 1; k <= n; k++) {
				reports.push_back(in(s, "s" + std::to_string(k) + ".json"));
				std::string shard =
				    "--shard=" + std::to_string(k) + "/" + std::to_string(n);
				Ran r =
				    run_in_process(with(with(opts, {shard, "--report=json",
				                                    "--output=" + reports.back()}),
				                        logs));
				EXPECT_EQ(r.status, STATUS_PASS) << shard << ": " << r.err;
				EXPECT_EQ(r.err, "") << shard;
			}
			for (const char *f : {"json", "text"}) {
				std::string fmt = std::string("--report=") + f;
				Ran one = run_in_process(with(with(opts, {fmt}), logs));
				Ran merged = run_in_process(with({"--merge", fmt}, reports));
				EXPECT_EQ(one.status, status) << f << one.err;
				EXPECT_EQ(merged.status, status) << f;
				EXPECT_EQ(merged.out, one.out) << f;
				EXPECT_EQ(merged.err, one.err) << f;
			}
		}
	}
}

// A shard whose run could not read a list of its logs: the merge of it and
// another shard is the one call's report on the same list and logs, in
// every format, failing with the list's loss told, and exit 2 as that call.
TEST(Merge, ShardOfALostList)
{
	Scratch s;
	std::string a = in(s, "a.log"), b = in(s, "b.log"), lost = in(s, "no-such-list");
	write_file(a, log_of({{"a", "1", "1", "1e-5"}}));
	write_file(b, log_of({{"b", "1", "1", "1e-5"}}));
	std::string one_json = in(s, "a.json"), two_json = in(s, "b.json");
	run_in_process(
	    {"--suite", "--report=json", "--output=" + one_json, "--files-from=" + lost, a});
	run_in_process({"--suite", "--report=json", "--output=" + two_json, b});
	for (const char *f : FORMATS) {
		std::string fmt = std::string("--report=") + f;
		Ran one = run_in_process({"--suite", fmt, "--files-from=" + lost, a, b});
		Ran merged = run_in_process({"--merge", fmt, one_json, two_json});
		EXPECT_EQ(merged.out, one.out) << f;
		EXPECT_EQ(merged.status, STATUS_TROUBLE) << f;
		EXPECT_EQ(one.status, STATUS_TROUBLE) << f;
		EXPECT_EQ(merged.err,
		          "normcheck: " + one_json +
		              ": a list or folder of logs could not be read in its run\n")
		    << f;
	}
	Ran lines = run_in_process({"--merge", one_json, two_json});
	EXPECT_EQ(lines.out, "1 " + a + "\n1 " + b + "\n0\n");
	EXPECT_EQ(lines.status, STATUS_TROUBLE);
}

// Beyond the findings a report keeps, their count: "5 more", "10 more" and
// "100 more" read back as counts, so that the merge writes them as one call does.
TEST(Merge, FindingsBeyondThoseKept)
{
	Scratch s;
	for (int lines : {25, 30, 120}) {
		std::string log = in(s, "many.log"), shard = in(s, "shard.json");
		std::string text;
		for (int i = 0; i < lines; i++)
			text += "Check NRM= 1.0D0\n";
		write_file(log, text + "END TEST CASE NRM=1\n");
		run_in_process({"--suite", "--strict", "--report=json", "--output=" + shard, log});
		EXPECT_NE(read_file(shard).find("\"" + std::to_string(lines - 20) + " more\""),
		          std::string::npos);
		for (const char *f : FORMATS) {
			std::string fmt = std::string("--report=") + f;
			Ran one = run_in_process({"--suite", "--strict", fmt, log});
			Ran merged = run_in_process({"--merge", fmt, shard});
			EXPECT_EQ(merged.out, one.out) << f;
			EXPECT_EQ(merged.status, one.status) << f;
		}
	}
}

// What --merge refuses: no report, shards judged differently (the option
// named, as each shard has it), a report of one log, options of its own,
// a shard given twice (by name, spelling or link), shards that share a
// log; nothing is written. Its usage errors show its usage.
TEST(Merge, ShardsThatGoWrong)
{
	Scratch s;
	std::string log = in(s, "a.log"), other = in(s, "b.log"), a = in(s, "a.json"),
	            single = in(s, "single.json"), out = in(s, "out.txt");
	write_file(log, "Check NRM= 1\nEND TEST CASE NRM=1\n");
	write_file(other, "Check NRM= 1\nEND TEST CASE NRM=1\n");
	// Shards of the log judged with each option in turn, and of two logs.
	std::map<std::string, std::string> shard{{"{A}", a}};
	const std::pair<const char *, Strings> judged[] = {
	    {"{STRICT}", {"--strict"}},
	    {"{ALL}", {"--all"}},
	    {"{MARGIN}", {"--warn-margin=0.5"}},
	    {"{BASE}", {"--baseline=" + a}},
	    {"{DRIFT}", {"--baseline=" + a, "--drift=0.001"}},
	    {"{CPU}", {"--baseline=" + a, "--cpu-drift=0.5"}},
	    {"{LABEL1}", {"--label=r1"}},
	    {"{LABEL2}", {"--label=r2"}},
	};
	ASSERT_EQ(run_in_process({"--suite", "--report=json", "--output=" + a, log}).status,
	          STATUS_PASS);
	for (auto &[key, opts] : judged) {
		shard[key] = in(s, std::string(key + 1, std::strlen(key) - 2) + ".json");
		Strings args{"--suite", "--report=json", "--output=" + shard[key]};
		args.insert(args.end(), opts.begin(), opts.end());
		args.push_back(log);
		ASSERT_NE(run_in_process(args).status, STATUS_TROUBLE) << key;
	}
	shard["{TWO}"] = in(s, "two.json");
	run_in_process({"--suite", "--report=json", "--output=" + shard["{TWO}"], other, log});
	run_in_process({"--report=json", "--output=" + single, log});
	shard["{S}"] = single;
	shard["{LOG}"] = log;
	shard["{SPELT}"] = (s.dir / "." / "two.json").string();
	// Shards of --shard: of 3 of the two logs, of 4, and of 3 of three logs.
	std::string third = in(s, "c.log");
	write_file(third, "Check NRM= 1\nEND TEST CASE NRM=1\n");
	auto cut = [&](const std::string &key, const std::string &k, const Strings &logs) {
		shard[key] = in(s, std::string(key, 1, key.size() - 2) + ".json");
		run_in_process(with(
		    {"--suite", "--report=json", "--output=" + shard[key], "--shard=" + k}, logs));
	};
	for (const char *k : {"1", "2", "3"})
		cut(std::string("{S") + k + "}", std::string(k) + "/3", {log, other});
	cut("{Q2}", "2/4", {log, other});
	cut("{T3}", "3/3", {log, other, third});
	shard["{COPY}"] = in(s, "copy.json");
	write_file(shard["{COPY}"], read_file(shard["{S2}"]));
	// Forged: a shard beyond its count, a place beyond the suite.
	std::string full, beyond = read_file(shard["{S1}"]);
	Strings others{"--merge", "--report=text", "--output=" + out, "{PLACE}"};
	for (const char *k : {"{S1}", "{S2}", "{S3}"})
		if (read_file(shard[k]).find("\"places\": [1") != std::string::npos)
			full = shard[k];
		else
			others.push_back(k);
	ASSERT_FALSE(full.empty());
	std::string place = read_file(full);
	place.replace(place.find("\"places\": [1") + 11, 1, "7");
	shard["{PLACE}"] = in(s, "place.json");
	write_file(shard["{PLACE}"], place);
	beyond.replace(beyond.find("\"shard\": 1"), 10, "\"shard\": 4");
	shard["{BEYOND}"] = in(s, "beyond.json");
	write_file(shard["{BEYOND}"], beyond);
	const std::string usage =
	    "usage: normcheck --merge [--report=FORMAT [--output=FILE]] [--jobs=N] REPORT...\n";
	struct Row {
		Strings args;
		std::string err;
	};
	std::vector<Row> table = {
	    {{"--merge"}, "normcheck: --merge needs the JSON reports of the shards\n" + usage},
	    {{"--merge", "--strict", "{A}"},
	     "normcheck: --merge takes the options of its reports, not --strict\n" + usage},
	    {{"--merge", "--report=text", "--output=" + out, "{A}", "{STRICT}"},
	     "normcheck: {STRICT}: judged with --strict, {A} without --strict\n"},
	    {{"--merge", "{STRICT}", "{A}"},
	     "normcheck: {A}: judged without --strict, {STRICT} with --strict\n"},
	    {{"--merge", "{A}", "{ALL}"},
	     "normcheck: {ALL}: judged with --all, {A} without --all\n"},
	    {{"--merge", "{A}", "{MARGIN}"},
	     "normcheck: {MARGIN}: judged with --warn-margin=0.5, {A} with --warn-margin=0.9\n"},
	    {{"--merge", "{A}", "{BASE}"},
	     "normcheck: {BASE}: judged with --baseline={A}, {A} without --baseline\n"},
	    {{"--merge", "{BASE}", "{DRIFT}"},
	     "normcheck: {DRIFT}: judged with --drift=0.001, {BASE} with --drift=1e-06\n"},
	    {{"--merge", "{BASE}", "{CPU}"},
	     "normcheck: {CPU}: judged with --cpu-drift=0.5, {BASE} without --cpu-drift\n"},
	    {{"--merge", "--cpu-drift=0.5", "{CPU}"},
	     "normcheck: --merge takes the options of its reports, not --cpu-drift\n" + usage},
	    {{"--merge", "{LABEL1}", "{LABEL2}"},
	     "normcheck: {LABEL2}: judged with --label=r2, {LABEL1} with --label=r1\n"},
	    {{"--merge", "{LABEL1}", "{A}"},
	     "normcheck: {A}: judged without --label, {LABEL1} with --label=r1\n"},
	    {{"--merge", "--label=r1", "{LABEL1}"},
	     "normcheck: --merge takes the options of its reports, not --label\n" + usage},
	    {{"--merge", "--report=text", "--output=" + out, "{S}"},
	     "normcheck: {S}: not a suite's report: no suite summary\n"},
	    {{"--merge", "--report=json", "--output=" + out, "{TWO}", "{A}"},
	     "normcheck: {A}: holds the log {LOG}, as {TWO} does\n"},
	    {{"--merge", "-j", "2", "{A}", "{A}"},
	     "normcheck: {A}: the same shard as {A}, given twice\n"},
	};
	table.push_back({{"--merge", "{TWO}", "{SPELT}"},
	                 "normcheck: {SPELT}: the same shard as {TWO}, given twice\n"});
	const Row shards_of_shard[] = {
	    {{"--merge", "{S1}", "{S3}"}, "normcheck: shard 2/3 is missing\n"},
	    {{"--merge", "{S3}", "{S1}", "{S2}", "{COPY}"},
	     "normcheck: {COPY}: shard 2/3 is also {S2}\n"},
	    {{"--merge", "--report=json", "--output=" + out, "{S1}", "{S2}", "{Q2}", "{S3}"},
	     "normcheck: {Q2}: judged with --shard=2/4, {S1} with --shard=1/3\n"},
	    {{"--merge", "{A}", "{S1}"},
	     "normcheck: {S1}: judged with --shard=1/3, {A} without --shard\n"},
	    {{"--merge", "{S1}", "{A}"},
	     "normcheck: {A}: judged without --shard, {S1} with --shard=1/3\n"},
	    {{"--merge", "{S1}", "{S2}", "{T3}"},
	     "normcheck: {T3}: shard 3/3 of a suite of 3 logs, {S1} of 2\n"},
	    {{"--merge", "{BEYOND}"},
	     "normcheck: {BEYOND}: not a report of normcheck's: shard 4/3\n"},
	    {others,
	     "normcheck: {PLACE}: not a report of normcheck's: its places are not its logs'\n"},
	};
	table.insert(table.end(), std::begin(shards_of_shard), std::end(shards_of_shard));
	// A fault in the suite's summary, read from the end, is named at its
	// offset in the file.
	std::string range = read_file(a);
	size_t at = range.rfind("\"verdict\": 1, \"options\"") + std::strlen("\"verdict\": ");
	range.replace(at, 1, "1e400");
	shard["{RANGE}"] = in(s, "range.json");
	write_file(shard["{RANGE}"], range);
	table.push_back(
	    {{"--merge", "{RANGE}"},
	     "normcheck: {RANGE}: a number out of range at byte " + std::to_string(at) + "\n"});
	shard["{LINK}"] = in(s, "link.json");
	std::error_code ec;
	fs::create_hard_link(shard["{TWO}"], shard["{LINK}"], ec);
	if (!ec)
		table.push_back(
		    {{"--merge", "--report=html", "--output=" + out, "{LINK}", "{A}", "{TWO}"},
		     "normcheck: {TWO}: the same shard as {LINK}, given twice\n"});
	else
		ADD_FAILURE() << "no link can be made here: " << ec.message();
#ifndef _WIN32
	shard["{SYMLINK}"] = in(s, "symlink.json");
	fs::create_symlink(shard["{A}"], shard["{SYMLINK}"], ec);
	ASSERT_FALSE(ec) << ec.message();
	table.push_back({{"--merge", "{A}", "{TWO}", "{SYMLINK}"},
	                 "normcheck: {SYMLINK}: the same shard as {A}, given twice\n"});
#endif
	auto fill = [&](std::string t) {
		for (auto &[k, v] : shard)
			for (size_t at; (at = t.find(k)) != std::string::npos;)
				t.replace(at, k.size(), v);
		return t;
	};
	for (Row &c : table) {
		Strings args;
		for (const std::string &x : c.args)
			args.push_back(fill(x));
		Ran r = run_in_process(args);
		EXPECT_EQ(r.err, fill(c.err)) << c.err;
		EXPECT_EQ(r.status, STATUS_TROUBLE) << c.err;
		EXPECT_EQ(r.out, "") << c.err;
		EXPECT_FALSE(fs::exists(out)) << c.err;
	}
}

} // namespace
