#include "run.h"

#include "log_check.h"
#include "number.h"
#include "number_text.h"
#include "report_formats.h"
#include "report_out.h"
#include "scan.h"
#include "suite.h"
#include "verdict_sink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef NORMCHECK_VERSION
#define NORMCHECK_VERSION "unknown"
#endif

namespace
{

const char USAGE[] = "usage: normcheck [OPTION]... LOG [SECONDS]\n";

// The help, around the list of the report formats.
const char HELP_HEAD[] =
    "\n"
    "Reads the log of a numerical test run and judges every test case in it:\n"
    "the computed norm of each \"END TEST CASE\" line must match the line's\n"
    "\"NRM=\" within its \"EPS=\". The first failing test case is named on\n"
    "standard error and ends the scan. \"-\" reads the log from standard input.\n"
    "\n"
    "With LOG alone, prints 1 when every test case passed, else 0.\n"
    "With SECONDS, prints SECONDS plus the CPU time that the log reports.\n"
    "\n"
    "Options, before LOG (\"--\" ends them):\n"
    "  --all              judge every test case, each failure on a line of its own\n"
    "  --strict           fail a log that lets a broken run pass (an unreadable\n"
    "                     norm, a case without a norm of its own, a cut line, ...)\n"
    "  --report=FORMAT    write a report of every case judged instead of the\n"
    "                     report line: ";
const char HELP_TAIL[] =
    "\n"
    "  --output=FILE      write the report to FILE; the report line stays\n"
    "  --warn-margin=F    a pass using more than F of its tolerance is a near\n"
    "                     miss in the report (0 < F <= 1, default 0.9)\n"
    "  --help, --version  as the sole argument\n"
    "\n"
    "normcheck --suite [OPTION]... LOG...: every LOG (a folder: the .log files\n"
    "under it) judged as its own call would, a line a log, then the verdict:\n"
    "  --jobs=N, -j N     on N threads (default: the CPUs the process may use)\n"
    "  --files-from=FILE  the logs named in FILE, one a line (--files0-from: NUL)\n"
    "  --seconds=S        each log's CPU time, and last S plus their sum\n"
    "\n"
    "Exit status: 0 passed, 1 a test case failed or the log held none,\n"
    "2 trouble (no log, a log that cannot be read, output that cannot be written).\n";

struct Options {
	VerdictOptions verdict;
	const ReportFormat *report = nullptr; // null: no report
	const char *output = nullptr;
	SuiteOptions suite;
};

// Writes s to f; false, with a message, when it cannot.
bool put(std::FILE *f, std::FILE *err, const char *name, const std::string &s)
{
	errno = 0;
	if (std::fwrite(s.data(), 1, s.size(), f) == s.size() && std::fflush(f) == 0)
		return true;
	warn(err, name, errno ? errno : EIO);
	return false;
}

// True when all of s is one decimal number.
bool whole_number(const char *s, double &v)
{
	const char *end = s + std::strlen(s);
	const char *stop = read_number(s, end, v);
	return stop == end;
}

int bad_usage(std::FILE *err, const std::string &what)
{
	std::fprintf(err, "normcheck: %s\n%s", what.c_str(), USAGE);
	return STATUS_TROUBLE;
}

// Takes the options before the log; returns the index of the log argument,
// or -1 after a message on a bad one.
int parse_options(int argc, const char *const argv[], Options &opt, std::FILE *err)
{
	int i = 1;
	for (; i < argc; i++) {
		const char *a = argv[i];
		std::string bad;
		if (int took = take_suite_short_option(argc, argv, i, opt.suite, bad)) {
			if (took < 0)
				return bad_usage(err, bad), -1;
			i += took - 1;
			continue;
		}
		if (std::strncmp(a, "--", 2) != 0)
			break;
		if (std::strcmp(a, "--") == 0)
			return i + 1;
		// --help and --version are options only as the sole argument;
		// after them comes a log of that name, as it always did.
		if (i == 1 && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "--version") == 0))
			break;
		const char *eq = std::strchr(a, '=');
		std::string name = eq ? std::string(a, eq) : std::string(a);
		const char *value = eq ? eq + 1 : nullptr;
		if (int took = take_suite_option(name, value, opt.suite, bad)) {
			if (took < 0)
				return bad_usage(err, bad), -1;
		} else if ((name == "--all" || name == "--strict") && !value) {
			(name == "--all" ? opt.verdict.all : opt.verdict.strict) = true;
		} else if (name == "--report" && value) {
			opt.report = find_report_format(value);
			if (!opt.report) {
				bad_usage(err, "--report: unknown format '" + std::string(value) +
				                   "' (" + report_format_names() + ")");
				return -1;
			}
		} else if (name == "--output" && value && *value) {
			opt.output = value;
		} else if (name == "--warn-margin" && value) {
			double f;
			if (!whole_number(value, f) || !(f > 0 && f <= 1)) {
				bad_usage(err, "--warn-margin: '" + std::string(value) +
				                   "' is not a number above 0 and at most 1");
				return -1;
			}
			opt.verdict.warn_margin = f;
		} else {
			bool known = name == "--all" || name == "--strict" || name == "--report" ||
			             name == "--output" || name == "--warn-margin";
			bad_usage(err, known ? "bad value for option '" + std::string(a) + "'"
			                     : "unknown option '" + std::string(a) + "'");
			return -1;
		}
	}
	if (opt.output && !opt.report) {
		bad_usage(err, "--output needs --report");
		return -1;
	}
	if (const char *name = needs_suite(opt.suite)) {
		bad_usage(err, std::string(name) + " needs --suite");
		return -1;
	}
	return i;
}

} // namespace

