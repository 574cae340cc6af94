// What the scan's consumer makes of its events, seen in the reports: the
// case each finding belongs to, the figures each case holds, the summary's
// counts, and a log whose read fails after a passing case or that shrinks
// while it is read.

#include "json_fields.h"
#include "report_formats.h"
#include "report_out.h"
#include "report_readers.h"
#include "run.h"
#include "run_in_process.h"
#include "scan.h"
#include "scratch.h"
#include "source.h"
#include "temp_file.h"
#include "verdict_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Strings = std::vector<std::string>;

const char NO_NUMBER[] = "norm line without a number that can be read";
const char STALE[] = "test case judged on a norm that no norm line since the last one set";
const char OPEN[] = "the log ends inside a test case: a norm line after the last closing line";
const char UNENDED[] = "the log ends inside a marker line, without its line end";
const char HEX[] = "number in hexadecimal form (0x) read as its leading 0";
const char CUT[] = "END TEST CASE cut by the edge of a 254-byte chunk: not judged";
const char NUL_HIDDEN[] = "END TEST CASE behind a NUL byte: not judged";
const char FORTRAN[] = "number with a Fortran exponent (D) read without its exponent";
const char OUTSIDE[] = " outside the 254-byte chunk of its END TEST CASE: not read";
const char FIELD_NUL[] = " behind a NUL byte in the chunk of its END TEST CASE: not read";
const char NO_EXPECTED[] =
    "test case judged on an expected norm that its closing line does not give";

// A finding as warnings() gives it: its line, or null for the log as a whole.
std::string at(int line, const std::string &what)
{
	return (line ? std::to_string(line) : "null") + ": " + what;
}

// A finding as the reports' texts give it.
std::string at_line(int line, const std::string &what)
{
	return "line " + std::to_string(line) + ": " + what;
}

struct ReportCase {
	const char *name;
	Strings args;                    // options; the log and SECONDS follow
	const char *log;                 // below tests/data
	Strings seconds;                 // empty or one
	std::vector<Strings> case_warns; // per case, in order
	Strings summary_warns;
	// Summary keys and their values as the report writes them.
	std::vector<std::pair<const char *, const char *>> summary;
};

