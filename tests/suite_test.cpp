// --suite in-process: every log of a suite held to its own call, the same
// output for every count of threads, and a table of suites that go wrong.

#include "file_bytes.h"
#include "log_key.h"
#include "number_text.h"
#include "random_logs.h"
#include "run.h"
#include "run_in_process.h"
#include "scratch.h"
#include "sink.h"
#include "suite_part.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace
{

// The path of a file in dir as the program prints it: dir, the system's
// separator, and name, each '/' in it the separator too, its bytes as they
// are (on Windows, in the code page of the arguments).
std::string path_in(const fs::path &dir, std::string name)
{
	std::replace(name.begin(), name.end(), '/', char(fs::path::preferred_separator));
	return dir.string() + char(fs::path::preferred_separator) + name;
}

// Whether the system lets a file have the name: Windows keeps the bytes
// below 0x20 and <>:"|?* out of names.
bool may_name_a_file(const std::string &name)
{
#ifdef _WIN32
	for (char ch : name)
		if ((unsigned char)ch < 0x20 || std::strchr("<>:\"|?*", ch))
			return false;
#else
	(void)name;
#endif
	return true;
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
		std::string p =
		    path_in(dir, (i % 3 ? "" : "sub/") + ("log" + std::to_string(i) + ".log"));
		std::string log = random_log(rng);
		if (i % 4 == 0)
			log = "(CPU,REAL): 1.5 2\nCheck NRM= 2\nEND TEST CASE NRM=2\n";
		write_file(p, log);
		logs.push_back(p);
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
			std::string out, err, seconds_out, report, github;
			double cpu = 0;
			bool all_passed = true;
			size_t passed = 0;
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
				// GitHub's commands of the log, without its notice.
				Ran gh = run_in_process(with(mode, {"--report=github", log}));
				github += gh.out.substr(0, gh.out.rfind("::notice "));
				passed += one.status == STATUS_PASS;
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

				// Each log's commands, then the suite's one notice.
				Ran g = run_in_process(
				    with(with(mode, {"--suite", jobs, "--report=github"}), logs));
				size_t notice = g.out.rfind("::notice ");
				EXPECT_EQ(g.out.substr(0, notice), github) << what << " " << jobs;
				std::string head =
				    "::notice title=normcheck suite " +
				    std::string(all_passed ? "passed" : "failed") + "::logs " +
				    std::to_string(logs.size()) + ", passed " +
				    std::to_string(passed) + ", failed " +
				    std::to_string(logs.size() - passed) + ", unreadable 0%0A";
				EXPECT_EQ(g.out.compare(notice, head.size(), head), 0)
				    << what << " " << g.out.substr(notice);
			}
		}
	}
}

struct GoneWrong {
	const char *name;
	// Makes the suite's files in dir, and gives the arguments after --suite.
	Strings (*make)(const fs::path &dir);
	const char *out; // with DIR for the folder, '/' for the separator
	const char *err;
	int status;
};

const char PASS_LOG[] = "Check NRM= 1\nEND TEST CASE NRM=1\n";
const char FAIL_LOG[] = "Check NRM= 2\nEND TEST CASE NRM=1\n";

// A line end in a path, where a file's name may hold one.
#ifdef _WIN32
#define LINE_END_NAME "a b.log"
#else
#define LINE_END_NAME "a\nb.log"
#endif

// The text as the program writes it for the folder dir: DIR is dir, each
// '/' the system's separator.
std::string replace_dir(std::string s, const fs::path &dir)
{
	std::replace(s.begin(), s.end(), '/', char(fs::path::preferred_separator));
	for (size_t at; (at = s.find("DIR")) != std::string::npos;)
		s.replace(at, 3, dir.string());
	return s;
}