int run(int argc, const char *const argv[], std::FILE *out, std::FILE *err)
{
	if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
		return put(out, err, "stdout",
		           std::string(USAGE) + HELP_HEAD + report_format_names() + HELP_TAIL)
		           ? STATUS_PASS
		           : STATUS_TROUBLE;
	if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
		return put(out, err, "stdout", "normcheck " NORMCHECK_VERSION "\n")
		           ? STATUS_PASS
		           : STATUS_TROUBLE;
	Options opt;
	int li = parse_options(argc, argv, opt, err);
	if (li < 0)
		return STATUS_TROUBLE;
	if (opt.suite.on) {
		std::string bad;
		int status =
		    run_suite(opt.suite, opt.verdict, opt.report, opt.output,
		              std::vector<std::string>(argv + li, argv + argc), out, err, bad);
		return bad.empty() ? status : bad_usage(err, bad);
	}
	if (li >= argc) {
		std::fputs(USAGE, err);
		return STATUS_TROUBLE;
	}
	const char *path = argv[li];
	const char *seconds = li + 1 < argc ? argv[li + 1] : nullptr;

	VerdictSink c;
	c.opt = opt.verdict;
	c.err = err;
	c.log = std::strcmp(path, "-") == 0 ? "stdin" : path;
	ReportOut report;
	ReportWriter writer;
	std::FILE *report_file = nullptr;
	if (opt.report) {
		if (opt.output && is_the_log(opt.output, path)) {
			std::fprintf(err, "normcheck: %s: the report would overwrite the log\n",
			             opt.output);
			return STATUS_TROUBLE;
		}
		if (opt.output) {
			report_file = std::fopen(opt.output, "wb");
			if (!report_file) {
				warn(err, opt.output, errno ? errno : ENOENT);
				return STATUS_TROUBLE;
			}
		}
		report.f = report_file ? report_file : out;
		report.log = c.log;
		writer = opt.report->make(report);
		c.report = &writer;
		report_begin(writer);
	}
	double sum_base = 0;
	if (seconds && !whole_number(seconds, sum_base)) {
		struct stat file;
		if (stat(seconds, &file) == 0)
			std::fprintf(
			    err,
			    "normcheck: '%s' was taken as SECONDS (--suite judges several logs)\n",
			    seconds);
		sum_base = parse_argument(seconds);
		verdict_finding(c, 0, "SECONDS '" + std::string(seconds) + "' is not a number");
	}

	RunState st;
	ScanResult res;
	int read_error = check_log(path, c, st, res);
	int verdict = verdict_finish(c, res, st, read_error);

	bool trouble = read_error != 0;
	const char *report_name = opt.output ? opt.output : "stdout";
	if (c.report) {
		if (!report.error && std::fflush(report.f) != 0)
			report.error = errno ? errno : EIO;
		if (report_file && std::fclose(report_file) != 0 && !report.error)
			report.error = errno ? errno : EIO;
		if (report.error) {
			warn(err, report_name, report.error);
			trouble = true;
		}
	}
	if (!c.report || opt.output) {
		std::string line = seconds ? format_g(sum_base + st.CPUT) : std::to_string(verdict);
		if (!put(out, err, "stdout", line + '\n'))
			trouble = true;
	}
	if (trouble)
		return STATUS_TROUBLE;
	return verdict ? STATUS_PASS : STATUS_FAIL;
}