// Each finding belongs to the case that follows it, or to the case whose
// closing line it was found in; what follows the last case, and what
// concerns the log as a whole, belongs to the summary.
const ReportCase report_cases[] = {
    {"a norm line without a number belongs to the next case",
     {},
     "strict/nan.log",
     {},
     {{}, {at(3, NO_NUMBER), at(4, STALE)}},
     {},
     {{"cases", "2"},
      {"passed", "2"},
      {"failed", "0"},
      {"findings", "2"},
      {"verdict", "1"},
      {"complete", "true"},
      {"trouble", "null"},
      {"bytes", "68"}}},
    {"under --strict the case with the findings fails",
     {"--strict"},
     "strict/nan.log",
     {},
     {{}, {at(3, NO_NUMBER), at(4, STALE)}},
     {},
     {{"cases", "2"},
      {"passed", "1"},
      {"failed", "1"},
      {"findings", "2"},
      {"verdict", "0"},
      {"complete", "true"}}},
    {"a field later in its closing line belongs to that case",
     {},
     "strict/eps-after.log",
     {},
     {{at(2, std::string("EPS=") + OUTSIDE)}},
     {},
     {{"cases", "1"}, {"verdict", "1"}}},
    {"fields before and after the closing chunk",
     {},
     "strict/before-and-after.log",
     {},
     {{}, {at(4, std::string("NRM=") + OUTSIDE), at(4, std::string("EPS=") + OUTSIDE)}},
     {},
     {{"cases", "2"}, {"verdict", "1"}}},
    {"both fields after the closing chunk",
     {},
     "strict/both-after.log",
     {},
     {{}, {at(4, std::string("NRM= and EPS=") + OUTSIDE)}},
     {},
     {{"cases", "2"}, {"verdict", "1"}}},
    {"a field after a failing closing chunk belongs to it; the scan stops at its line's end",
     {},
     "strict/after-failing.log",
     {},
     {{at(2, std::string("EPS=") + OUTSIDE)}},
     {},
     {{"cases", "1"}, {"failed", "1"}, {"bytes", "267"}, {"complete", "false"}}},
    {"a closing line without NRM=",
     {},
     "strict/no-nrm.log",
     {},
     {{}, {at(4, NO_EXPECTED)}},
     {},
     {{"cases", "2"}, {"verdict", "1"}}},
    {"a long closing line without NRM=, found so at its end",
     {},
     "strict/no-nrm-long.log",
     {},
     {{}, {at(4, std::string("EPS=") + OUTSIDE), at(4, NO_EXPECTED)}},
     {},
     {{"cases", "2"}, {"verdict", "1"}}},
    {"fields behind a NUL in the closing chunk",
     {},
     "strict/fields-nul.log",
     {},
     {{}, {at(4, std::string("NRM= and EPS=") + FIELD_NUL)}},
     {},
     {{"cases", "2"}, {"verdict", "1"}}},
    {"a field behind a NUL in a failing closing chunk",
     {},
     "strict/eps-nul.log",
     {},
     {{at(2, std::string("EPS=") + FIELD_NUL)}},
     {},
     {{"cases", "1"}, {"failed", "1"}, {"verdict", "0"}}},
    {"fields without a number that can be read",
     {},
     "strict/fields-unread.log",
     {},
     {{}, {at(4, "NRM= and EPS= without a number that can be read")}},
     {},
     {{"cases", "2"}, {"verdict", "1"}}},
    {"both fields before the closing chunk",
     {},
     "strict/both-before.log",
     {},
     {{}, {at(4, std::string("NRM= and EPS=") + OUTSIDE)}},
     {},
     {{"cases", "2"}}},
    {"findings after the last case go to the summary",
     {},
     "strict/marker-cut.log",
     {},
     {{}},
     {at(4, CUT), at(3, OPEN)},
     {{"cases", "1"}, {"verdict", "1"}, {"complete", "true"}}},
    {"a closing marker behind a NUL",
     {},
     "strict/marker-nul.log",
     {},
     {{}},
     {at(4, NUL_HIDDEN), at(3, OPEN)},
     {{"cases", "1"}}},
    {"the findings of the summary in the order found",
     {},
     "strict/cut-no-case.log",
     {},
     {},
     {at(2, CUT), at(0, "no test case in the log")},
     {{"cases", "0"}, {"verdict", "0"}, {"worst_margin", "null"}, {"worst_case", "null"}}},
    {"a marker line cut off before the finding of no test case",
     {},
     "strict/norm-unended-no-case.log",
     {},
     {},
     {at(1, UNENDED), at(0, "no test case in the log")},
     {{"cases", "0"}, {"findings", "2"}, {"verdict", "0"}}},
    {"the log ends inside a test case",
     {},
     "strict/cut-off.log",
     {},
     {{}},
     {at(4, UNENDED), at(4, OPEN)},
     {{"cases", "1"}, {"cpu", "1"}}},
    {"a closing line cut off before its line end belongs to its case",
     {},
     "strict/closing-unended.log",
     {},
     {{at(2, UNENDED)}},
     {},
     {{"cases", "1"}, {"findings", "1"}, {"verdict", "1"}, {"complete", "true"}}},
    {"under --strict a closing line cut off fails its case and the log",
     {"--strict"},
     "strict/closing-unended.log",
     {},
     {{at(2, UNENDED)}},
     {},
     {{"cases", "1"}, {"failed", "1"}, {"verdict", "0"}}},
    {"a time line cut off before its line end is the log's",
     {},
     "strict/time-unended.log",
     {},
     {{}},
     {at(3, UNENDED)},
     {{"cases", "1"}, {"findings", "1"}, {"cpu", "1.5"}}},
    {"a norm in hexadecimal form is read as 0 and leaves the norm as it was",
     {},
     "strict/hex.log",
     {},
     {{}, {at(3, HEX), at(4, STALE)}},
     {},
     {{"cases", "2"}, {"passed", "2"}, {"findings", "2"}}},
    {"no test case",
     {},
     "no-case.log",
     {},
     {},
     {at(0, "no test case in the log")},
     {{"cases", "0"}, {"verdict", "0"}, {"cpu", "2"}, {"complete", "true"}}},
    {"a SECONDS that is not a number",
     {},
     "strict/a.log",
     {"b.log"},
     {{}},
     {at(0, "SECONDS 'b.log' is not a number")},
     {{"cases", "1"}, {"verdict", "1"}, {"cpu", "0.5"}}},
    {"a Fortran exponent on a time line",
     {},
     "strict/fortran-time.log",
     {"0"},
     {{at(2, FORTRAN)}},
     {},
     {{"cases", "1"}, {"cpu", "1.5"}}},
    {"figures that are not finite",
     {"--all"},
     "hostile/nan-tolerance.log",
     {},
     {{at(2, "tolerance is not finite")}, {at(3, STALE), at(3, "tolerance is not finite")}},
     {},
     {{"cases", "2"}, {"passed", "1"}, {"failed", "1"}, {"verdict", "0"}}},
    {"every case with --all, near misses by --warn-margin",
     {"--all", "--warn-margin=0.4"},
     "all.log",
     {},
     {{}, {at(4, STALE)}, {at(6, STALE)}, {at(8, STALE)}, {}},
     {},
     {{"cases", "5"},
      {"passed", "3"},
      {"failed", "2"},
      {"skipped", "0"},
      {"near_misses", "1"},
      {"worst_margin", "40000"},
      {"worst_case", "1"},
      {"bytes", "199"},
      {"complete", "true"},
      {"verdict", "0"},
      {"cpu", "6.5"}}},
    {"without --all up to the first failure, not to the end",
     {},
     "all.log",
     {},
     {{}},
     {},
     {{"cases", "1"},
      {"failed", "1"},
      {"near_misses", "0"},
      {"bytes", "49"},
      {"complete", "false"},
      {"verdict", "0"},
      {"cpu", "1"}}},
    {"skip value and near miss at the default margin",
     {},
     "skip-near.log",
     {},
     {{}, {}},
     {},
     {{"cases", "2"},
      {"passed", "2"},
      {"skipped", "1"},
      {"near_misses", "1"},
      {"worst_case", "2"},
      {"verdict", "1"}}},
};

