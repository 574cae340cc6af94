#include "run.h"

#include "baseline.h"
#include "broken_pipe.h"
#include "escape.h"
#include "log_check.h"
#include "log_key.h"
#include "merge.h"
#include "number.h"
#include "number_text.h"
#include "output_file.h"
#include "policy.h"
#include "progress.h"
#include "report_formats.h"
#include "report_out.h"
#include "scan.h"
#include "suite.h"
#include "tee.h"
#include "temp_file.h"
#include "terminal.h"
#include "trend.h"
#include "verdict_sink.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#ifndef NORMCHECK_VERSION
// Must be a string literal: the version text is made by joining it to the literals beside it.
#define NORMCHECK_VERSION "unknown"
#endif

namespace
{

const char USAGE[] = "usage: normcheck [OPTION]... LOG [SECONDS]\n";
const char MERGE_USAGE[] =
    "usage: normcheck --merge [--report=FORMAT [--output=FILE]] [--jobs=N] REPORT...\n";
const char TREND_USAGE[] = "usage: normcheck --trend [--report=FORMAT [--output=FILE]] [--jobs=N] "
                           "[--strict] [--drift=F] REPORT...\n";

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
    "Options, before LOG (\"--\" ends them); --name=VALUE may be --name VALUE:\n"
    "  --all              judge every test case, each failure on a line of its own\n"
    "  --strict           fail a log that lets a broken run pass (an unreadable\n"
    "                     norm, a case without a norm of its own, a cut line, ...)\n"
    "  --report=FORMAT    write a report of every case judged instead of the\n"
    "                     report line: ";
const char HELP_TAIL[] =
    "\n"
    "  --output=FILE      write the report to FILE, and the report line to\n"
    "                     standard output (\"-\": the report there instead)\n"
    "  --tee=FILE         copy the log to FILE as it is read\n"
    "  --warn-margin=F    a pass using more than F of its tolerance is a near\n"
    "                     miss in the report (0 < F <= 1, default 0.9)\n"
    "  --baseline=REPORT  compare each case with its own in REPORT, an earlier\n"
    "                     JSON report: same, moved, drifted, reference_changed,\n"
    "                     newly_failing, fixed, new or missing in the report;\n"
    "                     with --strict a drifted or missing case fails\n"
    "  --drift=F          a computed norm whose relative change from the\n"
    "                     baseline is beyond F has drifted (default 1e-06)\n"
    "  --root=DIR         key each log by its path from DIR, not from the current\n"
    "                     folder: the baseline's logs are matched by their keys\n"
    "  --atol=A           a case that fails the relative test passes where the\n"
    "                     norms differ by at most A (default 0: no floor)\n"
    "  --tolerances=FILE  judge by the rules of FILE (may be given again, the last\n"
    "                     file's rule deciding): 'PATTERN eps=F atol=F xfail skip',\n"
    "                     PATTERN matching LOG:NAME with *, ** and ?\n"
    "  --cpu-drift=F      a case whose CPU time grew by more than the fraction F\n"
    "                     of the baseline's is slower; with --strict it fails\n"
    "  --label=TEXT       the run's name in its report (a commit, a pipeline, a\n"
    "                     date), which --trend shows\n"
    "  --color=WHEN       failures in red, near misses and findings in yellow:\n"
    "                     auto (on a terminal, unless NO_COLOR is set), always\n"
    "                     or never (no progress line either); never in the\n"
    "                     report line of a log\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "normcheck --suite [OPTION]... LOG...: every LOG (a folder: the .log files\n"
    "under it) judged as its own call would, a line a log, then the verdict:\n"
    "  --jobs=N, -j N     on N threads (default: the CPUs the process may use)\n"
    "  --files-from=FILE  the logs named in FILE, one a line (--files0-from: NUL)\n"
    "  --seconds=S        each log's CPU time, and last S plus their sum\n"
    "  --quiet, -q        only the lines of the logs that failed or were not read\n"
    "  --null, -z         each line ended with NUL, and a path as its bytes\n"
    "  --shard=K/N        only the logs of shard K of N, by a hash of each key\n"
    "normcheck --merge [--report=FORMAT [--output=FILE]] [--jobs=N] REPORT...: the\n"
    "JSON reports of a suite's shards as one suite's report, byte for byte the\n"
    "report of one call on all their logs, read on up to N threads (--quiet and\n"
    "--null shape its lines as a suite's)\n"
    "normcheck --trend [--report=FORMAT [--output=FILE]] [--jobs=N] [--strict]\n"
    "[--drift=F] REPORT...: the JSON reports of N runs, oldest first, as each case's\n"
    "series and its state (steady, moved, drifting, flaky, newly_failing, fixed,\n"
    "appeared or vanished); the newest run's verdict, with --strict a drifting or\n"
    "flaky case a failure too\n"
    "\n"
    "Exit status: 0 passed, 1 a test case failed or the log held none,\n"
    "2 trouble (no log, a log that cannot be read, output that cannot be written).\n";

// What the command line asks for: a run on a log, or the help or the version.
enum class Action { RUN, HELP, VERSION };

struct Options {
	VerdictOptions verdict;
	const ReportFormat *report = nullptr; // null: no report
	const char *output = nullptr;         // "-": standard output
	const char *tee = nullptr;
	Action action = Action::RUN;
	SuiteOptions suite;
	bool merge = false;
	bool trend = false;
	bool drift_given = false;
	ColourWhen colour = ColourWhen::AUTO;
	const char *root = nullptr;           // --root: the folder keys are relative to
	std::vector<const char *> tolerances; // --tolerances, in order
	double atol = 0;                      // --atol
	bool atol_given = false;
};

// Standard error, and whether it is a terminal, where messages show the
// control bytes of the names they quote.
struct Err {
	std::FILE *f;
	bool terminal;
	const char *usage; // the single log's, or the merge's
};

// end follows the message in the same call; bad_usage passes the usage text there.
void say(const Err &err, const std::string &what, std::string_view end = "\n")
{
	put_message(err.f, err.terminal, "normcheck: " + what, end);
}

void warn(const Err &err, const char *what, int error)
{
	warn(err.f, what, error, err.terminal);
}

// Writes s to f; false, with a message, when it cannot.
bool put(std::FILE *f, const Err &err, const char *name, const std::string &s)
{
	errno = 0;
	if (std::fwrite(s.data(), 1, s.size(), f) == s.size() && std::fflush(f) == 0)
		return true;
	end_if_broken_pipe(f, errno);
	warn(err, name, errno ? errno : EIO);
	return false;
}

// True when all of s is one decimal number.
bool whole_number(const char *s, double &v)
{
	// A number followed by other text is refused, as the reading stops short of the end: "12x"
	// stops at the 'x'.
	const char *end = s + std::strlen(s);
	const char *stop = read_number(s, end, v);
	return stop == end;
}

int bad_usage(const Err &err, const std::string &what)
{
	say(err, what, std::string("\n") + err.usage);
	return STATUS_TROUBLE;
}

// What each option sets, from its name and value (null for an option
// without one); each returns what is wrong with the value, or an empty text.
std::string set_all(Options &opt, const char *, const char *)
{
	opt.verdict.all = true;
	return {};
}

std::string set_strict(Options &opt, const char *, const char *)
{
	opt.verdict.strict = true;
	return {};
}

std::string set_report(Options &opt, const char *, const char *value)
{
	// value is not null in the setters of options marked has_value: parse_options refuses such an
	// option without one.
	opt.report = find_report_format(value);
	if (!opt.report)
		return "--report: unknown format '" + std::string(value) + "' (" +
		       report_format_names() + ")";
	return {};
}

std::string set_output(Options &opt, const char *, const char *value)
{
	if (!*value)
		return "bad value for option '--output='";
	// "-" is let through here; run() turns it into standard output.
	opt.output = value;
	return {};
}

// The copy goes to a file: standard output carries the report line.
std::string set_tee(Options &opt, const char *, const char *value)
{
	if (!*value || std::strcmp(value, "-") == 0)
		return "bad value for option '--tee=" + std::string(value) + "'";
	opt.tee = value;
	return {};
}

std::string set_warn_margin(Options &opt, const char *, const char *value)
{
	double f;
	// f is looked at only once a number was read. The negated form also refuses a NaN, for which
	// both comparisons are false; 0 is refused and 1 accepted.
	if (!whole_number(value, f) || !(f > 0 && f <= 1))
		return "--warn-margin: '" + std::string(value) +
		       "' is not a number above 0 and at most 1";
	opt.verdict.warn_margin = f;
	return {};
}

std::string set_baseline(Options &opt, const char *, const char *value)
{
	if (!*value)
		return "bad value for option '--baseline='";
	// It is read from its end, then from its start: a file, not a stream.
	if (std::strcmp(value, "-") == 0)
		return "--baseline: standard input ('-') is not accepted: a baseline is a file";
	opt.verdict.baseline = value;
	return {};
}

std::string set_drift(Options &opt, const char *, const char *value)
{
	double f;
	if (!whole_number(value, f) || !(f >= 0 && f < HUGE_VAL))
		return "--drift: '" + std::string(value) + "' is not a finite number of at least 0";
	opt.verdict.drift = f;
	opt.drift_given = true;
	return {};
}

// UTF-8, which every format carries as it is (each quotes it its own way),
// so that a merge's report, read back from JSON, shows the label as the one
// call's does.
std::string set_label(Options &opt, const char *, const char *value)
{
	if (!*value)
		return "bad value for option '--label='";
	if (std::strlen(value) > LABEL_MAX_BYTES)
		return "--label: longer than " + std::to_string(LABEL_MAX_BYTES) + " bytes";
	if (!is_utf8(value))
		return "--label: '" + std::string(value) + "' is not UTF-8";
	opt.verdict.label = value;
	return {};
}

std::string set_atol(Options &opt, const char *, const char *value)
{
	double f;
	if (!whole_number(value, f) || !(f >= 0 && f < HUGE_VAL))
		return "--atol: '" + std::string(value) + "' is not a finite number of at least 0";
	opt.atol = f;
	opt.atol_given = true;
	return {};
}

std::string set_tolerances(Options &opt, const char *, const char *value)
{
	if (!*value)
		return "bad value for option '--tolerances='";
	if (std::strcmp(value, "-") == 0)
		return "--tolerances: standard input ('-') is not accepted: a policy is a file";
	opt.tolerances.push_back(value);
	return {};
}

std::string set_root(Options &opt, const char *, const char *value)
{
	if (!*value)
		return "bad value for option '--root='";
	opt.root = value;
	return {};
}

std::string set_cpu_drift(Options &opt, const char *, const char *value)
{
	double f;
	if (!whole_number(value, f) || !(f >= 0 && f < HUGE_VAL))
		return "--cpu-drift: '" + std::string(value) +
		       "' is not a finite number of at least 0";
	opt.verdict.cpu_drift = f;
	return {};
}

std::string set_colour(Options &opt, const char *, const char *value)
{
	if (!parse_colour_when(value, opt.colour))
		return "--color: unknown value '" + std::string(value) + "' (auto, always, never)";
	return {};
}

std::string set_merge(Options &opt, const char *, const char *)
{
	opt.merge = true;
	return {};
}

std::string set_trend(Options &opt, const char *, const char *)
{
	opt.trend = true;
	return {};
}

std::string set_help(Options &opt, const char *, const char *)
{
	opt.action = Action::HELP;
	return {};
}

std::string set_version(Options &opt, const char *, const char *)
{
	opt.action = Action::VERSION;
	return {};
}

// The suite's options, which the suite takes by their names.
std::string set_suite_option(Options &opt, const char *name, const char *value)
{
	// Stays empty unless the suite refuses the value, which parse_options takes as success.
	std::string bad;
	take_suite_option(name, value, opt.suite, bad);
	return bad;
}

// The options: a new one is a line here and a function above.
struct OptionSpec {
	const char *name;
	bool has_value; // --name=VALUE or --name VALUE, else --name alone
	// Gets the name too, since one setter may serve several rows, as set_suite_option does.
	std::string (*set)(Options &opt, const char *name, const char *value);
};

const OptionSpec OPTIONS[] = {
    {"--all", false, set_all},
    {"--strict", false, set_strict},
    {"--report", true, set_report},
    {"--output", true, set_output},
    {"--tee", true, set_tee},
    {"--warn-margin", true, set_warn_margin},
    {"--baseline", true, set_baseline},
    {"--drift", true, set_drift},
    {"--root", true, set_root},
    {"--atol", true, set_atol},
    {"--tolerances", true, set_tolerances},
    {"--cpu-drift", true, set_cpu_drift},
    {"--label", true, set_label},
    {"--color", true, set_colour},
    {"--merge", false, set_merge},
    {"--trend", false, set_trend},
    {"--help", false, set_help},
    {"--version", false, set_version},
    {"--suite", false, set_suite_option},
    {"--jobs", true, set_suite_option},
    {"--seconds", true, set_suite_option},
    {"--files-from", true, set_suite_option},
    {"--files0-from", true, set_suite_option},
    {"--quiet", false, set_suite_option},
    {"--null", false, set_suite_option},
    {"--shard", true, set_suite_option},
};

// An option by its name or, as getopt_long has it, by a prefix that only
// one name begins with; the exact name always wins. Sets what is wrong with
// the argument when there is none.
const OptionSpec *find_option(const std::string &name, const char *arg, std::string &bad)
{
	for (const OptionSpec &o : OPTIONS)
		if (name == o.name)
			return &o;
	std::vector<const OptionSpec *> found;
	for (const OptionSpec &o : OPTIONS)
		if (name.size() > 2 && std::strncmp(o.name, name.c_str(), name.size()) == 0)
			found.push_back(&o);
	if (found.size() == 1)
		return found[0];
	if (found.empty()) {
		bad = "unknown option '" + std::string(arg) + "'";
		return nullptr;
	}
	bad = "option '" + name + "' is ambiguous: ";
	for (size_t k = 0; k < found.size(); k++)
		bad += std::string(k == 0                 ? "'"
		                   : k + 1 < found.size() ? ", '"
		                                          : " or '") +
		       found[k]->name + "'";
	return nullptr;
}

// Whether the option that set sets (or a prefix of it) is among the
// options, their values passed over: --merge's or --trend's usage is the
// one shown.
bool asked(int argc, const char *const argv[], decltype(OptionSpec::set) set)
{
	for (int i = 1; i < argc && argv[i][0] == '-' && std::strcmp(argv[i], "--") != 0; i++) {
		const char *a = argv[i], *eq = std::strchr(a, '=');
		std::string bad;
		const OptionSpec *o =
		    std::strncmp(a, "--", 2) != 0
		        ? nullptr
		        : find_option(eq ? std::string(a, eq) : std::string(a), a, bad);
		if (o && o->set == set)
			return true;
		if ((o && o->has_value && !eq) || std::strcmp(a, "-j") == 0)
			i++;
	}
	return false;
}

// A trend reads reports: the options of judging logs are theirs. False,
// after the message, where one is given.
bool trend_options(const Options &opt, const Err &err)
{
	const VerdictOptions plain;
	const char *other = opt.merge           ? "--merge"
	                    : opt.suite.on      ? "--suite"
	                    : opt.suite.seconds ? "--seconds"
	                    : !opt.suite.lists.empty()
	                        ? opt.suite.lists[0].nul ? "--files0-from" : "--files-from"
	                    : opt.suite.style.quiet                        ? "--quiet"
	                    : opt.suite.style.null                         ? "--null"
	                    : opt.tee                                      ? "--tee"
	                    : opt.verdict.all                              ? "--all"
	                    : opt.verdict.baseline                         ? "--baseline"
	                    : opt.verdict.warn_margin != plain.warn_margin ? "--warn-margin"
	                    : opt.verdict.label                            ? "--label"
	                    : opt.verdict.cpu_drift >= 0                   ? "--cpu-drift"
	                    : opt.suite.shard.count                        ? "--shard"
	                    : opt.root                                     ? "--root"
	                    : !opt.tolerances.empty()                      ? "--tolerances"
	                    : opt.atol_given                               ? "--atol"
	                                                                   : nullptr;
	if (other)
		bad_usage(err, std::string("--trend reads reports: not with ") + other);
	return !other;
}

// Takes the options before the log in order, as getopt_long does: a value
// after "=" or as the next argument, the first bad option named, and the
// first --help or --version the end of them. Returns the index of the log
// argument, or -1 after a message on a bad option.
int parse_options(int argc, const char *const argv[], Options &opt, const Err &err)
{
	int i = 1;
	for (; i < argc; i++) {
		const char *a = argv[i];
		std::string bad;
		if (int took = take_suite_short_option(argc, argv, i, opt.suite,
		                                       opt.merge || opt.trend, bad)) {
			if (took < 0)
				return bad_usage(err, bad), -1;
			i += took - 1;
			continue;
		}
		if (std::strncmp(a, "--", 2) != 0)
			break;
		if (std::strcmp(a, "--") == 0)
			return i + 1;
		const char *eq = std::strchr(a, '=');
		const OptionSpec *o = find_option(eq ? std::string(a, eq) : std::string(a), a, bad);
		if (!o) {
			bad_usage(err, bad);
			return -1;
		}
		const char *value = eq ? eq + 1 : nullptr;
		if (value && !o->has_value) {
			bad_usage(err, "bad value for option '" + std::string(a) + "'");
			return -1;
		}
		// --name VALUE as --name=VALUE: the next argument, whatever it is.
		if (!value && o->has_value) {
			if (i + 1 == argc) {
				bad_usage(err, "option '" + std::string(a) + "' needs a value");
				return -1;
			}
			value = argv[++i];
		}
		bad = o->set(opt, o->name, value);
		if (!bad.empty()) {
			bad_usage(err, bad);
			return -1;
		}
		if (opt.action != Action::RUN)
			return i + 1;
	}
	if (opt.output && !opt.report) {
		bad_usage(err, "--output needs --report");
		return -1;
	}
	if (opt.trend)
		return trend_options(opt, err) ? i : -1;
	if (opt.verdict.label && !opt.report && !opt.merge) {
		bad_usage(err, "--label needs --report");
		return -1;
	}
	if (opt.drift_given && !opt.verdict.baseline) {
		bad_usage(err, "--drift needs --baseline");
		return -1;
	}
	if (opt.verdict.cpu_drift >= 0 && !opt.verdict.baseline && !opt.merge) {
		bad_usage(err, "--cpu-drift needs --baseline");
		return -1;
	}
	if (opt.merge) {
		// The shards' options are the merged report's.
		const VerdictOptions plain;
		const char *other = opt.suite.on            ? "--suite"
		                    : opt.suite.seconds     ? "--seconds"
		                    : opt.suite.shard.count ? "--shard"
		                    : !opt.suite.lists.empty()
		                        ? opt.suite.lists[0].nul ? "--files0-from" : "--files-from"
		                    : opt.tee                                      ? "--tee"
		                    : opt.verdict.all                              ? "--all"
		                    : opt.verdict.strict                           ? "--strict"
		                    : opt.verdict.baseline                         ? "--baseline"
		                    : opt.root                                     ? "--root"
		                    : opt.verdict.warn_margin != plain.warn_margin ? "--warn-margin"
		                    : opt.verdict.label                            ? "--label"
		                    : !opt.tolerances.empty()                      ? "--tolerances"
		                    : opt.atol_given                               ? "--atol"
		                    : opt.verdict.cpu_drift >= 0                   ? "--cpu-drift"
		                                                                   : nullptr;
		if (other) {
			bad_usage(err,
			          std::string("--merge takes the options of its reports, not ") +
			              other);
			return -1;
		}
		return i;
	}
	if (const char *name = needs_suite(opt.suite)) {
		bad_usage(err, std::string(name) + " needs --suite");
		return -1;
	}
	// An option after the log would be taken as SECONDS and silently not
	// set; after "--" it is SECONDS as written.
	if (!opt.suite.on && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) == 0) {
		bad_usage(err,
		          "'" + std::string(argv[i + 1]) + "' after LOG: options go before LOG");
		return -1;
	}
	return i;
}

// What a call works with once its options are parsed: where its output
// goes, and its operands.
struct Call {
	Options opt;
	Err err;
	std::FILE *out;
	bool out_terminal; // where lines show a path's controls
	const char *file;  // the report's file, or null: standard output
	std::vector<std::string> operands;
};

// The colours and the progress line, from --color and what the streams are.
void choose_looks(Call &k)
{
	// The report line of a log alone is never coloured: callers read it.
	k.opt.suite.style.colour = colour_on(k.opt.colour, k.out_terminal);
	k.opt.suite.err_colour = colour_on(k.opt.colour, k.err.terminal);
	// Progress goes to a real terminal alone: what stands in for one shows
	// how bytes look there, and takes no line redrawn in its own time.
	k.opt.suite.progress = progress_wanted(k.opt.colour, k.err.f);
}

int help_or_version(const Call &k)
{
	std::string text = k.opt.action == Action::HELP
	                       ? std::string(USAGE) + HELP_HEAD + report_format_names() + HELP_TAIL
	                       : std::string("normcheck " NORMCHECK_VERSION "\n");
	return put(k.out, k.err, "stdout", text) ? STATUS_PASS : STATUS_TROUBLE;
}

// --output=- is standard output, as "-" is everywhere: as without it; and
// so is standard output by another name, where the report and the lines of
// a suite would otherwise mix.
const char *report_file(const Options &opt, std::FILE *out)
{
	if (opt.output && std::strcmp(opt.output, "-") != 0 &&
	    !output_names_stream(opt.output, out))
		return opt.output;
	return nullptr;
}

int trend(const Call &k)
{
	std::string bad;
	int status = run_trend(k.opt.report ? k.opt.report->name : "text", k.file, k.operands,
	                       k.opt.suite.jobs, k.opt.verdict, k.opt.suite.progress, k.out,
	                       k.err.f, k.err.terminal, bad);
	return bad.empty() ? status : bad_usage(k.err, bad);
}

int merge(const Call &k)
{
	MergeCall call;
	call.format = k.opt.report;
	call.output = k.file;
	call.reports = k.operands;
	call.jobs = k.opt.suite.jobs;
	call.style = k.opt.suite.style;
	call.out = k.out;
	call.out_terminal = k.out_terminal;
	call.err = k.err.f;
	call.err_terminal = k.err.terminal;
	call.progress = k.opt.suite.progress;
	std::string bad;
	int status = run_merge(call, bad);
	return bad.empty() ? status : bad_usage(k.err, bad);
}

// The policy's files read and indexed: a file that cannot be read or a
// rule that does not parse is trouble before any log is read, and nothing
// is judged with half a policy.
bool load_policy(Call &k, Policy &policy)
{
	policy.atol = k.opt.atol;
	for (const char *file : k.opt.tolerances) {
		std::string why;
		if (!read_policy_file(policy, file, why)) {
			say(k.err, why);
			return false;
		}
	}
	policy_index(policy);
	policy.digest = policy_digest(policy);
	if (policy_on(&policy))
		k.opt.verdict.policy = &policy;
	return true;
}

// A baseline that cannot be read is trouble before any log is.
bool load_baseline(const Call &k, Baseline &baseline, Progress &progress)
{
	baseline.drift = k.opt.verdict.drift;
	progress_start(progress, k.opt.suite.progress ? k.err.f : nullptr);
	baseline.progress = &progress;
	std::string why;
	if (read_baseline(baseline, k.opt.verdict.baseline, why))
		return true;
	say(k.err, std::string(k.opt.verdict.baseline) + ": " + why);
	return false;
}

int suite(const Call &k, Baseline *baseline)
{
	std::string bad;
	int status = run_suite(k.opt.suite, k.opt.verdict, k.opt.report, k.file, k.operands, k.out,
	                       k.out_terminal, k.err.f, k.err.terminal, bad, baseline);
	return bad.empty() ? status : bad_usage(k.err, bad);
}

// The sink of a log alone, told its baseline where there is one.
void sink_for(const Call &k, VerdictSink &c, const char *path, const std::string &key,
              Baseline *baseline)
{
	c.opt = k.opt.verdict;
	c.err = k.err.f;
	c.err_terminal = k.err.terminal;
	c.err_colour = k.opt.suite.err_colour;
	c.log = std::strcmp(path, "-") == 0 ? "stdin" : path;
	c.whole_run = true;
	if (baseline) {
		// A report of one log is the baseline of the log judged, whatever
		// its path; a suite's logs are told apart by their keys.
		c.baseline = baseline;
		c.base_log = !baseline->suite && baseline->logs.size() == 1
		                 ? &baseline->logs[0]
		                 : baseline_log(*baseline, key);
	}
}

// The copy of --tee opened, where it overwrites neither the report nor the
// log; false after the message.
bool open_tee(const Call &k, Tee &tee, const char *path)
{
	const char *copy = k.opt.tee;
	if (k.opt.report && k.file && same_output(copy, k.file)) {
		say(k.err,
		    std::string(k.file) + ": the report would overwrite the copy of the log");
		return false;
	}
	if (is_the_log(copy, path)) {
		say(k.err, std::string(copy) + ": the copy would overwrite the log");
		return false;
	}
	if (!tee_open(tee, copy)) {
		warn(k.err, copy, errno ? errno : ENOENT);
		return false;
	}
	return true;
}

// A log's report: where it goes and its writer.
struct LogReport {
	ReportOut out;
	ReportWriter writer;
	OutputFile file;
};

// The report opened and begun, where it overwrites not the log; false
// after the message.
bool open_report(const Call &k, LogReport &r, VerdictSink &c, const char *path,
                 const std::string &key)
{
	if (k.file && is_the_log(k.file, path)) {
		say(k.err, std::string(k.file) + ": the report would overwrite the log");
		return false;
	}
	if (k.file && !output_open(r.file, k.file)) {
		say(k.err, output_open_failure(r.file, k.file, errno ? errno : ENOENT));
		return false;
	}
	r.out.f = k.file ? r.file.f : k.out;
	r.out.log = c.log;
	r.out.key = key;
	r.out.opt = k.opt.verdict;
	r.writer = k.opt.report->make(r.out);
	c.report = &r.writer;
	report_begin(r.writer);
	return true;
}

// The number SECONDS adds the CPU time to. One that is not a number counts
// as 0, as atof has it, and is a finding; a file's name there is a suite
// mistaken for a log, and said so.
double seconds_base(const Call &k, VerdictSink &c, const char *seconds)
{
	double base = 0;
	if (!seconds || whole_number(seconds, base))
		return base;
	struct stat named;
	if (stat(seconds, &named) == 0)
		say(k.err, "'" + std::string(seconds) +
		               "' was taken as SECONDS (--suite judges several logs)");
	verdict_finding(c, 0, "SECONDS '" + std::string(seconds) + "' is not a number");
	return parse_argument(seconds);
}

// The copy and the report closed, and the report line written where
// standard output does not carry the report; false where one failed, or
// where the temporary file that cases waited in failed (temp_error).
bool finish_outputs(const Call &k, Tee *tee, LogReport *report, const std::string &line,
                    int temp_error)
{
	bool whole = true;
	if (temp_error && !report) {
		warn(k.err, temp_folder_label().c_str(), temp_error);
		whole = false;
	}
	if (tee && tee_close(*tee)) {
		warn(k.err, k.opt.tee, tee->error);
		whole = false;
	}
	if (report) {
		ReportEnd end =
		    end_report(report->out, report->file, k.file != nullptr, temp_error);
		if (end.error) {
			warn(k.err,
			     end.temp ? temp_folder_label().c_str()
			     : k.file ? k.file
			              : "stdout",
			     end.error);
			whole = false;
		}
	}
	if ((!report || k.file) && !put(k.out, k.err, "stdout", line + '\n'))
		whole = false;
	return whole;
}

// A log alone: its verdict, or its CPU time added to SECONDS, on standard
// output, and its report.
int one_log(const Call &k, Baseline *baseline)
{
	if (k.operands.empty()) {
		std::fputs(USAGE, k.err.f);
		return STATUS_TROUBLE;
	}
	const char *path = k.operands[0].c_str();
	const char *seconds = k.operands.size() > 1 ? k.operands[1].c_str() : nullptr;
	const std::string key = log_key(path, k.opt.suite.keys);
	VerdictSink c;
	sink_for(k, c, path, key, baseline);
	pick_log_rules(c, key);
	Tee tee;
	if (k.opt.tee && !open_tee(k, tee, path))
		return STATUS_TROUBLE;
	LogReport report;
	if (k.opt.report && !open_report(k, report, c, path, key))
		return STATUS_TROUBLE;
	double sum_base = seconds_base(k, c, seconds);

	RunState st;
	ScanResult res;
	// The system's table of open files, which other processes free, is
	// waited for; the process's own limit is not: it holds no file to close.
	FileWait wait;
	wait.own_limit = false;
	int read_error = check_log(path, c, st, res, k.opt.tee ? &tee : nullptr, &wait);
	int verdict = verdict_finish(c, res, st, read_error);

	std::string line = seconds ? format_g(sum_base + st.CPUT) : std::to_string(verdict);
	bool whole = finish_outputs(k, k.opt.tee ? &tee : nullptr, c.report ? &report : nullptr,
	                            line, c.temp_error);
	if (read_error || !whole)
		return STATUS_TROUBLE;
	return verdict ? STATUS_PASS : STATUS_FAIL;
}

// The usage a usage error shows: --trend's, --merge's or a log's.
const char *usage_of(int argc, const char *const argv[])
{
	return asked(argc, argv, set_trend)   ? TREND_USAGE
	       : asked(argc, argv, set_merge) ? MERGE_USAGE
	                                      : USAGE;
}

} // namespace

