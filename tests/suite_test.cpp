// --suite in-process: every log of a suite held to its own call, the same
// output for every count of threads, and a table of suites that go wrong.

#include "number_text.h"
#include "random_logs.h"
#include "run.h"
#include "run_in_process.h"
#include "scratch.h"
#include "sink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace
{

void write_file(const fs::path &p, const std::string &bytes)
{
	std::ofstream f(p, std::ios::binary);
	f << bytes;
	ASSERT_TRUE(f.good()) << p;
}

std::string read_file(const std::string &p)
{
	std::ifstream f(p, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Strings with(Strings a, const Strings &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// A log's standard error as a suite writes it: each failure message with
// the path before it, each message ended with a line end.
std::string as_in_suite(const std::string &path, const std::string &err)
{
	std::string b;
	for (size_t at = 0; at < err.size();) {
		size_t end = err.find('\n', at);
		end = end == std::string::npos ? err.size() : end + 1;
		std::string line = err.substr(at, end - at);
		if (line.rfind(FAILED_TAG, 0) == 0)
			b += path + ": ";
		b += line;
		if (line.back() != '\n')
			b += '\n';
		at = end;
	}
	return b;
}

// The suite's report with its summary cut off: the logs' documents.
std::string logs_part(const std::string &doc)
{
	size_t end = doc.rfind("\n ],\n \"summary\": ");
	return end == std::string::npos ? "(no summary)" : doc.substr(0, end);
}

// Random logs in a folder: some pass, most fail, some in a subfolder.
Strings random_suite(const fs::path &dir, std::mt19937_64 &rng, int n)
{
	fs::create_directories(dir / "sub");
	Strings logs;
	for (int i = 0; i < n; i++) {
		fs::path p = dir / (i % 3 ? "" : "sub") / ("log" + std::to_string(i) + ".log");
		std::string log = random_log(rng);
		if (i % 4 == 0)
			log = "(CPU,REAL): 1.5 2\nCheck NRM= 2\nEND TEST CASE NRM=2\n";
		write_file(p, log);
		logs.push_back(p.string());
	}
	return logs;
}

// Every log of random suites is judged as its own call judges it: its
// verdict, its messages, its CPU time and its report, and the suite's
// verdict follows from theirs; the output is the same on 1, 2 and 7
// threads and on as many as there are CPUs.
TEST(Suite, EachLogAsItsOwnCall)
{
	std::mt19937_64 rng(1717);
	const Strings modes[] = {{}, {"--all"}, {"--strict"}, {"--all", "--strict"}};
	for (int round = 0; round < 3; round++) {
		Scratch s;
		Strings logs = random_suite(s.dir, rng, 12 + round * 5);
		for (const Strings &mode : modes) {
			std::string out, err, seconds_out, report;
			double cpu = 0;
			bool all_passed = true;
			for (const std::string &log : logs) {
				Ran one = run_in_process(with(mode, {log}));
				Ran timed = run_in_process(with(mode, {log, "0"}));
				out += one.out.substr(0, 1) + " " + log + "\n";
				seconds_out += one.out.substr(0, 1) + " " +
				               timed.out.substr(0, timed.out.size() - 1) + " " +
				               log + "\n";
				err += as_in_suite(log, one.err);
				all_passed = all_passed && one.status == STATUS_PASS;
				Ran rep = run_in_process(with(mode, {"--report=json", log}));
				nlohmann::json sum = nlohmann::json::parse(rep.out, nullptr,
				                                           false)["summary"]["cpu"];
				if (sum.is_number())
					cpu += sum.get<double>();
				else if (sum.is_string())
					cpu += std::stod(sum.get<std::string>());
				report += (report.empty() ? "{\"logs\": [\n" : ",\n") +
				          rep.out.substr(0, rep.out.size() - 1);
			}
			out += all_passed ? "1\n" : "0\n";
			std::string what = "round " + std::to_string(round) + " " +
			                   (mode.empty() ? "" : mode[0]) +
			                   (mode.size() > 1 ? mode[1] : "");

			// Operand order: the folder's logs in byte order of their paths.
			Strings sorted = logs;
			std::sort(sorted.begin(), sorted.end());
			Strings in_order = with(with(mode, {"--suite"}), logs);
			Ran dir = run_in_process(with(with(mode, {"--suite"}), {s.dir.string()}));
			Ran sorted_run =
			    run_in_process(with(with(mode, {"--suite", "-j3"}), sorted));
			EXPECT_EQ(dir.out, sorted_run.out) << what;
			EXPECT_EQ(dir.err, sorted_run.err) << what;

			for (const char *jobs : {"--jobs=1", "--jobs=2", "--jobs=7", "--suite"}) {
				Strings args = with(with(mode, {"--suite", jobs}), logs);
				Ran r = run_in_process(args);
				EXPECT_EQ(r.out, out) << what << " " << jobs;
				EXPECT_EQ(r.err, err) << what << " " << jobs;
				EXPECT_EQ(r.status, all_passed ? STATUS_PASS : STATUS_FAIL) << what;

				Ran t = run_in_process(
				    with(with(mode, {"--suite", jobs, "--seconds=1"}), logs));
				EXPECT_EQ(t.out.substr(0, t.out.rfind('\n', t.out.size() - 2) + 1),
				          seconds_out)
				    << what << " " << jobs;
				// The report writes a NaN without its sign.
				std::string last =
				    t.out.substr(t.out.rfind('\n', t.out.size() - 2) + 1);
				if (std::isnan(cpu))
					EXPECT_NE(last.find("nan\n"), std::string::npos) << what;
				else
					EXPECT_EQ(last, format_g(1 + cpu) + "\n") << what;

				Ran j = run_in_process(
				    with(with(mode, {"--suite", jobs, "--report=json"}), logs));
				EXPECT_EQ(logs_part(j.out), report) << what << " " << jobs;
				EXPECT_EQ(j.err, err) << what << " " << jobs;
			}
		}
	}
}

struct GoneWrong {
	const char *name;
	// Makes the suite's files in dir, and gives the arguments after --suite.
	Strings (*make)(const fs::path &dir);
	const char *out; // with DIR for the folder
	const char *err;
	int status;
};

const char PASS_LOG[] = "Check NRM= 1\nEND TEST CASE NRM=1\n";
const char FAIL_LOG[] = "Check NRM= 2\nEND TEST CASE NRM=1\n";

std::string replace_dir(std::string s, const fs::path &dir)
{
	for (size_t at; (at = s.find("DIR")) != std::string::npos;)
		s.replace(at, 3, dir.string());
	return s;
}

const GoneWrong GONE_WRONG[] = {
    {"unreadable among good",
     [](const fs::path &d) {
	     write_file(d / "a.log", PASS_LOG);
	     write_file(d / "c.log", FAIL_LOG);
	     return Strings{(d / "a.log").string(), (d / "b.log").string(), (d / "c.log").string()};
     },
     "1 DIR/a.log\n0 DIR/b.log\n0 DIR/c.log\n0\n",
     "normcheck: DIR/b.log: No such file or directory\n"
     "DIR/c.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n",
     STATUS_TROUBLE},
    {"empty list",
     [](const fs::path &d) {
	     write_file(d / "list", "");
	     return Strings{"--files-from=" + (d / "list").string()};
     },
     "0\n", "normcheck: no log in the suite\n", STATUS_FAIL},
    {"folder without logs",
     [](const fs::path &d) {
	     write_file(d / "a.txt", PASS_LOG);
	     return Strings{d.string()};
     },
     "0\n", "normcheck: no log in the suite\n", STATUS_FAIL},
    {"list with empty lines and CR LF",
     [](const fs::path &d) {
	     write_file(d / "a.log", PASS_LOG);
	     write_file(d / "b.log", PASS_LOG);
	     std::string a = (d / "a.log").string(), b = (d / "b.log").string();
	     write_file(d / "list", "\n" + a + "\r\n\r\n\n" + b);
	     return Strings{"--files-from=" + (d / "list").string()};
     },
     "1 DIR/a.log\n1 DIR/b.log\n1\n", "", STATUS_PASS},
    {"NUL-separated list",
     [](const fs::path &d) {
	     write_file(d / "a\nb.log", PASS_LOG);
	     write_file(d / "c.log", FAIL_LOG);
	     std::string a = (d / "a\nb.log").string(), c = (d / "c.log").string();
	     write_file(d / "list", std::string("\0", 1) + a + std::string("\0\0", 2) + c);
	     return Strings{"--files0-from=" + (d / "list").string()};
     },
     "1 DIR/a\nb.log\n0 DIR/c.log\n0\n",
     "DIR/c.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n", STATUS_FAIL},
    {"NUL in a line list",
     [](const fs::path &d) {
	     write_file(d / "a.log", PASS_LOG);
	     write_file(d / "list", std::string("x\0y\n", 4) + (d / "a.log").string() + "\n");
	     return Strings{"--files-from=" + (d / "list").string()};
     },
     "1 DIR/a.log\n1\n", "normcheck: DIR/list:1: a path with a NUL byte: not judged\n",
     STATUS_TROUBLE},
    {"missing list",
     [](const fs::path &d) {
	     write_file(d / "a.log", PASS_LOG);
	     return Strings{"--files-from=" + (d / "nothing").string(), (d / "a.log").string()};
     },
     "1 DIR/a.log\n1\n", "normcheck: DIR/nothing: No such file or directory\n", STATUS_TROUBLE},
    {"spaces and bytes that are not UTF-8",
     [](const fs::path &d) {
	     write_file(d / "a b\xff\xfe.log", FAIL_LOG);
	     return Strings{d.string()};
     },
     "0 DIR/a b\xff\xfe.log\n0\n",
     "DIR/a b\xff\xfe.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n", STATUS_FAIL},
#ifndef _WIN32
    {"folder loop made by a symlink",
     [](const fs::path &d) {
	     fs::create_directories(d / "x" / "y");
	     write_file(d / "x" / "y" / "a.log", PASS_LOG);
	     write_file(d / "x" / "b.log", PASS_LOG);
	     fs::create_directory_symlink("../..", d / "x" / "y" / "loop");
	     fs::create_symlink("b.log", d / "x" / "c.log");
	     return Strings{d.string()};
     },
     "1 DIR/x/b.log\n1 DIR/x/c.log\n1 DIR/x/y/a.log\n1\n", "", STATUS_PASS},
#endif
};

TEST(Suite, SuitesThatGoWrong)
{
	for (const GoneWrong &c : GONE_WRONG) {
		Scratch s;
		Strings args = c.make(s.dir);
		for (const char *jobs : {"-j1", "-j4"}) {
			Ran r = run_in_process(with({"--suite", jobs}, args));
			EXPECT_EQ(r.out, replace_dir(c.out, s.dir)) << c.name << " " << jobs;
			EXPECT_EQ(r.err, replace_dir(c.err, s.dir)) << c.name << " " << jobs;
			EXPECT_EQ(r.status, c.status) << c.name << " " << jobs;
		}
	}
}

// The bytes of any path stay valid in every report, the path verbatim on
// standard output.
TEST(Suite, HostileNamesInReports)
{
	Scratch s;
	const std::string names[] = {"a \"b\" <c>&.log", "\x01\x1b[31m\t.log",
	                             "\xc3\x28 \xed\xa0\x80.log",
#ifndef _WIN32
	                             "new\nline.log"
#endif
	};
	Strings logs;
	for (const std::string &n : names) {
		write_file(s.dir / n, FAIL_LOG);
		logs.push_back((s.dir / n).string());
	}
	Ran j = run_in_process(with({"--suite", "--report=json"}, logs));
	nlohmann::json doc = nlohmann::json::parse(j.out, nullptr, false);
	ASSERT_FALSE(doc.is_discarded()) << j.out;
	ASSERT_EQ(doc["logs"].size(), logs.size());
	EXPECT_EQ(doc["summary"]["logs"], logs.size());
	EXPECT_EQ(doc["summary"]["failed"], logs.size());
	EXPECT_EQ(doc["summary"]["verdict"], 0);
	for (const char *f : {"text", "tap"}) {
		Ran r = run_in_process(with({"--suite", std::string("--report=") + f}, logs));
		for (char ch : r.out)
			EXPECT_TRUE(ch == '\n' || (unsigned char)ch >= 0x20) << f << ": " << r.out;
	}
	Ran plain = run_in_process(with({"--suite"}, logs));
	for (const std::string &l : logs)
		EXPECT_NE(plain.out.find("0 " + l + "\n"), std::string::npos) << l;
}

// Ten thousand logs: each judged once, in byte order, on any thread count.
TEST(Suite, TenThousandLogs)
{
	Scratch s;
	for (int i = 0; i < 10000; i++)
		write_file(s.dir / ("l" + std::to_string(i) + ".log"),
		           i == 4321 ? FAIL_LOG : PASS_LOG);
	Strings names;
	for (int i = 0; i < 10000; i++)
		names.push_back((s.dir / ("l" + std::to_string(i) + ".log")).string());
	std::sort(names.begin(), names.end());
	std::string want;
	for (const std::string &n : names)
		want += (n.find("l4321.log") != std::string::npos ? "0 " : "1 ") + n + "\n";
	want += "0\n";
	Ran r = run_in_process({"--suite", s.dir.string()});
	EXPECT_EQ(r.out, want);
	EXPECT_EQ(r.err, (s.dir / "l4321.log").string() +
	                     ": [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n");
	EXPECT_EQ(r.status, STATUS_FAIL);
	Ran j = run_in_process({"--suite", "-j", "3", "--report=json", s.dir.string()});
	nlohmann::json doc = nlohmann::json::parse(j.out, nullptr, false);
	ASSERT_FALSE(doc.is_discarded());
	EXPECT_EQ(doc["summary"]["logs"], 10000);
	EXPECT_EQ(doc["summary"]["logs_passed"], 9999);
	EXPECT_EQ(doc["summary"]["cases"], 10000);
	size_t failing =
	    size_t(std::find_if(names.begin(), names.end(),
	                        [](const std::string &n) {
		                        return n.find("l4321.log") != std::string::npos;
	                        }) -
	           names.begin());
	EXPECT_EQ(doc["logs"][failing]["log"], names[failing]);
	EXPECT_EQ(doc["logs"][failing]["summary"]["verdict"], 0);
}

// The suite's report goes where --output says, the lines stay; the report
// file that is one of the logs is refused before any is read.
TEST(Suite, ReportFile)
{
	Scratch s;
	write_file(s.dir / "a.log", PASS_LOG);
	std::string a = (s.dir / "a.log").string(), file = (s.dir / "r.json").string();
	Ran r = run_in_process({"--suite", "--report=json", "--output=" + file, a});
	EXPECT_EQ(r.out, "1 " + a + "\n1\n");
	EXPECT_EQ(r.status, STATUS_PASS);
	nlohmann::json doc = nlohmann::json::parse(read_file(file), nullptr, false);
	ASSERT_FALSE(doc.is_discarded());
	EXPECT_EQ(doc["summary"]["verdict"], 1);
	r = run_in_process({"--suite", "--report=json", "--output=" + a, s.dir.string()});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "normcheck: " + a + ": the report would overwrite the log\n");
	EXPECT_EQ(r.status, STATUS_TROUBLE);
	EXPECT_EQ(read_file(a), PASS_LOG);
}

} // namespace