TEST(Consumer, FindingsAndSummaryInTheJsonReport)
{
	for (const ReportCase &c : report_cases) {
		Strings args = c.args;
		args.push_back("--report=json");
		args.push_back(fixture(c.log));
		args.insert(args.end(), c.seconds.begin(), c.seconds.end());
		Ran r = run_in_process(args);
		JsonReport j = split_json(r.out);
		ASSERT_EQ(j.cases.size(), c.case_warns.size()) << c.name << "\n" << r.out;
		for (size_t k = 0; k < j.cases.size(); k++) {
			EXPECT_EQ(field(j.cases[k], "case"), std::to_string(k + 1)) << c.name;
			EXPECT_EQ(warnings(j.cases[k]), c.case_warns[k])
			    << c.name << ", case " << k + 1 << "\n"
			    << j.cases[k];
		}
		EXPECT_EQ(warnings(j.summary), c.summary_warns) << c.name << "\n" << j.summary;
		for (const auto &kv : c.summary)
			EXPECT_EQ(field(j.summary, kv.first), kv.second)
			    << c.name << ": " << kv.first << "\n"
			    << j.summary;
	}
}

// A case's name: its closing text without the marker and the fields, else
// its number; the line stays a key of its own.
TEST(Consumer, NamesOfTheCases)
{
	Ran r = run_in_process({"--all", "--report=json", fixture("report/names.log")});
	JsonReport j = split_json(r.out);
	const char *names[] = {
	    "\"poisson_2d\"",
	    "\"heat\"",
	    "\"stokes: refined mesh\"",
	    "\"case 4\"",
	    "\"case 5\"",
	    "\"wave # TODO \\\\\"",
	    "\"case 7\"",
	    "\"\u041f\u0443\u0430\u0441\u0441\u043e\u043d\"",
	    nullptr,          // cut at 100 bytes, not inside the character at the edge
	    "\"poisson_2d\"", // two of a name stay as they are
	    "\"NRM=2 again\"",
	    "\"case 12\"", // the bytes on either side of the letters make no word
	    "\"Zz\""};
	ASSERT_EQ(j.cases.size(), sizeof names / sizeof *names) << r.out;
	for (size_t k = 0; k < j.cases.size(); k++) {
		EXPECT_EQ(field(j.cases[k], "line"), std::to_string(k + 2));
		if (names[k]) {
			EXPECT_EQ(j.cases[k]["name"], nlohmann::json::parse(names[k]))
			    << "case " << k + 1;
		}
	}
	EXPECT_EQ(j.cases[8]["name"], std::string(96, 'a') + "...");
	// As the test's name in TAP, '#' and '\\' escaped; in JUnit as it is.
	Ran tap = run_in_process({"--all", "--report=tap", fixture("report/names.log")});
	EXPECT_NE(tap.out.find("\nok 6 - wave \\# TODO \\\\\n"), std::string::npos) << tap.out;
	EXPECT_NE(tap.out.find("\nok 1 - poisson_2d\n"), std::string::npos) << tap.out;
	Ran junit = run_in_process({"--all", "--report=junit", fixture("report/names.log")});
	EXPECT_NE(junit.out.find(" name=\"stokes: refined mesh\" "), std::string::npos)
	    << junit.out;
}