const GoneWrong GONE_WRONG[] = {
    {"unreadable among good",
     [](const fs::path &d) {
	     write_file(path_in(d, "a.log"), PASS_LOG);
	     write_file(path_in(d, "c.log"), FAIL_LOG);
	     return Strings{path_in(d, "a.log"), path_in(d, "b.log"), path_in(d, "c.log")};
     },
     "1 DIR/a.log\n0 DIR/b.log\n0 DIR/c.log\n0\n",
     "normcheck: DIR/b.log: No such file or directory\n"
     "DIR/c.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n",
     STATUS_TROUBLE},
    {"empty list",
     [](const fs::path &d) {
	     write_file(path_in(d, "list"), "");
	     return Strings{"--files-from=" + path_in(d, "list")};
     },
     "0\n", "normcheck: no log in the suite\n", STATUS_FAIL},
    {"folder without logs",
     [](const fs::path &d) {
	     write_file(path_in(d, "a.txt"), PASS_LOG);
	     return Strings{d.string()};
     },
     "0\n", "normcheck: no log in the suite\n", STATUS_FAIL},
    {"list with empty lines and CR LF",
     [](const fs::path &d) {
	     std::string a = path_in(d, "a.log"), b = path_in(d, "b.log");
	     write_file(a, PASS_LOG);
	     write_file(b, PASS_LOG);
	     write_file(path_in(d, "list"), "\n" + a + "\r\n\r\n\n" + b);
	     return Strings{"--files-from=" + path_in(d, "list")};
     },
     "1 DIR/a.log\n1 DIR/b.log\n1\n", "", STATUS_PASS},
    {"NUL-separated list",
     [](const fs::path &d) {
	     std::string a = path_in(d, LINE_END_NAME), c = path_in(d, "c.log");
	     write_file(a, PASS_LOG);
	     write_file(c, FAIL_LOG);
	     write_file(path_in(d, "list"), a + std::string("\0", 1) + c);
	     return Strings{"--files0-from=" + path_in(d, "list")};
     },
     "1 DIR/" LINE_END_NAME "\n0 DIR/c.log\n0\n",
     "DIR/c.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n", STATUS_FAIL},
    // The logs before a name that cannot be one are judged; the list is
    // read no further.
    {"empty name in a NUL-separated list",
     [](const fs::path &d) {
	     std::string a = path_in(d, "a.log"), c = path_in(d, "c.log");
	     write_file(a, PASS_LOG);
	     write_file(c, FAIL_LOG);
	     write_file(path_in(d, "list"), a + std::string("\0\0", 2) + c + std::string("\0", 1));
	     return Strings{"--files0-from=" + path_in(d, "list")};
     },
     "1 DIR/a.log\n0\n",
     "normcheck: DIR/list:2: invalid zero-length file name (the rest of the list is not read)\n",
     STATUS_TROUBLE},
    {"NUL in a line list",
     [](const fs::path &d) {
	     write_file(path_in(d, "a.log"), PASS_LOG);
	     write_file(path_in(d, "c.log"), FAIL_LOG);
	     write_file(path_in(d, "list"), path_in(d, "a.log") + "\n\n" +
	                                        std::string("x\0y\n", 4) + path_in(d, "c.log") +
	                                        "\n");
	     return Strings{"--files-from=" + path_in(d, "list")};
     },
     "1 DIR/a.log\n0\n",
     "normcheck: DIR/list:3: a path with a NUL byte (the rest of the list is not read)\n",
     STATUS_TROUBLE},
    // Compared as bytes once the folders stand for their logs; the lists
    // come first.
    {"a log named twice",
     [](const fs::path &d) {
	     write_file(path_in(d, "a.log"), PASS_LOG);
	     write_file(path_in(d, "c.log"), FAIL_LOG);
	     write_file(path_in(d, "list"), path_in(d, "c.log") + "\n" + path_in(d, "a.log") +
	                                        "\n" + path_in(d, "c.log") + "\n");
	     return Strings{"--files-from=" + path_in(d, "list"), d.string(), path_in(d, "a.log")};
     },
     "0 DIR/c.log\n1 DIR/a.log\n0\n",
     "normcheck: DIR/c.log: named twice; judged once, at its first place\n"
     "normcheck: DIR/a.log: named twice; judged once, at its first place\n"
     "normcheck: DIR/c.log: named twice; judged once, at its first place\n"
     "normcheck: DIR/a.log: named twice; judged once, at its first place\n"
     "DIR/c.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n",
     STATUS_FAIL},
    {"missing list",
     [](const fs::path &d) {
	     write_file(path_in(d, "a.log"), PASS_LOG);
	     return Strings{"--files-from=" + path_in(d, "nothing"), path_in(d, "a.log")};
     },
     "1 DIR/a.log\n0\n", "normcheck: DIR/nothing: No such file or directory\n", STATUS_TROUBLE},
    {"spaces and bytes that are not UTF-8",
     [](const fs::path &d) {
	     write_file(path_in(d, "a b\xff\xfe.log"), FAIL_LOG);
	     return Strings{d.string()};
     },
     "0 DIR/a b\xff\xfe.log\n0\n",
     "DIR/a b\xff\xfe.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n", STATUS_FAIL},
    {"logs in subfolders, in byte order of their paths",
     [](const fs::path &d) {
	     fs::create_directories(d / "x" / "y");
	     write_file(path_in(d, "x/y/a.log"), PASS_LOG);
	     write_file(path_in(d, "x/b.log"), FAIL_LOG);
	     write_file(path_in(d, "x/y.txt"), FAIL_LOG);
	     return Strings{d.string()};
     },
     "0 DIR/x/b.log\n1 DIR/x/y/a.log\n0\n",
     "DIR/x/b.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n", STATUS_FAIL},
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

// The suite's counts of logs: passed, failed and unreadable apart.
TEST(Suite, CountsOfLogsInTheJsonReport)
{
	Scratch s;
	write_file(path_in(s.dir, "a.log"), PASS_LOG);
	write_file(path_in(s.dir, "c.log"), FAIL_LOG);
	write_file(path_in(s.dir, "d.log"), FAIL_LOG);
	Ran r = run_in_process({"--suite", "--report=json", path_in(s.dir, "a.log"),
	                        path_in(s.dir, "b.log"), path_in(s.dir, "c.log"),
	                        path_in(s.dir, "d.log")});
	nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
	ASSERT_FALSE(doc.is_discarded()) << r.out;
	const nlohmann::json &sum = doc["summary"];
	EXPECT_EQ(sum["logs"], 4);
	EXPECT_EQ(sum["logs_passed"], 1);
	EXPECT_EQ(sum["logs_failed"], 2);
	EXPECT_EQ(sum["logs_unreadable"], 1);
	EXPECT_EQ(r.status, STATUS_TROUBLE);
}

// A suite of no log fails in every report, as it does without one.
TEST(Suite, NoLogFailsInEveryReport)
{
	const struct {
		const char *format, *verdict;
	} table[] = {
	    {"json", "\"verdict\": 0, "},
	    {"text", "\nverdict 0\n"},
	    {"tap", "# bytes 0, verdict 0\n"},
	    {"junit", "tests=\"1\" failures=\"1\""},
	    {"html", "Verdict 0: no log in the suite"},
	    {"github", "::error title=normcheck suite::no log in the suite\n"},
	};
	Scratch s;
	write_file(path_in(s.dir, "a.txt"), PASS_LOG);
	for (const auto &c : table) {
		Ran r = run_in_process(
		    {"--suite", std::string("--report=") + c.format, s.dir.string()});
		EXPECT_NE(r.out.find(c.verdict), std::string::npos) << c.format << ":\n" << r.out;
		EXPECT_EQ(r.status, STATUS_FAIL) << c.format;
	}
}

// A shard that none of the suite's logs falls in passes in every report,
// which does not say that the suite has no log: its part is none.
TEST(Suite, EmptyShardPassesInEveryReport)
{
	const struct {
		const char *format, *verdict;
	} table[] = {
	    {"json", "\"logs\": 0, \"logs_passed\": 0, "},
	    {"text", "\nverdict 1\n"},
	    {"tap", "# bytes 0, verdict 1\n"},
	    {"junit", "tests=\"0\" failures=\"0\""},
	    {"html", "Verdict 1"},
	    {"github", "::notice title=normcheck suite passed::logs 0,"},
	};
	Scratch s;
	std::string log = path_in(s.dir, "a.log");
	write_file(log, PASS_LOG);
	// The shard that the log is not in, as the lines tell.
	bool in_second = run_in_process({"--suite", "--shard=1/2", log}).out == "1\n";
	const char *none = in_second ? "--shard=1/2" : "--shard=2/2";
	EXPECT_EQ(run_in_process({"--suite", in_second ? "--shard=2/2" : "--shard=1/2", log}).out,
	          "1 " + log + "\n1\n");
	for (const auto &c : table) {
		Ran empty =
		    run_in_process({"--suite", none, std::string("--report=") + c.format, log});
		EXPECT_NE(empty.out.find(c.verdict), std::string::npos) << c.format << ":\n"
		                                                        << empty.out;
		EXPECT_EQ(empty.out.find(SUITE_NO_LOG), std::string::npos) << c.format;
		EXPECT_EQ(empty.status, STATUS_PASS) << c.format;
		EXPECT_EQ(empty.err, "") << c.format;
	}
}

// FNV-1a 64 as its authors define it: the offset basis, then each byte
// xor'ed in and multiplied by the prime.
unsigned long long fnv1a_64(const std::string &bytes)
{
	unsigned long long h = 0xcbf29ce484222325ull;
	for (unsigned char c : bytes)
		h = (h ^ c) * 0x100000001b3ull;
	return h;
}

Strings lines_of(const std::string &out)
{
	Strings lines;
	std::istringstream in(out);
	for (std::string l; std::getline(in, l);)
		lines.push_back(l);
	return lines;
}

// --shard=K/N on a suite: for every N, each K holds the one call's lines of
// the logs whose key's FNV-1a 64, modulo N, is K - 1, in the one call's
// order, and the verdict of them: every log in one shard. Logs added
// between runs, anywhere in the list, move no log of before to another.
TEST(Suite, ShardsOfOneCall)
{
	std::mt19937_64 rng(26);
	Scratch s;
	KeyFolders folders = key_folders(current_folder(), nullptr);
	Strings logs;
	auto add_log = [&](size_t at) {
		std::string name = path_in(s.dir, "l" + std::to_string(rng() % 100000) + ".log");
		write_file(name, rng() % 3 ? PASS_LOG : FAIL_LOG);
		logs.insert(logs.begin() + long(at), name);
	};
	for (int i = 0; i < 14; i++)
		add_log(logs.size());
	const unsigned counts[] = {1, 2, 3, 5, 8, 31};
	std::map<std::pair<unsigned, std::string>, unsigned> before;
	for (int round = 0; round < 2; round++) {
		if (round == 1)
			for (int i = 0; i < 9; i++)
				add_log(rng() % (logs.size() + 1));
		Strings one = lines_of(run_in_process(with({"--suite", "-j3"}, logs)).out);
		ASSERT_EQ(one.size(), logs.size() + 1);
		for (unsigned n : counts) {
			for (unsigned k = 1; k <= n; k++) {
				std::string want;
				bool passed = true;
				for (size_t i = 0; i < logs.size(); i++) {
					std::string key = log_key(logs[i], folders);
					if (fnv1a_64(key) % n + 1 != k)
						continue;
					want += one[i] + "\n";
					passed = passed && one[i][0] == '1';
					auto was = before.emplace(std::make_pair(n, logs[i]), k);
					EXPECT_EQ(was.first->second, k)
					    << logs[i] << " moved in " << n;
				}
				want += passed ? "1\n" : "0\n";
				std::string shard =
				    "--shard=" + std::to_string(k) + "/" + std::to_string(n);
				Ran r = run_in_process(with({"--suite", "-j2", shard}, logs));
				EXPECT_EQ(r.out, want) << shard << " round " << round;
				EXPECT_EQ(r.status, passed ? STATUS_PASS : STATUS_FAIL) << shard;
			}
		}
	}
}

// Whether a line of out holds before and then, on the same line, why.
bool says_why(const std::string &out, const std::string &before, const std::string &why)
{
	for (size_t at = 0; (at = out.find(before, at)) != std::string::npos; at++) {
		size_t end = out.find('\n', at + before.size());
		size_t found = out.find(why, at + before.size());
		if (found != std::string::npos && found < end)
			return true;
	}
	return false;
}

// A log that fails as a whole says why in every report of a suite, and a
// suite of that one log is a suite of one log.
TEST(Suite, WhyALogFailsInEveryReport)
{
	const struct {
		const char *log; // null: no such file
		const char *option, *why;
	} logs[] = {
	    {"no marker here\n", "-j1", "no test case in the log"},
	    {"Check NRM= 1\nEND TEST CASE a NRM=1\nCheck NRM= 2\n", "--strict",
	     "the log ends inside a test case"},
	    {nullptr, "-j1", "No such file or directory"},
	};
	const struct {
		const char *format, *before; // the reason's place in the format
	} formats[] = {
	    {"text", "\n        log: "}, {"tap", " - log: "}, {"junit", "message=\""}, {"html", ""},
	    {"github", ",title=log "},
	};
	for (const auto &l : logs) {
		Scratch s;
		std::string path = path_in(s.dir, "a.log");
		if (l.log)
			write_file(path, l.log);
		for (const auto &f : formats) {
			Ran r = run_in_process(
			    {"--suite", l.option, std::string("--report=") + f.format, path});
			EXPECT_TRUE(says_why(r.out, f.before, l.why))
			    << f.format << ", " << l.why << ":\n"
			    << r.out;
			EXPECT_EQ(r.out.find(SUITE_NO_LOG), std::string::npos)
			    << f.format << ", " << l.why << ":\n"
			    << r.out;
			EXPECT_NE(r.status, STATUS_PASS) << f.format << ", " << l.why;
		}
	}
}

// A symlink to a folder above makes no loop: it is not followed, as with
// find; a symlink to a log is a log.
TEST(Suite, FolderLoopMadeByASymlink)
{
	Scratch s;
	const fs::path &d = s.dir;
	fs::create_directories(d / "x" / "y");
	write_file(path_in(d, "x/y/a.log"), PASS_LOG);
	write_file(path_in(d, "x/b.log"), PASS_LOG);
	std::error_code ec;
	fs::create_directory_symlink("../..", d / "x" / "y" / "loop", ec);
	if (!ec)
		fs::create_symlink("b.log", d / "x" / "c.log", ec);
#ifdef _WIN32
	if (ec)
		GTEST_SKIP() << "no symlink can be made here: " << ec.message();
#endif
	ASSERT_FALSE(ec) << ec.message();
	for (const char *jobs : {"-j1", "-j4"}) {
		Ran r = run_in_process({"--suite", jobs, d.string()});
		EXPECT_EQ(r.out,
		          replace_dir("1 DIR/x/b.log\n1 DIR/x/c.log\n1 DIR/x/y/a.log\n1\n", d))
		    << jobs;
		EXPECT_EQ(r.err, "") << jobs;
		EXPECT_EQ(r.status, STATUS_PASS) << jobs;
	}
}

// A folder's .log symlink that leads nowhere or round in a loop is a log
// that cannot be read, as it is when named itself: in its place, never
// skipped.
TEST(Suite, BrokenSymlinksInAFolderAreUnreadableLogs)
{
	Scratch s;
	const fs::path &d = s.dir;
	write_file(path_in(d, "a.log"), PASS_LOG);
	write_file(path_in(d, "d.log"), PASS_LOG);
	std::error_code ec;
	fs::create_symlink("nothing", d / "b.log", ec);
	if (!ec)
		fs::create_symlink("c.log", d / "c.log", ec);
#ifdef _WIN32
	if (ec)
		GTEST_SKIP() << "no symlink can be made here: " << ec.message();
#endif
	ASSERT_FALSE(ec) << ec.message();
	std::string unreadable;
	{
		// The system's words for the two, as the program has them.
		Ran b = run_in_process({path_in(d, "b.log")}),
		    c = run_in_process({path_in(d, "c.log")});
		ASSERT_EQ(b.status, STATUS_TROUBLE);
		ASSERT_EQ(c.status, STATUS_TROUBLE);
		unreadable = b.err + c.err;
	}
	for (const char *jobs : {"-j1", "-j4"}) {
		Ran r = run_in_process({"--suite", jobs, d.string()});
		EXPECT_EQ(r.out,
		          replace_dir("1 DIR/a.log\n0 DIR/b.log\n0 DIR/c.log\n1 DIR/d.log\n0\n", d))
		    << jobs;
		EXPECT_EQ(r.err, unreadable) << jobs;
		EXPECT_EQ(r.status, STATUS_TROUBLE) << jobs;
		Ran j = run_in_process({"--suite", jobs, "--report=json", d.string()});
		nlohmann::json doc = nlohmann::json::parse(j.out, nullptr, false);
		ASSERT_FALSE(doc.is_discarded()) << j.out;
		EXPECT_EQ(doc["summary"]["logs"], 4) << jobs;
		EXPECT_EQ(doc["summary"]["logs_unreadable"], 2) << jobs;
		EXPECT_EQ(doc["logs"][1]["log"], path_in(d, "b.log")) << jobs;
	}
}

// A suite that names a log twice writes it once, so that its report reads
// back as a baseline of the same suite, a case changed nowhere.
TEST(Suite, LogNamedTwiceReportReadsBackAsABaseline)
{
	Scratch s;
	write_file(path_in(s.dir, "a.log"), PASS_LOG);
	write_file(path_in(s.dir, "b.log"), PASS_LOG);
	std::string report = path_in(s.dir, "report.json");
	Strings logs{s.dir.string(), path_in(s.dir, "a.log")};
	Ran r = run_in_process(with({"--suite", "--report=json", "--output=" + report}, logs));
	ASSERT_EQ(r.status, STATUS_PASS) << r.err;
	Ran again = run_in_process(with({"--suite", "--strict", "--baseline=" + report}, logs));
	EXPECT_EQ(again.out, replace_dir("1 DIR/a.log\n1 DIR/b.log\n1\n", s.dir));
	EXPECT_EQ(again.status, STATUS_PASS) << again.err;
}

// A list's name longer than the system opens is refused at its line, with
// a short part of it quoted; one at the limit is a log, whatever the system
// makes of it.
TEST(Suite, ListNameBeyondThePathLimit)
{
#ifdef PATH_MAX
	const size_t limit = PATH_MAX - 1;
#else
	const size_t limit = 4095;
#endif
	Scratch s;
	std::string a = path_in(s.dir, "a.log"), list = path_in(s.dir, "list");
	write_file(a, PASS_LOG);
	const std::string at_limit(limit, 'x'), beyond(limit + 1, 'y');
	write_file(list, a + "\n" + at_limit + "\r\n" + beyond + "\n" + a + "\n");
	Ran r = run_in_process({"--suite", "--files-from=" + list});
	EXPECT_EQ(r.out, "1 " + a + "\n0 " + at_limit + "\n0\n");
	std::string refused = "normcheck: " + list +
	                      ":3: file name longer than the system's limit of " +
	                      std::to_string(limit) + " bytes: '" + std::string(32, 'y') +
	                      "...' (the rest of the list is not read)\n";
	EXPECT_NE(r.err.find(refused), std::string::npos) << r.err.substr(0, 200);
	EXPECT_EQ(r.err.find(beyond.substr(0, 33)), std::string::npos);
	EXPECT_EQ(r.status, STATUS_TROUBLE);
}

// The bytes of any path stay valid in every report, the path verbatim on
// standard output. A name that the system keeps out of file names is still
// a path, of a log that cannot be read.
TEST(Suite, HostileNamesInReports)
{
	Scratch s;
	const std::string names[] = {"a \"b\" <c>&.log", "\x01\x1b[31m\t.log",
	                             "\xc3\x28 \xed\xa0\x80.log", "new\nline.log"};
	Strings logs;
	size_t files = 0;
	for (const std::string &n : names) {
		logs.push_back(path_in(s.dir, n));
		if (may_name_a_file(n)) {
			write_file(logs.back(), FAIL_LOG);
			files++;
		}
	}
	ASSERT_GT(files, 0u);
	Ran j = run_in_process(with({"--suite", "--report=json"}, logs));
	nlohmann::json doc = nlohmann::json::parse(j.out, nullptr, false);
	ASSERT_FALSE(doc.is_discarded()) << j.out;
	ASSERT_EQ(doc["logs"].size(), logs.size());
	EXPECT_EQ(doc["summary"]["logs"], logs.size());
	EXPECT_EQ(doc["summary"]["failed"], files);
	EXPECT_EQ(doc["summary"]["logs_unreadable"], logs.size() - files);
	EXPECT_EQ(doc["summary"]["verdict"], 0);
	EXPECT_EQ(j.status, files == logs.size() ? STATUS_FAIL : STATUS_TROUBLE);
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
	Strings names;
	for (int i = 0; i < 10000; i++) {
		names.push_back(path_in(s.dir, "l" + std::to_string(i) + ".log"));
		write_file(names.back(), i == 4321 ? FAIL_LOG : PASS_LOG);
	}
	std::sort(names.begin(), names.end());
	std::string want;
	for (const std::string &n : names)
		want += (n.find("l4321.log") != std::string::npos ? "0 " : "1 ") + n + "\n";
	want += "0\n";
	Ran r = run_in_process({"--suite", s.dir.string()});
	EXPECT_EQ(r.out, want);
	EXPECT_EQ(r.err, path_in(s.dir, "l4321.log") +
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
	// The page lists the first thousand logs, and the failing one beyond
	// them; it counts the rest.
	Ran h = run_in_process({"--suite", "--report=html", s.dir.string()});
	EXPECT_NE(h.out.find("<p>And 8999 more logs, not listed here"), std::string::npos);
	EXPECT_NE(h.out.find(">" + names[failing] + "<"), std::string::npos);
	EXPECT_EQ(h.out.find(">" + names[1000] + "<"), std::string::npos);
	EXPECT_NE(h.out.find(">" + names[999] + "<"), std::string::npos);
}

#ifndef _WIN32
// The limit of descriptors under which more of them are free: the files
// opened next get the lowest free ones, and a process may have inherited
// open ones above a free one.
int limit_for_free_fds(int more)
{
	for (int fd = 0; fd < (1 << 16); fd++)
		if (fcntl(fd, F_GETFD) == -1 && --more == 0)
			return fd + 1;
	return -1;
}

// The descriptors open below the limit.
int open_fds()
{
	rlimit r{};
	getrlimit(RLIMIT_NOFILE, &r);
	int n = 0;
	for (int fd = 0; fd < int(std::min<rlim_t>(r.rlim_cur, 1 << 16)); fd++)
		n += fcntl(fd, F_GETFD) != -1;
	return n;
}

// The limit of open files, lowered for a scope so that more files, and no
// more, can be opened: put back when it leaves.
struct FileLimit {
	rlimit old{};
	bool set = false;
	int limit;

	explicit FileLimit(int more) : limit(limit_for_free_fds(more))
	{
		if (limit < 0 || getrlimit(RLIMIT_NOFILE, &old) != 0)
			return;
		rlimit r = old;
		r.rlim_cur = rlim_t(limit);
		set = setrlimit(RLIMIT_NOFILE, &r) == 0;
	}
	~FileLimit()
	{
		if (set)
			setrlimit(RLIMIT_NOFILE, &old);
	}
};
#endif

// Where temporary files run out, fewer threads judge, with the same
// output; where not one thread's can be made, that is trouble. No file
// stays open.
TEST(Suite, FewerTemporaryFilesThanThreads)
{
#ifdef _WIN32
	GTEST_SKIP() << "no limit of open files can be set here";
#else
	Scratch s;
	Strings logs;
	for (int i = 0; i < 6; i++) {
		logs.push_back(path_in(s.dir, "l" + std::to_string(i) + ".log"));
		write_file(logs.back(), i % 3 ? PASS_LOG : FAIL_LOG);
	}
	Ran one = run_in_process(with({"--suite", "-j1"}, logs));
	ASSERT_EQ(one.status, STATUS_FAIL);
	int open = open_fds();
	{
		// Standard output and error, the capture of one thread, a log, a
		// spare one.
		FileLimit limit(5);
		ASSERT_TRUE(limit.set);
		Ran r = run_in_process(with({"--suite", "-j4"}, logs));
		EXPECT_EQ(r.out, one.out);
		EXPECT_EQ(r.err, "normcheck: --jobs=4: 1 thread, as the limit of open files (" +
		                     std::to_string(limit.limit) + ") allows\n" + one.err);
		EXPECT_EQ(r.status, one.status);
	}
	EXPECT_EQ(open_fds(), open);
	{
		// Standard output and error alone.
		FileLimit limit(2);
		ASSERT_TRUE(limit.set);
		Ran r = run_in_process(with({"--suite", "-j4"}, logs));
		EXPECT_EQ(r.out, "0\n");
		EXPECT_EQ(r.err, "normcheck: the limit of open files (" +
		                     std::to_string(limit.limit) +
		                     ") leaves room for 0 more, and one thread takes 3\n");
		EXPECT_EQ(r.status, STATUS_TROUBLE);
	}
	EXPECT_EQ(open_fds(), open);
#endif
}

// Under a limit of open files the threads are as many as leave room for
// the logs, each thread's captures and its writer's own file (JUnit's),
// and the output is the same as without it; --jobs beyond them is told
// once.
TEST(Suite, ThreadsWithinTheLimitOfOpenFiles)
{
#ifdef _WIN32
	GTEST_SKIP() << "no limit of open files can be set here";
#else
	Scratch s;
	Strings logs;
	for (int i = 0; i < 20; i++) {
		logs.push_back(path_in(s.dir, "l" + std::to_string(i) + ".log"));
		write_file(logs.back(), i % 7 ? PASS_LOG : FAIL_LOG);
	}
	struct {
		Strings args;
		int more;    // files free beyond standard output and error: a spare one,
		             // those of the report, and each thread's
		int threads; // that fit, or 0 where --jobs is not given
	} table[] = {
	    {{"--jobs=16"}, 1 + 2 * 3, 3},
	    {{}, 1 + 2 * 3, 0},
	    // JUnit's suite holds its logs' test suites in a file of its own.
	    {{"-j", "16", "--report=junit"}, 1 + 1 + 4 * 2, 2},
	    {{"--report=junit"}, 1 + 1 + 4 * 2, 0},
	    {{"--jobs=16", "--report=json", "--all"}, 1 + 4, 1},
	    {{"--jobs=2", "--report=tap"}, 1 + 4 * 2 + 3, 0},
	};
	int open = open_fds();
	for (auto &c : table) {
		Strings args = with(with({"--suite"}, c.args), logs);
		Ran free = run_in_process(args);
		Ran r;
		int limit;
		{
			FileLimit lower(2 + c.more);
			ASSERT_TRUE(lower.set);
			limit = lower.limit;
			r = run_in_process(args);
		}
		std::string told;
		if (c.threads)
			told = "normcheck: --jobs=16: " + std::to_string(c.threads) +
			       (c.threads == 1 ? " thread" : " threads") +
			       ", as the limit of open files (" + std::to_string(limit) +
			       ") allows\n";
		EXPECT_EQ(r.out, free.out) << c.more;
		EXPECT_EQ(r.err, told + free.err) << c.more;
		EXPECT_EQ(r.status, free.status) << c.more;
	}
	EXPECT_EQ(open_fds(), open);
#endif
}

#ifndef _WIN32
// The descriptor other than not_this that is open on the file, or -1.
int descriptor_of(const struct stat &file, int not_this)
{
	for (int fd = 0; fd < 4096; fd++) {
		struct stat st;
		if (fd != not_this && fstat(fd, &st) == 0 && st.st_dev == file.st_dev &&
		    st.st_ino == file.st_ino)
			return fd;
	}
	return -1;
}
#endif

// A log that meets the limit of open files, which another thread of the
// process holds, waits for a file to be closed and is then judged as
// without it; where none is closed, it is named with that, and the logs
// after it fail at once.
TEST(Suite, LogWaitsForAFreeFile)
{
#ifdef _WIN32
	GTEST_SKIP() << "no limit of open files can be set here";
#else
	Scratch s;
	std::string fifo = path_in(s.dir, "a.log"), b = path_in(s.dir, "b.log"),
	            c = path_in(s.dir, "c.log");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
	write_file(b, PASS_LOG);
	write_file(c, PASS_LOG);
	for (bool freed : {true, false}) {
		// The first log a FIFO, which the suite reads until its writer
		// closes it: meanwhile the limit drops to what is open.
		int w = open(fifo.c_str(), O_RDWR);
		ASSERT_GE(w, 0);
		struct stat st;
		ASSERT_EQ(fstat(w, &st), 0);
		Ran r;
		std::thread run([&] { r = run_in_process({"--suite", "-j1", fifo, b, c}); });
		int f = -1;
		for (int i = 0; i < 30000 && f < 0; i++) {
			f = descriptor_of(st, w);
			if (f < 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		EXPECT_GE(f, 0) << "the suite never opened the FIFO";
		// Every descriptor below the FIFO's taken, none above it allowed:
		// the next log's open fails until the limit is put back.
		std::vector<int> held;
		for (int d; f >= 0 && (d = open("/dev/null", O_RDONLY)) >= 0;) {
			if (d > f) {
				close(d);
				break;
			}
			held.push_back(d);
		}
		rlimit old{};
		getrlimit(RLIMIT_NOFILE, &old);
		rlimit low = old;
		low.rlim_cur = rlim_t(f < 0 ? old.rlim_cur : rlim_t(f));
		setrlimit(RLIMIT_NOFILE, &low);
		EXPECT_EQ(write(w, PASS_LOG, std::strlen(PASS_LOG)),
		          ssize_t(std::strlen(PASS_LOG)));
		// The FIFO's writer closed, its descriptor kept taken.
		dup2(0, w);
		if (freed) {
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			setrlimit(RLIMIT_NOFILE, &old);
		}
		run.join();
		setrlimit(RLIMIT_NOFILE, &old);
		for (int d : held)
			close(d);
		close(w);
		if (freed) {
			EXPECT_EQ(r.out, "1 " + fifo + "\n1 " + b + "\n1 " + c + "\n1\n");
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(r.status, STATUS_PASS);
		} else {
			EXPECT_EQ(r.out, "1 " + fifo + "\n0 " + b + "\n0 " + c + "\n0\n");
			EXPECT_EQ(r.err, "normcheck: " + b + ": " + std::strerror(EMFILE) +
			                     ", and no file was closed within 5 s\nnormcheck: " +
			                     c + ": " + std::strerror(EMFILE) + "\n");
			EXPECT_EQ(r.status, STATUS_TROUBLE);
		}
	}
#endif
}

// The suite's report goes where --output says, the lines stay.
TEST(Suite, ReportFile)
{
	Scratch s;
	std::string a = path_in(s.dir, "a.log"), file = path_in(s.dir, "r.json");
	write_file(a, PASS_LOG);
	Ran r = run_in_process({"--suite", "--report=json", "--output=" + file, a});
	EXPECT_EQ(r.out, "1 " + a + "\n1\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, STATUS_PASS);
	nlohmann::json doc = nlohmann::json::parse(read_file(file), nullptr, false);
	ASSERT_FALSE(doc.is_discarded());
	EXPECT_EQ(doc["logs"][0]["log"], a);
	EXPECT_EQ(doc["summary"]["verdict"], 1);
}

// The report file that is one of the logs is refused before any is read.
TEST(Suite, ReportFileThatIsALog)
{
#ifdef _WIN32
	GTEST_SKIP() << "Windows numbers no files: a report file that is the log is not told "
	                "there, for a suite as for one log";
#endif
	Scratch s;
	std::string a = path_in(s.dir, "a.log");
	write_file(a, PASS_LOG);
	Ran r = run_in_process({"--suite", "--report=json", "--output=" + a, s.dir.string()});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "normcheck: " + a + ": the report would overwrite the log\n");
	EXPECT_EQ(r.status, STATUS_TROUBLE);
	EXPECT_EQ(read_file(a), PASS_LOG);
}

#ifndef _WIN32
// The names in a folder, sorted.
Strings names_in(const fs::path &dir)
{
	Strings names;
	for (const fs::directory_entry &e : fs::directory_iterator(dir))
		names.push_back(e.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

// A child that runs the program in-process on args, sig not ignored (as a
// test may have inherited it).
pid_t run_in_child(const Strings &args, int sig)
{
	pid_t pid = fork();
	if (pid == 0) {
		struct sigaction old;
		if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
			std::signal(sig, SIG_DFL);
		Ran r = run_in_process(args);
		_exit(r.status);
	}
	return pid;
}

// Its wait status; after 60 s (a hang) it is killed.
int wait_child(pid_t pid)
{
	int status = 0;
	for (int i = 0; i < 6000; i++) {
		if (waitpid(pid, &status, WNOHANG) == pid)
			return status;
		usleep(10000);
	}
	kill(pid, SIGKILL);
	waitpid(pid, &status, 0);
	ADD_FAILURE() << "the child did not end";
	return status;
}
#endif

// SIGTERM, SIGINT, SIGHUP and SIGPIPE at random moments of a suite's report
// to a file: the program ends by the signal, the earlier report is byte for
// byte as it was, and no temporary file is left. The suite's last log is a
// FIFO that holds nothing, so that no run is over before its signal.
TEST(Suite, SignalLeavesTheEarlierReport)
{
#ifdef _WIN32
	GTEST_SKIP() << "no fork here";
#else
	Scratch s;
	fs::path logs = s.dir / "logs";
	fs::create_directory(logs);
	std::string log;
	for (int i = 0; i < 200; i++)
		log += "Check NRM= 1.5\nEND TEST CASE case_" + std::to_string(i) +
		       " NRM=1.5 EPS=1e-5\n";
	for (int i = 0; i < 300; i++)
		write_file(path_in(logs, "l" + std::to_string(i) + ".log"), log);
	std::string fifo = path_in(s.dir, "last.log");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
	std::string report = path_in(s.dir, "r.json");
	const std::string earlier = "{\"an earlier\": \"report\"}\n";
	write_file(report, earlier);
	const Strings names = names_in(s.dir);
	std::mt19937 rng(std::random_device{}());
	for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
		for (int round = 0; round < 6; round++) {
			// Open for reading and writing: the child's open does not wait
			// for a writer, and its reads wait for bytes.
			int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
			ASSERT_GE(writer, 0) << std::strerror(errno);
			pid_t pid = run_in_child({"--suite", "--all", "--report=json",
			                          "--output=" + report, logs.string(), fifo},
			                         sig);
			ASSERT_GT(pid, 0) << std::strerror(errno);
			unsigned us = rng() % 60000;
			usleep(us);
			kill(pid, sig);
			int status = wait_child(pid);
			close(writer);
			EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
			    << strsignal(sig) << " after " << us << " us: status " << status;
			EXPECT_EQ(read_file(report), earlier)
			    << strsignal(sig) << " after " << us << " us";
			EXPECT_EQ(names_in(s.dir), names)
			    << strsignal(sig) << " after " << us << " us";
		}
#endif
}

} // namespace

// The suite's text table, a row a log, stays within 100 columns on the
// example logs, as the log's own table does; the lines under a row quote a
// failing closing line, which may be longer.
TEST(Suite, TextTableWithin100Columns)
{
	Ran r = run_in_process({"--suite", "--all", "--report=text", NORMCHECK_EXAMPLES});
	std::istringstream in(r.out);
	std::string line;
	std::getline(in, line);
	EXPECT_EQ(line, "normcheck suite");
	int rows = 0;
	while (std::getline(in, line) && !line.empty())
		if (line.compare(0, 8, "        ") != 0) {
			rows++;
			// The row up to its path, or the header up to the path's heading.
			size_t path = line.find(NORMCHECK_EXAMPLES);
			if (path == std::string::npos)
				path = line.rfind("log");
			EXPECT_LE(path, 100u - std::strlen("examples/suite.log")) << line;
		}
	EXPECT_EQ(rows, 1 + 3) << r.out; // the header and a row a log
}

namespace
{

// A text as the JSON report quotes a plain path.
std::string json_quoted(const std::string &s)
{
	return nlohmann::json(s).dump();
}

// A suite judged by a policy: each log as its own call under the same
// policy judges it (its line, its messages, its report), and shards of it
// merged as the one call.
TEST(Suite, PolicyEachLogAsItsOwnCallAndMerged)
{
	std::mt19937_64 rng(2727);
	Scratch s;
	Strings logs = random_suite(s.dir, rng, 16);
	std::string tol = path_in(s.dir, "p.tol"), arm = path_in(s.dir, "arm.tol");
	write_file(tol, "# every platform\n"
	                "**/sub/*.log:** eps=1e-2\n"
	                "**:case\\ 2 skip\n"
	                "**:case\\ 1 atol=1e-3\n");
	write_file(arm, "**/log5.log:* eps=-1\n**:case\\ 3 eps=0.5\n");
	const Strings policy = {"--tolerances=" + tol, "--tolerances=" + arm, "--atol=1e-9"};
	for (const Strings &mode : {Strings{}, Strings{"--all"}}) {
		Strings opt = with(mode, policy);
		std::string out, err, report;
		bool all_passed = true;
		for (const std::string &log : logs) {
			Ran one = run_in_process(with(opt, {log}));
			out += one.out.substr(0, 1) + " " + log + "\n";
			err += as_in_suite(log, one.err);
			all_passed = all_passed && one.status == STATUS_PASS;
			Ran rep = run_in_process(with(opt, {"--report=json", log}));
			// A log's own report names the policy and the rules it left
			// unused in its summary: they are the run's, which the
			// suite's summary tells once.
			std::string doc = rep.out.substr(0, rep.out.size() - 1);
			size_t at = doc.find(", \"policy\": {");
			ASSERT_NE(at, std::string::npos) << doc;
			doc.erase(at, doc.find('}', doc.find("\"digest\"", at)) + 1 - at);
			at = doc.find(", \"unused_rules\": [");
			if (at != std::string::npos)
				doc.erase(at, doc.find(']', at) + 1 - at);
			report += (report.empty() ? "{\"logs\": [\n" : ",\n") + doc;
		}
		out += all_passed ? "1\n" : "0\n";
		for (const char *jobs : {"--jobs=1", "--jobs=5"}) {
			Ran r = run_in_process(with(with(opt, {"--suite", jobs}), logs));
			EXPECT_EQ(r.out, out) << jobs;
			EXPECT_EQ(r.err, err) << jobs;
			Ran j = run_in_process(
			    with(with(opt, {"--suite", jobs, "--report=json"}), logs));
			EXPECT_EQ(logs_part(j.out), report) << jobs;
		}
		// Three shards, merged, are the one call, in each format.
		Strings parts[3];
		for (size_t i = 0; i < logs.size(); i++)
			parts[i % 3].push_back(logs[i]);
		Strings shards = {"--merge"}, in_order;
		for (int k = 0; k < 3; k++) {
			std::string shard = path_in(s.dir, "shard" + std::to_string(k) + ".json");
			run_in_process(
			    with(with(opt, {"--suite", "--report=json", "--output=" + shard}),
			         parts[k]));
			shards.push_back(shard);
			in_order = with(in_order, parts[k]);
		}
		for (const char *format : {"--report=json", "--report=text", "--report=junit"}) {
			Ran merged = run_in_process(with({format}, shards));
			Ran one = run_in_process(with(with(opt, {"--suite", format}), in_order));
			EXPECT_EQ(merged.out, one.out) << format;
			EXPECT_EQ(merged.status, one.status) << format;
		}
		// The rules of both files judged some of the cases.
		for (const std::string &from : {tol + ":2", tol + ":4", arm + ":2"})
			EXPECT_NE(report.find(json_quoted(from)), std::string::npos) << from;
	}
}

} // namespace
