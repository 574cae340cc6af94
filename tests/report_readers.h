#ifndef NORMCHECK_REPORT_READERS_H
#define NORMCHECK_REPORT_READERS_H

// Readers of the report formats for the tests: each takes a report
// as it was written, throws Malformed where it is not a valid document of
// its format, and gives back what it holds in one shape, so that a test
// can hold every format to the scan's own results.

#include <stdexcept>
#include <string>
#include <vector>

struct Malformed : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// One test case as a report tells it. A format fills what it holds.
struct ReadCase {
	unsigned long long number = 0, line = 0, offset = 0;
	std::string name;    // JSON, JUnit, TAP: the case's name, decoded as text
	std::string text;    // the closing text, UTF-8 as the reader decoded it
	std::string message; // the failure message, or empty
	double computed = 0, expected = 0, tolerance = 0;
	std::string rule;
	bool has_difference = false;
	double difference = 0;
	bool has_margin = false;
	double margin = 0;
	bool pass = false;
	bool skip = false; // marked as skipped (JUnit <skipped/>, TAP # SKIP)
	bool near_miss = false;
	bool has_cpu = false;
	double cpu = 0, cpu_delta = 0;
	std::string time;                              // JUnit's time attribute
	unsigned long long warnings = 0;               // findings, those counted as "more" included
	std::vector<unsigned long long> warning_lines; // of those listed; 0: no line
};

struct ReadReport {
	std::string log;
	std::string key; // the JSON report's alone
	std::vector<ReadCase> cases;
	unsigned long long n_cases = 0, passed = 0, failed = 0, skipped = 0, near_misses = 0;
	bool has_worst = false;
	double worst_margin = 0;
	unsigned long long worst_case = 0;
	unsigned long long bytes = 0;
	bool complete = false;
	int verdict = -1;
	bool has_cpu = false;
	double cpu = 0;
	std::string time;                // JUnit's suite time
	unsigned long long findings = 0; // the count the summary gives
	unsigned long long warnings = 0; // findings that concern no case
	std::vector<unsigned long long> warning_lines;
	bool has_trouble = false; // JSON, text, TAP: why the log could not be read
	std::string trouble;
	bool log_point = false;  // JUnit and TAP: a failing test of the log as a whole
	bool log_error = false;  // JUnit: that test an error, not a failure
	std::string log_message; // JUnit and TAP: why that test fails
};

ReadReport read_json(const std::string &doc);
ReadReport read_tap(const std::string &doc);
ReadReport read_text(const std::string &doc);
// False where the tests are built without libxml2 (a cross build).
bool can_read_junit();
ReadReport read_junit(const std::string &doc);

// A GitHub Actions workflow command as the runner reads it: its name, its
// properties and its message, each unescaped.
struct GithubCommand {
	std::string name; // error, warning or notice
	bool has_file = false;
	std::string file;
	unsigned long long line = 0; // 0: none
	std::string title, message;
};

// Each line of the document as such a command; throws Malformed on a line
// that is not one, or not escaped as the runner unescapes it.
std::vector<GithubCommand> read_github_commands(const std::string &doc);
// The report of one log held together: the notice's counts, each case it
// annotates (the failing ones, the near misses) with its findings, the log's
// findings and its failure; throws Malformed where they disagree.
ReadReport read_github(const std::string &doc);
// Bytes as its annotations show the log's text: each byte that starts no
// well-formed UTF-8 sequence, and each control character, as \xNN.
std::string github_shown(const std::string &bytes);
// A path as its file property names it: only the bytes that start no
// well-formed sequence as \xNN.
std::string github_path(const std::string &bytes);

// A figure as the reports write it, read back in full: "nan", "inf",
// "-inf" or a decimal number, and nothing else.
double read_figure(const std::string &s);

// The figure that the text report shows a person for v, worked out with
// printf and read back: a margin or a relative change to 6 significant
// digits; seconds to 0.01 s, or to 4 significant digits where those are
// finer; -0 as 0.
double as_people_read(double v, bool seconds);

// Bytes as the reports take them: UTF-8 with each byte that starts no
// well-formed sequence replaced by U+FFFD.
std::string as_utf8(const std::string &bytes);
// The same, with the characters that XML 1.0 forbids also as U+FFFD.
std::string as_xml_chars(const std::string &bytes);
// The code points of valid UTF-8; throws Malformed on anything else.
std::vector<unsigned> code_points(const std::string &utf8);

#endif