// One report of each format, read back.
ReadReport report_of(const char *format, Strings args, Ran &r)
{
	args.insert(args.begin(), std::string("--report=") + format);
	r = run_in_process(args);
	if (std::strcmp(format, "json") == 0)
		return read_json(r.out);
	if (std::strcmp(format, "junit") == 0)
		return read_junit(r.out);
	if (std::strcmp(format, "tap") == 0)
		return read_tap(r.out);
	if (std::strcmp(format, "github") == 0)
		return read_github(r.out);
	return read_text(r.out);
}

const char *const FORMATS[] = {"text", "json", "junit", "tap"};

bool skip_format(const char *format)
{
	return std::strcmp(format, "junit") == 0 && !can_read_junit();
}

// Under --strict a case with a finding fails in every report, its findings
// the failure's text; and findings about the log as a whole fail the log's
// own test, which lists them. Without --strict they change nothing.
TEST(Consumer, StrictFindingsFailInEveryReport)
{
	for (const char *format : FORMATS) {
		if (skip_format(format))
			continue;
		for (bool strict : {false, true}) {
			std::string at = std::string(format) + (strict ? ", strict" : "");
			Strings args = {fixture("strict/nan.log")};
			if (strict)
				args.insert(args.begin(), "--strict");
			Ran ran;
			ReadReport r = report_of(format, args, ran);
			EXPECT_EQ(ran.status, strict ? STATUS_FAIL : STATUS_PASS) << at;
			ASSERT_EQ(r.cases.size(), 2u) << at << "\n" << ran.out;
			EXPECT_TRUE(r.cases[0].pass) << at;
			EXPECT_EQ(r.cases[1].pass, !strict) << at << "\n" << ran.out;
			EXPECT_EQ(r.cases[1].warnings, 2u) << at;
			EXPECT_EQ(r.passed, strict ? 1u : 2u) << at;
			EXPECT_EQ(r.failed, strict ? 1u : 0u) << at;
			EXPECT_EQ(r.findings, 2u) << at;
			EXPECT_FALSE(r.log_point) << at;
			// JUnit's failure message and TAP's: the first finding.
			bool message =
			    strict && std::strcmp(format, "text") && std::strcmp(format, "json");
			EXPECT_EQ(r.cases[1].message,
			          message ? at_line(3, NO_NUMBER) + ", and 1 more finding" : "")
			    << at;

			args[args.size() - 1] = fixture("strict/marker-cut.log");
			r = report_of(format, args, ran);
			EXPECT_EQ(ran.status, strict ? STATUS_FAIL : STATUS_PASS) << at;
			ASSERT_EQ(r.cases.size(), 1u) << at << "\n" << ran.out;
			EXPECT_TRUE(r.cases[0].pass) << at;
			EXPECT_EQ(r.warnings, 2u) << at;
			EXPECT_EQ(r.findings, 2u) << at;
			EXPECT_EQ(r.warning_lines, (std::vector<unsigned long long>{4, 3})) << at;
			bool point =
			    strict && std::strcmp(format, "text") && std::strcmp(format, "json");
			EXPECT_EQ(r.log_point, point) << at << "\n" << ran.out;
			EXPECT_EQ(r.log_message,
			          point ? at_line(4, CUT) + ", and 1 more finding" : "")
			    << at;
		}
	}
}