int run(int argc, const char *const argv[], std::FILE *out, std::FILE *err_file,
        IsTerminal terminal)
{
	Call k{};
	k.err = {err_file, terminal(err_file), usage_of(argc, argv)};
	k.out = out;
	k.out_terminal = terminal(out);
	int li = parse_options(argc, argv, k.opt, k.err);
	if (li < 0)
		return STATUS_TROUBLE;
	choose_looks(k);
	if (k.opt.action != Action::RUN)
		return help_or_version(k);
	k.file = report_file(k.opt, out);
	k.operands.assign(argv + li, argv + argc);
	if (k.opt.suite.on && k.opt.tee)
		return bad_usage(k.err, "--tee copies one log, not a suite");
	if (k.opt.trend)
		return trend(k);
	if (k.opt.merge)
		return merge(k);
	k.opt.suite.keys = key_folders(current_folder(), k.opt.root);
	Policy policy;
	if (!load_policy(k, policy))
		return STATUS_TROUBLE;
	Baseline baseline;
	baseline.keys = k.opt.suite.keys;
	Progress progress;
	if (k.opt.verdict.baseline && !load_baseline(k, baseline, progress))
		return STATUS_TROUBLE;
	Baseline *base = k.opt.verdict.baseline ? &baseline : nullptr;
	return k.opt.suite.on ? suite(k, base) : one_log(k, base);
}