// A log that cannot be opened or read says why in every report, as on
// standard error; JUnit counts it an error, as the exit status is 2, and
// GitHub's commands an ::error of the log.
TEST(Consumer, TroubleInEveryReport)
{
	Scratch s;
	const struct {
		std::string log;
		int error;
	} logs[] = {{(s.dir / "no-such.log").string(), ENOENT},
#ifndef _WIN32
	            {s.dir.string(), EISDIR}
#endif
	};
	for (const auto &l : logs)
		for (const char *format : {"text", "json", "junit", "tap", "github"}) {
			if (skip_format(format))
				continue;
			std::string at = std::string(format) + ", " + l.log;
			Ran ran;
			ReadReport r = report_of(format, {l.log}, ran);
			std::string reason = std::strerror(l.error);
			EXPECT_EQ(ran.status, STATUS_TROUBLE) << at;
			EXPECT_EQ(ran.err, "normcheck: " + l.log + ": " + reason + "\n") << at;
			EXPECT_FALSE(r.complete) << at;
			EXPECT_EQ(r.verdict, 0) << at;
			if (std::strcmp(format, "junit") != 0) {
				EXPECT_TRUE(r.has_trouble) << at << "\n" << ran.out;
				EXPECT_EQ(r.trouble, reason) << at;
			}
			if (std::strcmp(format, "junit") == 0 || std::strcmp(format, "tap") == 0 ||
			    std::strcmp(format, "github") == 0) {
				EXPECT_TRUE(r.log_point) << at;
				EXPECT_EQ(r.log_message, reason) << at;
				EXPECT_EQ(r.log_error, std::strcmp(format, "junit") == 0) << at;
			}
		}
	// A log read to its end has none.
	Ran ran;
	ReadReport r = report_of("json", {fixture("all.log")}, ran);
	EXPECT_FALSE(r.has_trouble);
}

// The figures of each case as the verdict sink took them, and the case's place.
TEST(Consumer, FiguresOfEachCase)
{
	Ran r = run_in_process({"--all", "--report=json", fixture("all.log"), "10"});
	EXPECT_EQ(r.status, STATUS_FAIL);
	JsonReport j = split_json(r.out);
	ASSERT_EQ(j.cases.size(), 5u) << r.out;
	const struct {
		const char *key;
		const char *value[5];
	} rows[] = {
	    {"line", {"3", "4", "6", "8", "10"}},
	    {"offset", {"29", "49", "82", "128", "161"}},
	    {"text",
	     {"\"END TEST CASE NRM=3\"", "\"END TEST CASE NRM=2\"",
	      "\"END TEST CASE NRM=2.5 EPS=0.5\"", "\"END TEST CASE NRM=5\"",
	      "\"END TEST CASE NRM=5\""}},
	    {"computed", {"2", "2", "2", "2", "5"}},
	    {"expected", {"3", "2", "2.5", "5", "5"}},
	    {"tolerance", {"1e-05", "1e-05", "0.5", "0.5", "0.5"}},
	    {"rule",
	     {"\"relative\"", "\"relative\"", "\"relative\"", "\"relative\"", "\"relative\""}},
	    {"difference", {"0.4", "0", "0.2222222222222222", "0.8571428571428571", "0"}},
	    {"margin", {"40000", "0", "0.4444444444444444", "1.7142857142857142", "0"}},
	    {"verdict", {"\"fail\"", "\"pass\"", "\"pass\"", "\"fail\"", "\"pass\""}},
	    {"near_miss", {"false", "false", "false", "false", "false"}},
	    {"cpu", {"1", "1", "1", "4", "4"}},
	    {"cpu_delta", {"1", "0", "0", "3", "0"}},
	};
	for (const auto &row : rows)
		for (size_t k = 0; k < 5; k++)
			EXPECT_EQ(field(j.cases[k], row.key), row.value[k])
			    << row.key << " of case " << k + 1 << "\n"
			    << j.cases[k];
	// The summary's CPU time is that of the whole log; the report stands in
	// for the report line.
	EXPECT_EQ(field(j.summary, "cpu"), "6.5");
	EXPECT_EQ(r.out.find("16.5"), std::string::npos);
	EXPECT_EQ(r.err, "[FAILED]: END TEST CASE NRM=3, Computed NRM=2: \n"
	                 "[FAILED]: END TEST CASE NRM=5, Computed NRM=2: \n");
}

// The same findings in the TAP report, each a mapping of line and what: the
// YAML that prove's reader takes (an item "7: what" it reads as a mapping
// with a broken key, and gives up on the whole stream).
TEST(Consumer, FindingsInTheTapReport)
{
	Ran r = run_in_process(
	    {"--all", "--report=tap", std::string(NORMCHECK_EXAMPLES) + "/suite.log"});
	EXPECT_EQ(r.status, STATUS_FAIL);
	size_t at = r.out.find("\nok 2 - case 2\n");
	ASSERT_NE(at, std::string::npos) << r.out;
	size_t end = r.out.find("\n  ...\n", at);
	ASSERT_NE(end, std::string::npos) << r.out;
	std::string block = r.out.substr(at, end - at);
	size_t w = block.find("\n  warnings:\n");
	ASSERT_NE(w, std::string::npos) << block;
	EXPECT_EQ(block.substr(w), std::string("\n  warnings:\n") +
	                               "    - line: 7\n      what: \"" + NO_NUMBER + "\"\n" +
	                               "    - line: 9\n      what: \"" + FORTRAN + "\"\n" +
	                               "    - line: 9\n      what: \"" + STALE + "\"");
	// No other case has findings.
	size_t first = r.out.find("warnings:"), last = r.out.rfind("warnings:");
	EXPECT_EQ(first, last) << r.out;
}

// A case keeps 20 findings in the report and counts the rest.
TEST(Consumer, ManyFindingsAreCounted)
{
	std::string log;
	for (int i = 0; i < 25; i++)
		log += "Check NRM= NaN\n";
	log += "END TEST CASE NRM=0 EPS=-1\n";
	Scratch s;
	std::string path = (s.dir / "many-findings.log").string();
	std::ofstream(path, std::ios::binary) << log;
	Ran r = run_in_process({"--report=json", path});
	JsonReport j = split_json(r.out);
	ASSERT_EQ(j.cases.size(), 1u) << r.out;
	Strings want;
	for (int i = 1; i <= 20; i++)
		want.push_back(at(i, NO_NUMBER));
	want.push_back("null: 6 more");
	EXPECT_EQ(warnings(j.cases[0]), want) << j.cases[0];
}

// Without --strict the findings change nothing: the same verdict, output and
// status as without a report.
TEST(Consumer, FindingsChangeNothingWithoutStrict)
{
	Scratch s;
	std::string report = "--output=" + (s.dir / "report.json").string();
	for (const char *log : {"strict/nan.log", "strict/marker-cut.log", "strict/eps-after.log",
	                        "strict/fortran-eps.log", "strict/cut-off.log"}) {
		Ran plain = run_in_process({fixture(log)});
		Ran with = run_in_process({"--report=json", report, fixture(log)});
		EXPECT_EQ(plain.status, STATUS_PASS) << log;
		EXPECT_EQ(plain.out, "1\n") << log;
		EXPECT_EQ(with.status, plain.status) << log;
		EXPECT_EQ(with.out, plain.out) << log;
		EXPECT_EQ(with.err, plain.err) << log;
		Ran strict = run_in_process({"--strict", fixture(log)});
		EXPECT_EQ(strict.status, STATUS_FAIL) << log;
		EXPECT_EQ(strict.out, "0\n") << log;
		EXPECT_EQ(strict.err.rfind("normcheck: " + fixture(log) + ":", 0), 0u)
		    << strict.err;
	}
}

// A Source that hands over a passing case, then fails.
struct Failing {
	const char *text;
	int calls = 0;
	bool fail = true;
};

long long read_then_fail(void *ctx, char *buf, size_t cap, int *error)
{
	Failing &f = *static_cast<Failing *>(ctx);
	if (f.calls++ == 0) {
		size_t n = std::min(cap, std::strlen(f.text));
		std::memcpy(buf, f.text, n);
		return (long long)n;
	}
	if (!f.fail)
		return 0;
	*error = EIO;
	return -1;
}

// A log whose read fails after a passing case was not read to its end: it
// never passes, in the verdict and in the report.
TEST(Consumer, ReadErrorAfterAPassingCase)
{
	for (bool fail : {false, true})
		for (const ReportFormat *format :
		     {(const ReportFormat *)nullptr, find_report_format("json")}) {
			Failing src{"Check NRM= 1\nEND TEST CASE NRM=1\n", 0, fail};
			std::FILE *err = temp_file(), *out = temp_file();
			ASSERT_TRUE(err && out);
			VerdictSink c;
			c.err = err;
			c.log = "log";
			ReportOut report;
			ReportWriter writer;
			if (format) {
				report.f = out;
				report.log = c.log;
				writer = format->make(report);
				c.report = &writer;
				report_begin(writer);
			}
			RunState st;
			ScanResult res =
			    scan_log(Source{read_then_fail, &src}, st, verdict_sink(c));
			EXPECT_EQ(res.read_error, fail ? EIO : 0);
			EXPECT_EQ(st.verdict, 1) << "the case itself passed";
			int verdict = verdict_finish(c, res, st, res.read_error);
			EXPECT_EQ(verdict, fail ? 0 : 1)
			    << "fail " << fail << ", format " << (format ? format->name : "none");
			std::string written = read_back(out);
			EXPECT_EQ(read_back(err), "");
			if (format) {
				JsonReport j = split_json(written);
				ASSERT_EQ(j.cases.size(), 1u) << written;
				EXPECT_EQ(field(j.cases[0], "verdict"), "\"pass\"");
				EXPECT_EQ(field(j.summary, "complete"), fail ? "false" : "true");
				EXPECT_EQ(field(j.summary, "verdict"), fail ? "0" : "1");
				EXPECT_EQ(field(j.summary, "trouble"),
				          fail ? "\"" + std::string(std::strerror(EIO)) + "\""
				               : "null");
			}
		}
}
// A log file whose size is cut to a given one after the first read, as a
// rotation or a rerun that truncates it does while it is read.
struct Shrinking {
	LogFile file;
	std::filesystem::path path;
	long long cut_to; // negative: never
	int reads = 0;
};

long long read_then_shrink(void *ctx, char *buf, size_t cap, int *error)
{
	Shrinking &s = *static_cast<Shrinking *>(ctx);
	long long n = read_log_file(&s.file, buf, cap, error);
	if (s.reads++ == 0 && s.cut_to >= 0)
		std::filesystem::resize_file(s.path, (std::uintmax_t)s.cut_to);
	return n;
}

// A log cut below what was read of it is trouble, named as such, in every
// mode; one cut to no less than was read ends where it now ends.
TEST(Consumer, LogThatShrankWhileItWasRead)
{
	Scratch s;
	const std::string head = "Check NRM= 1\nEND TEST CASE NRM=1\n";
	const size_t block = 4096, size = 3 * block;
	const struct {
		long long cut_to;
		int error;
	} cases[] = {{-1, 0},           {0, LOG_SHRANK},
	             {100, LOG_SHRANK}, {long(block) - 1, LOG_SHRANK},
	             {long(block), 0},  {long(2 * block), 0}};
	for (const auto &k : cases)
		for (bool every : {false, true}) {
			std::string what =
			    "cut to " + std::to_string(k.cut_to) + (every ? ", a report" : "");
			Shrinking src{{-1}, s.dir / "a.log", k.cut_to};
			std::ofstream(src.path, std::ios::binary)
			    << head << std::string(size - head.size(), ' ');
			src.file.fd = open_log(src.path.string().c_str());
			ASSERT_GE(src.file.fd, 0);
			std::FILE *err = temp_file(), *out = temp_file();
			ASSERT_TRUE(err && out);
			VerdictSink c;
			c.err = err;
			c.log = "a.log";
			ReportOut report;
			ReportWriter writer;
			if (every) {
				report.f = out;
				report.log = c.log;
				writer = find_report_format("json")->make(report);
				c.report = &writer;
				report_begin(writer);
			}
			RunState st;
			ScanResult res;
			try {
				res = scan_log(Source{read_then_shrink, &src}, st, verdict_sink(c),
				               block);
			} catch (const std::filesystem::filesystem_error &e) {
				close_log(src.file.fd);
				GTEST_SKIP()
				    << "the file cannot be cut while it is open: " << e.what();
			}
			close_log(src.file.fd);
			EXPECT_EQ(res.read_error, k.error) << what;
			EXPECT_EQ(verdict_finish(c, res, st, res.read_error), k.error ? 0 : 1)
			    << what;
			std::string written = read_back(out);
			EXPECT_EQ(read_back(err), "") << what;
			if (every) {
				JsonReport j = split_json(written);
				EXPECT_EQ(field(j.summary, "complete"), k.error ? "false" : "true")
				    << what;
				EXPECT_EQ(field(j.summary, "trouble"),
				          k.error ? "\"the log shrank while it was read\"" : "null")
				    << what;
			}
		}
}
} // namespace
