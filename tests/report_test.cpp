// Every report format read back by a reader of its own and held to the
// scan's results: the counts, every case's figures bit for bit, the texts
// after their quoting, on the fixtures, on random hostile logs and on
// hostile names and arguments.

#include "file_bytes.h"
#include "number_text.h"
#include "random_logs.h"
#include "report_formats.h"
#include "report_out.h"
#include "report_readers.h"
#include "run.h"
#include "run_in_process.h"
#include "scan.h"
#include "scan_outcome.h"
#include "scratch.h"
#include "sink.h"
#include "temp_file.h"
#include "verdict_sink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace
{

namespace fs = std::filesystem;

bool same_figure(double a, double b)
{
	return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_figure(double got, double want, const std::string &what)
{
	EXPECT_TRUE(same_figure(got, want))
	    << what << ": read " << format_shortest(got) << ", scan " << format_shortest(want);
}

// --- What the scan says ------------------------------------------------

using Lines = std::vector<unsigned long long>;

struct WantCase {
	Seen seen;
	std::string text;    // without its line end
	std::string name;    // as the reports name it
	std::string message; // the failure message, when the acceptance test failed
	bool accepted = false, pass = false;
	bool has_margin = false;
	double margin = 0;
	bool near_miss = false;
	bool has_cpu = false;
	double cpu_delta = 0;
	Lines findings; // the line of each finding that concerns it, in order
};

struct Want {
	std::vector<WantCase> cases;
	unsigned long long passed = 0, failed = 0, skipped = 0, near_misses = 0;
	bool has_worst = false;
	double worst_margin = 0;
	unsigned long long worst_case = 0;
	unsigned long long bytes = 0;
	bool complete = false;
	int verdict = 0;
	bool has_cpu = false;
	double cpu = 0;
	unsigned long long findings = 0; // what --strict would report
	Lines log_findings;              // those that concern no case (0: no line)
	bool log_fails = false;          // the log fails a test of its own
};

const double WARN_MARGIN = 0.9; // the default where a report is written

// A case's name worked out afresh: its closing text with the marker and the
// first NRM= and EPS=, each with the word after it, blanked out, its words
// joined by one space; "case N" where no letter, digit or byte beyond ASCII
// is left; cut to 100 bytes, the last three "...".
std::string want_name(const std::string &text, size_t number)
{
	auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
	std::string t = text;
	auto blank_out = [&](size_t from, size_t to) {
		std::fill(t.begin() + long(from), t.begin() + long(to), ' ');
	};
	size_t m = text.find("END TEST CASE");
	for (const char *f : {"NRM=", "EPS="}) {
		size_t at = text.find(f), p = at + 4;
		if (at == std::string::npos)
			continue;
		while (p < text.size() && blank(text[p]))
			p++;
		while (p < text.size() && !blank(text[p]))
			p++;
		blank_out(at, p);
	}
	if (m != std::string::npos)
		blank_out(m, m + 13);
	std::string name;
	bool word = false;
	for (size_t i = 0; i < t.size();) {
		size_t j = i;
		while (j < t.size() && !blank(t[j]))
			j++;
		if (j > i)
			name += (name.empty() ? "" : " ") + t.substr(i, j - i);
		i = j + 1;
	}
	for (char c : name)
		word = word || std::isalnum((unsigned char)c) || (unsigned char)c >= 0x80;
	if (!word)
		return "case " + std::to_string(number);
	if (name.size() > 100) {
		// Not inside a character: before the byte that starts one.
		size_t n = 97;
		while (n > 0 && ((unsigned char)name[n] & 0xC0) == 0x80)
			n--;
		name.resize(n);
		while (!name.empty() && name.back() == ' ')
			name.pop_back();
		name += "...";
	}
	return name;
}

// The same as the checker ought to conclude, worked out afresh from the
// events of the scan. A finding belongs to the case of its closing line
// (a field found later in that line too), else to the next case, else to
// the log as a whole.
Want want_of(const std::string &log, bool all, bool strict, bool bad_seconds)
{
	Outcome o = fast_scan(log, BLOCK, true, all);
	Want w;
	bool open = false;
	unsigned long long open_line = 0;
	double last_cpu = 0;
	Lines pending;
	if (bad_seconds)
		w.log_findings.push_back(0);
	for (const Seen &s : o.events) {
		// A time line shows in the run state; the sink is told only
		// those with findings.
		w.has_cpu = w.has_cpu || s.st.time_seen;
		if (s.ev.kind == EV_NORM)
			open = true, open_line = s.ev.line;
		if (s.ev.kind == EV_CASE) {
			open = false;
			WantCase c;
			c.seen = s;
			c.text = s.text;
			while (!c.text.empty() && (c.text.back() == '\n' || c.text.back() == '\r'))
				c.text.pop_back();
			c.name = want_name(c.text, w.cases.size() + 1);
			c.findings.swap(pending);
			w.cases.push_back(c);
		}
		// Every finding of a closing line or of a field later in it is the
		// case's, but for a closing marker not judged.
		bool own = s.ev.kind == EV_CASE || s.ev.kind == EV_FIELD;
		for (unsigned bit = 1; bit; bit <<= 1)
			if (s.ev.findings & bit)
				(own && !(bit & (F_MARKER_CUT | F_MARKER_HIDDEN))
				     ? w.cases.back().findings
				     : pending)
				    .push_back(s.ev.line);
		if (s.ev.kind != EV_CASE)
			continue;
		WantCase &c = w.cases.back();
		const RunState &st = s.st;
		for (double v : {st.norm, st.target_nrm, st.target_eps})
			if (!std::isfinite(v))
				c.findings.push_back(s.ev.line);
		c.accepted = s.ev.judgement.verdict != 0;
		if (!c.accepted) {
			Event ev = s.ev;
			ev.text = s.text.data();
			ev.text_len = s.text.size();
			c.message = failure_message(ev, st);
		}
		c.has_margin = s.ev.judgement.rule == RULE_RELATIVE && st.target_eps > 0;
		c.margin = c.has_margin ? s.ev.judgement.difference / st.target_eps : 0;
		c.has_cpu = w.has_cpu;
		c.cpu_delta = st.CPUT - last_cpu;
		last_cpu = st.CPUT;
	}
	// A last line cut off before its line end: its case's, where it is the
	// last case's closing line, else the log's (below).
	bool open_line_own = (all || !o.failed) && o.open_line && !w.cases.empty() &&
	                     w.cases.back().seen.ev.line == o.open_line;
	if (open_line_own)
		w.cases.back().findings.push_back(o.open_line);
	for (WantCase &c : w.cases) {
		c.pass = c.accepted && !(strict && !c.findings.empty());
		c.near_miss = c.pass && c.has_margin && c.margin > WARN_MARGIN;
		w.passed += c.pass;
		w.failed += !c.pass;
		w.skipped += c.pass && c.seen.ev.judgement.rule == RULE_SKIP;
		w.near_misses += c.near_miss;
		w.findings += c.findings.size();
	}
	// The worst margin: the first that is NaN, else the first of the largest.
	auto nan_at = std::find_if(w.cases.begin(), w.cases.end(), [](const WantCase &c) {
		return c.has_margin && std::isnan(c.margin);
	});
	auto worst = nan_at;
	for (auto it = w.cases.begin(); nan_at == w.cases.end() && it != w.cases.end(); it++)
		if (it->has_margin && (worst == w.cases.end() || it->margin > worst->margin))
			worst = it;
	if (worst != w.cases.end()) {
		w.has_worst = true;
		w.worst_margin = worst->margin;
		w.worst_case = (unsigned long long)(worst - w.cases.begin()) + 1;
	}
	w.has_cpu = w.has_cpu || o.time_seen;
	w.bytes = (unsigned long long)o.stop;
	w.complete = all || !o.failed;
	w.log_findings.insert(w.log_findings.end(), pending.begin(), pending.end());
	if (w.complete && o.open_line && !open_line_own)
		w.log_findings.push_back(o.open_line);
	if (w.complete && w.cases.empty())
		w.log_findings.push_back(0);
	else if (w.complete && open)
		w.log_findings.push_back(open_line);
	w.findings += w.log_findings.size();
	w.verdict = w.complete && !o.failed && o.verdict && !(strict && w.findings);
	w.log_fails = (!w.verdict && !w.failed) || (strict && !w.log_findings.empty());
	w.cpu = o.CPUT;
	return w;
}

// --- normcheck in-process ------------------------------------------------

std::string slurp(std::FILE *f)
{
	std::string s;
	std::rewind(f);
	char buf[1 << 16];
	for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
		s.append(buf, n);
	return s;
}

struct Ran {
	int status = -1;
	std::string out, err, report;
};

// One way to ask for a report, and what the report then must say.
struct Mode {
	bool all, strict, to_file;
};
const Mode modes[] = {
    {true, false, false}, {false, false, true}, {true, true, true}, {false, true, false}};

const char *const format_names[] = {"text", "json", "junit", "tap", "github"};

// normcheck on a log, its files in dir.
Ran run_report(const fs::path &dir, const std::string &log_path, const char *format, const Mode &m,
               const char *seconds = nullptr)
{
	std::vector<std::string> args = {"normcheck", std::string("--report=") + format};
	fs::path report = dir / (std::string("report.") + format);
	if (m.all)
		args.push_back("--all");
	if (m.strict)
		args.push_back("--strict");
	if (m.to_file)
		args.push_back("--output=" + report.string());
	args.push_back(log_path);
	if (seconds)
		args.push_back(seconds);
	std::vector<const char *> argv;
	for (const std::string &a : args)
		argv.push_back(a.c_str());
	// Files of the test's own: tmpfile() may fail where tests run side by
	// side (Wine makes its files in one folder).
	std::FILE *out = std::fopen((dir / "stdout").string().c_str(), "w+b");
	std::FILE *err = std::fopen((dir / "stderr").string().c_str(), "w+b");
	if (!out || !err)
		throw std::runtime_error("cannot make the files for standard output and error");
	Ran r;
	r.status = run(int(argv.size()), argv.data(), out, err);
	r.out = slurp(out);
	r.err = slurp(err);
	std::fclose(out);
	std::fclose(err);
	r.report = m.to_file ? read_file(report.string()) : r.out;
	return r;
}

// --- The report held to the scan ------------------------------------------

// What each format holds of a case beyond the common figures.
struct Holds {
	bool offset, text, message, difference, cpu, summary_cpu, worst, log_point;
};

Holds holds(const std::string &format)
{
	if (format == "json")
		return {true, true, false, true, true, true, true, false};
	if (format == "junit")
		return {true, true, true, true, false, false, false, true};
	if (format == "tap")
		return {true, true, true, true, true, false, true, true};
	if (format == "github")
		return {false, false, true, false, false, true, true, true};
	return {false, false, true, false, false, true, true, false};
}

// A figure's time in JUnit: a CPU time that a reader can take, to the
// millisecond, else 0.
void expect_time(const std::string &time, bool has, double v, const std::string &at)
{
	double t = read_figure(time);
	if (has && v > 0 && v < 1e300)
		EXPECT_LE(std::fabs(t - v), 0.0005 + v * 1e-15) << at << " time " << time;
	else
		EXPECT_EQ(t, 0) << at << " time " << time;
}

// A figure of the text table: the shortest form where it fits in 13
// characters (as the reader holds it to), else at least 6 digits of it.
void expect_text_figure(double got, double want, const std::string &what)
{
	if (format_shortest(want).size() <= 13 || !std::isfinite(want))
		expect_figure(got, want, what);
	else
		EXPECT_LE(std::fabs(got - want), std::fabs(want) * 5e-6)
		    << what << ": read " << format_shortest(got) << ", scan "
		    << format_shortest(want);
}

// The findings listed (the first 20) are those found, on their lines.
void expect_findings(unsigned long long n, const Lines &listed, const Lines &want,
                     const std::string &at)
{
	EXPECT_EQ(n, want.size()) << at << " findings";
	Lines first(want.begin(), want.begin() + long(std::min<size_t>(want.size(), 20)));
	EXPECT_EQ(listed, first) << at << " the lines of the findings";
}

// Why a case or the log fails for its findings alone: the first of them,
// on its line, and how many more.
void expect_finding_failure(const std::string &message, const Lines &findings,
                            const std::string &at)
{
	ASSERT_FALSE(findings.empty()) << at;
	std::string line = findings[0] ? "line " + std::to_string(findings[0]) + ": " : "";
	EXPECT_EQ(message.rfind(line, 0), 0u) << at << ": " << message;
	size_t more = findings.size() - 1;
	std::string tail = more == 0   ? ""
	                   : more == 1 ? ", and 1 more finding"
	                               : ", and " + std::to_string(more) + " more findings";
	if (more)
		EXPECT_TRUE(message.size() > tail.size() &&
		            message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
		    << at << ": " << message;
	else
		EXPECT_EQ(message.find(", and "), std::string::npos) << at << ": " << message;
}

void expect_case(const ReadCase &c, const WantCase &w, size_t i, const std::string &format,
                 const std::string &at)
{
	Holds h = holds(format);
	const RunState &st = w.seen.st;
	const Judgement &j = w.seen.ev.judgement;
	EXPECT_EQ(c.number, i + 1) << at;
	// GitHub's annotations of a passing case's findings alone leave out
	// its line.
	if (format != "github" || c.line || !w.pass || w.near_miss) {
		EXPECT_EQ(c.line, w.seen.ev.line) << at;
	}
	EXPECT_EQ(c.pass, w.pass) << at;
	if (format == "github") {
		// Its annotations: a failing case's message, a near miss's figures.
		EXPECT_EQ(c.near_miss, w.near_miss) << at;
		EXPECT_EQ(c.name, github_shown(w.name)) << at;
		expect_findings(c.warnings, c.warning_lines, w.findings, at);
		if (!w.accepted) {
			EXPECT_EQ(c.message, github_shown(w.message)) << at;
		} else if (!w.pass) {
			expect_finding_failure(c.message, w.findings, at);
		}
		if (w.near_miss) {
			expect_figure(c.computed, st.norm, at + " computed");
			expect_figure(c.expected, st.target_nrm, at + " expected");
			expect_figure(c.tolerance, st.target_eps, at + " tolerance");
			expect_figure(c.margin, w.margin, at + " margin");
		}
		return;
	}
	EXPECT_EQ(c.rule, j.rule == RULE_SKIP        ? "skip"
	                  : j.rule == RULE_ONE_SIDED ? "one-sided"
	                                             : "relative")
	    << at;
	if (format == "text") {
		expect_text_figure(c.computed, st.norm, at + " computed");
		expect_text_figure(c.expected, st.target_nrm, at + " expected");
		expect_text_figure(c.tolerance, st.target_eps, at + " tolerance");
	} else {
		expect_figure(c.computed, st.norm, at + " computed");
		expect_figure(c.expected, st.target_nrm, at + " expected");
		expect_figure(c.tolerance, st.target_eps, at + " tolerance");
	}
	EXPECT_EQ(c.has_margin, w.has_margin) << at;
	if (c.has_margin && w.has_margin)
		(format == "text" ? expect_text_figure : expect_figure)(c.margin, w.margin,
		                                                        at + " margin");
	EXPECT_EQ(c.near_miss, w.near_miss) << at;
	if (format == "junit" || format == "tap" || format == "text") {
		EXPECT_EQ(c.skip, w.pass && j.rule == RULE_SKIP) << at;
	}
	if (format == "json" || format == "tap") {
		EXPECT_EQ(c.name, as_utf8(w.name)) << at;
	} else if (format == "junit") {
		EXPECT_EQ(c.name, as_xml_chars(w.name)) << at;
	}
	if (h.offset) {
		EXPECT_EQ(c.offset, w.seen.ev.offset) << at;
	}
	if (h.text) {
		EXPECT_EQ(c.text, format == "junit" ? as_xml_chars(w.text) : as_utf8(w.text)) << at;
	}
	if (h.difference) {
		EXPECT_EQ(c.has_difference, j.rule == RULE_RELATIVE) << at;
		if (c.has_difference)
			expect_figure(c.difference, j.difference, at + " difference");
	}
	if (h.cpu) {
		EXPECT_EQ(c.has_cpu, w.has_cpu) << at;
		if (c.has_cpu && w.has_cpu) {
			expect_figure(c.cpu, st.CPUT, at + " cpu");
			expect_figure(c.cpu_delta, w.cpu_delta, at + " cpu_delta");
		}
	}
	if (format == "junit")
		expect_time(c.time, w.has_cpu, w.cpu_delta, at);
	expect_findings(c.warnings, c.warning_lines, w.findings, at);
	if (h.message && format == "text") {
		// The terminal's escapes cannot be undone; its frame can be read.
		// Only a failing acceptance test has a message there.
		if (w.message.empty()) {
			EXPECT_EQ(c.message, "") << at;
		} else
			EXPECT_TRUE(c.message.rfind("[FAILED]: ", 0) == 0 &&
			            c.message.size() >= w.message.size() - w.text.size())
			    << at << ": " << c.message;
	} else if (h.message && !w.accepted) {
		EXPECT_EQ(c.message,
		          format == "junit" ? as_xml_chars(w.message) : as_utf8(w.message))
		    << at;
	} else if (h.message && !w.pass) {
		expect_finding_failure(c.message, w.findings, at);
	} else if (h.message) {
		EXPECT_EQ(c.message, "") << at;
	}
}

void expect_report(const ReadReport &r, const Want &w, const std::string &format,
                   const std::string &log_name, const std::string &at)
{
	Holds h = holds(format);
	// GitHub's annotations are of the failing cases, the near misses and
	// the cases with findings.
	std::vector<size_t> listed;
	for (size_t i = 0; i < w.cases.size(); i++)
		if (format != "github" || !w.cases[i].pass || w.cases[i].near_miss ||
		    !w.cases[i].findings.empty())
			listed.push_back(i);
	ASSERT_EQ(r.cases.size(), listed.size()) << at;
	for (size_t k = 0; k < r.cases.size(); k++)
		expect_case(r.cases[k], w.cases[listed[k]], listed[k], format,
		            at + ", case " + std::to_string(listed[k] + 1));
	EXPECT_EQ(r.n_cases, w.cases.size()) << at;
	EXPECT_EQ(r.passed, w.passed) << at;
	EXPECT_EQ(r.failed, w.failed) << at;
	EXPECT_EQ(r.skipped, w.skipped) << at;
	EXPECT_EQ(r.near_misses, w.near_misses) << at;
	EXPECT_EQ(r.findings, w.findings) << at;
	if (h.worst) {
		EXPECT_EQ(r.has_worst, w.has_worst) << at;
		// The text report's summary is for people: its figures rounded.
		if (r.has_worst && w.has_worst) {
			expect_figure(r.worst_margin,
			              format == "text" ? as_people_read(w.worst_margin, false)
			                               : w.worst_margin,
			              at + " worst margin");
			EXPECT_EQ(r.worst_case, w.worst_case) << at;
		}
	}
	EXPECT_EQ(r.bytes, w.bytes) << at;
	EXPECT_EQ(r.complete, w.complete) << at;
	EXPECT_EQ(r.verdict, w.verdict) << at;
	EXPECT_FALSE(r.has_trouble) << at << ": " << r.trouble;
	if (h.summary_cpu) {
		EXPECT_EQ(r.has_cpu, w.has_cpu) << at;
		if (r.has_cpu && w.has_cpu)
			expect_figure(r.cpu, format == "text" ? as_people_read(w.cpu, true) : w.cpu,
			              at + " cpu");
	}
	if (format == "junit")
		expect_time(r.time, w.has_cpu, w.cpu, at + " suite");
	if (h.log_point) {
		EXPECT_EQ(r.log_point, w.log_fails) << at;
		EXPECT_FALSE(r.log_error) << at;
		if (r.log_point && w.log_fails)
			expect_finding_failure(r.log_message, w.log_findings, at + " the log");
	}
	expect_findings(r.warnings, r.warning_lines, w.log_findings, at + " the log's");
	if (format == "json") {
		EXPECT_EQ(r.log, as_utf8(log_name)) << at;
	} else if (format == "github") {
		EXPECT_EQ(r.log, github_shown(log_name)) << at;
	} else if (format == "junit") {
		EXPECT_EQ(r.log, as_xml_chars(log_name)) << at;
	}
}

ReadReport read_report(const std::string &format, const std::string &doc)
{
	if (format == "json")
		return read_json(doc);
	if (format == "junit")
		return read_junit(doc);
	if (format == "tap")
		return read_tap(doc);
	if (format == "github")
		return read_github(doc);
	return read_text(doc);
}

// Every mode of one format on a log file: the document is valid, and holds
// what the scan found. The reports go to dir.
void check_format(const fs::path &dir, const std::string &format, const std::string &path,
                  const std::string &what, const char *seconds = nullptr)
{
	std::string log = read_file(path);
	for (const Mode &m : modes) {
		std::string at = what + " (" + format + (m.all ? ", all" : "") +
		                 (m.strict ? ", strict" : "") + (m.to_file ? ", to a file" : "") +
		                 ")";
		// The tests pass only SECONDS that are no number.
		Want w = want_of(log, m.all, m.strict, seconds != nullptr);
		Ran ran = run_report(dir, path, format.c_str(), m, seconds);
		EXPECT_EQ(ran.status, w.verdict ? STATUS_PASS : STATUS_FAIL) << at << "\n"
		                                                             << ran.err;
		if (m.to_file && !seconds) {
			EXPECT_EQ(ran.out, std::to_string(w.verdict) + "\n") << at;
		}
		ReadReport r;
		try {
			r = read_report(format, ran.report);
		} catch (const Malformed &e) {
			ADD_FAILURE() << at << ": not a valid report: " << e.what() << "\n"
			              << ran.report.substr(0, 4000);
			continue;
		}
		expect_report(r, w, format, path, at);
		// Every annotation names the log as its file, the runner's way.
		if (format != "github")
			continue;
		for (const GithubCommand &c : read_github_commands(ran.report)) {
			if (c.name != "notice") {
				EXPECT_EQ(c.file, github_path(path)) << at << ": " << c.title;
			}
		}
	}
}

// The logs of the table: the fixtures, hostile ones among them, and the
// examples.
std::vector<fs::path> fixtures()
{
	std::vector<fs::path> logs;
	for (const char *dir : {NORMCHECK_DATA, NORMCHECK_EXAMPLES})
		for (const auto &e : fs::recursive_directory_iterator(dir))
			if (e.is_regular_file() &&
			    (e.path().extension() == ".log" || e.path().extension() == ".bin"))
				logs.push_back(e.path());
	std::sort(logs.begin(), logs.end());
	return logs;
}

void check_fixtures(const std::string &format)
{
	std::vector<fs::path> logs = fixtures();
	ASSERT_GT(logs.size(), 30u);
	Scratch s;
	for (const fs::path &p : logs)
		check_format(s.dir, format, p.string(), p.filename().string());
}

// Random logs, hard on the scan, with hostile bytes strewn in.
std::string hostile_log(std::mt19937_64 &rng)
{
	static const char *bits[] = {"\xff",
	                             "\xc0\xaf",
	                             "\xed\xa0\x80",
	                             "\xe2\x82",
	                             "\x01",
	                             "\x1b[1m",
	                             "\"",
	                             "<",
	                             "&",
	                             "]]>",
	                             "\\",
	                             "\r",
	                             "\xc2\x85",
	                             "\xe2\x80\xa8",
	                             "\xef\xbf\xbe",
	                             "\x7f",
	                             "\t",
	                             "'",
	                             "# ",
	                             ": "};
	std::string log = random_log(rng);
	for (size_t n = rng() % 40; n > 0; n--) {
		const char *b = bits[rng() % (sizeof bits / sizeof *bits)];
		log.insert(rng() % (log.size() + 1), b);
	}
	if (rng() % 4 == 0)
		log.insert(rng() % (log.size() + 1), 1, '\0');
	return log;
}

void check_random(const std::string &format)
{
	std::mt19937_64 rng(8);
	Scratch s;
	fs::path p = s.dir / "random.log";
	for (int i = 0; i < 60; i++) {
		std::string log = hostile_log(rng);
		std::ofstream(p, std::ios::binary) << log;
		check_format(s.dir, format, p.string(), "random log " + std::to_string(i));
		if (testing::Test::HasFailure())
			break;
	}
}

// Doubles of every kind, from their bits, as the log writes them: each
// figure must read back from the report to the same bits.
void check_figures(const std::string &format)
{
	std::mt19937_64 rng(13);
	std::string log;
	char buf[256];
	for (int i = 0; i < 400; i++) {
		double v[4];
		for (double &x : v) {
			std::uint64_t bits = rng();
			if (rng() % 3 == 0) // near 1, where norms live
				bits = (bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000;
			std::memcpy(&x, &bits, sizeof x);
		}
		std::snprintf(
		    buf, sizeof buf,
		    "Check NRM= %.17g\nEND TEST CASE NRM=%.17g EPS=%.17g\n(CPU,REAL): %.17g 0\n",
		    v[0], v[rng() % 2 ? 0 : 1], i % 5 ? std::fabs(v[2]) : v[2], v[3]);
		log += buf;
	}
	// The log's CPU time, which the summary shows, a negative fraction: it
	// starts like "-0", and needs no ".0" after it.
	log += "(CPU,REAL): -0.0625 0\n";
	Scratch s;
	fs::path p = s.dir / "figures.log";
	std::ofstream(p, std::ios::binary) << log;
	check_format(s.dir, format, p.string(), "random figures");
}

#ifndef _WIN32
// A log whose name is hostile too, and a hostile SECONDS argument, which
// --strict reports with its text.
void check_hostile_names(const std::string &format)
{
	Scratch s;
	fs::path dir = s.dir / "names";
	fs::create_directories(dir);
	const char *names[] = {"a&b<c>\"d'e]]>.log", "\xff\xfe\x01\x1b[31m.log",
	                       "tab\there\rcr.log", "\xed\xa0\x80\xc0\xaf.log",
	                       "\xef\xbf\xbe\xc2\x85.log"};
	for (const char *name : names) {
		fs::path p = dir / name;
		std::ofstream(p, std::ios::binary)
		    << "Check NRM= 2\nEND TEST CASE NRM=2\nCheck NRM= 3\nEND TEST CASE NRM=2\n";
		check_format(s.dir, format, p.string(), std::string("log named ") + name);
		check_format(s.dir, format, p.string(), std::string("log named ") + name,
		             "\xff<&\"\x01]]>\\");
	}
}
#endif

#define FORMAT_TESTS(Name, format)                                                                 \
	TEST(Reports, Name##Fixtures)                                                              \
	{                                                                                          \
		check_fixtures(format);                                                            \
	}                                                                                          \
	TEST(Reports, Name##RandomHostileLogs)                                                     \
	{                                                                                          \
		check_random(format);                                                              \
	}                                                                                          \
	TEST(Reports, Name##FiguresReadBackBitForBit)                                              \
	{                                                                                          \
		check_figures(format);                                                             \
	}

FORMAT_TESTS(Json, "json")
FORMAT_TESTS(Tap, "tap")
FORMAT_TESTS(Text, "text")
FORMAT_TESTS(Github, "github")

#ifdef NORMCHECK_LIBXML2
FORMAT_TESTS(Junit, "junit")
#else
TEST(Reports, Junit)
{
	GTEST_SKIP() << "built without libxml2, which reads the XML";
}
#endif

#ifndef _WIN32
TEST(Reports, HostileNamesAndArguments)
{
	for (const char *format : format_names)
		if (std::strcmp(format, "junit") != 0 || can_read_junit())
			check_hostile_names(format);
}
#endif

// The text table stays within 100 columns on the example logs and the
// fixtures beside them, in every mode; the title is the log's name alone.
TEST(Reports, TextTableWithin100Columns)
{
	std::vector<fs::path> logs;
	for (const char *dir : {NORMCHECK_DATA, NORMCHECK_EXAMPLES})
		for (const auto &e : fs::directory_iterator(dir))
			if (e.path().extension() == ".log")
				logs.push_back(e.path());
	ASSERT_GT(logs.size(), 8u);
	Scratch s;
	for (const fs::path &p : logs)
		for (const Mode &m : modes) {
			Ran ran = run_report(s.dir, p.string(), "text", m);
			std::istringstream in(ran.report);
			std::string line;
			std::getline(in, line); // the title
			std::getline(in, line);
			EXPECT_EQ(line.size(), 88u) << "the header, as the README has it\n" << line;
			int n = 0;
			for (; std::getline(in, line); n++)
				EXPECT_LE(code_points(line).size(), 100u) << p << "\n" << line;
			EXPECT_GT(n, 3) << p;
		}
}

using Strings = std::vector<std::string>;

// The text report's lines for people round what was worked out, each the
// JSON report's figure as printf rounds it: the summary's worst margin and
// CPU time, a suite's CPU cells and their sum, a change's relative change
// and its margin in the baseline; the norms stay as the log has them.
TEST(Reports, TextFiguresRoundedForPeople)
{
	Scratch s;
	std::string dir = s.dir.string(), base = dir + "/base.log", a = dir + "/a.log",
	            b = dir + "/b.log", base_json = dir + "/base.json";
	std::ofstream(base, std::ios::binary)
	    << "Check NRM= 1.0000001\nEND TEST CASE NRM=1 EPS=1e-6\n";
	std::ofstream(a, std::ios::binary) << "Check NRM= 1.0000004\nEND TEST CASE NRM=1 "
	                                      "EPS=1e-6\n(CPU,REAL): 372.12999999999994 0\n";
	std::ofstream(b, std::ios::binary)
	    << "Check NRM= 2.0000015\nEND TEST CASE NRM=2 EPS=1e-6\n(CPU,REAL): 0.2 0\n";
	run_in_process({"--all", "--report=json", "--output=" + base_json, base});
	auto number = [](const nlohmann::json &v) {
		return v.is_string() ? read_figure(v.get<std::string>()) : v.get<double>();
	};
	// The figure after head in text, up to the next blank, ',', ';' or ')'.
	auto after = [](const std::string &text, const std::string &head, size_t from = 0) {
		size_t at = text.find(head, from);
		if (at == std::string::npos)
			return std::string("(no '" + head + "')");
		at += head.size();
		return text.substr(at, text.find_first_of(" ,;)\n", at) - at);
	};
	auto expect_rounded = [](const std::string &shown, double json, bool seconds,
	                         const std::string &what) {
		EXPECT_TRUE(same_figure(read_figure(shown), as_people_read(json, seconds)))
		    << what << ": shown " << shown << ", JSON " << format_shortest(json);
	};

	Strings judged = {"--all", "--baseline=" + base_json};
	Strings text = judged, json = judged;
	text.insert(text.end(), {"--report=text", a});
	json.insert(json.end(), {"--report=json", a});
	std::string t = run_in_process(text).out;
	nlohmann::json j = nlohmann::json::parse(run_in_process(json).out);
	const nlohmann::json &c = j["cases"][0], &sum = j["summary"];
	expect_rounded(after(t, "worst margin "), number(sum["worst_margin"]), false,
	               "worst margin");
	expect_rounded(after(t, "\ncpu "), number(sum["cpu"]), true, "cpu");
	// The change under its row and in the list of changes.
	size_t first = t.find("relative change ");
	ASSERT_NE(first, std::string::npos) << t;
	for (size_t at : {first, t.find("relative change ", first + 1)}) {
		ASSERT_NE(at, std::string::npos) << t;
		std::string line = t.substr(at, t.find('\n', at) - at);
		EXPECT_EQ(read_figure(after(line, "computed ")), number(c["baseline"]["computed"]))
		    << line;
		expect_rounded(after(line, "relative change "), number(c["shift"]), false, line);
		expect_rounded(after(line, "margin "), number(c["baseline"]["margin"]), false,
		               line);
	}
	EXPECT_EQ(read_figure(after(t, "computed ", t.find("change: "))), number(c["computed"]))
	    << t;

	std::string st = run_in_process({"--suite", "--report=text", a, b}).out;
	nlohmann::json sj =
	    nlohmann::json::parse(run_in_process({"--suite", "--report=json", a, b}).out);
	for (size_t i = 0; i < 2; i++) {
		const std::string &path = sj["logs"][i]["log"].get_ref<const std::string &>();
		size_t end = st.find("  " + path + "\n");
		ASSERT_NE(end, std::string::npos) << st;
		size_t cell = st.rfind(' ', end - 1) + 1;
		expect_rounded(st.substr(cell, end - cell), number(sj["logs"][i]["summary"]["cpu"]),
		               true, path + "'s cpu cell");
	}
	expect_rounded(after(st, "\ncpu "), number(sj["summary"]["cpu"]), true, "the suite's cpu");
	expect_rounded(after(st, "\nworst margin "), number(sj["summary"]["worst_margin"]), false,
	               "the suite's worst margin");
}

// JUnit's cases wait in a temporary file, or where none can be made in
// memory: the document is the same either way.
TEST(Reports, JunitWithoutATemporaryFile)
{
	std::string log = read_file(NORMCHECK_DATA "/report/figures.log");
	std::string docs[2];
	Scratch s;
	for (int spool = 0; spool < 2; spool++) {
		fs::path path = s.dir / "junit.xml";
		std::FILE *f = std::fopen(path.string().c_str(), "wb");
		std::FILE *err = std::fopen((s.dir / "stderr").string().c_str(), "wb");
		ASSERT_TRUE(f && err);
		VerdictSink c;
		c.opt.all = true;
		c.err = err;
		c.log = "figures.log";
		ReportOut out;
		out.f = f;
		out.log = c.log;
		out.temp_files = spool;
		if (spool) {
			std::FILE *t = temp_file();
			if (!t) {
				std::fclose(f); // so that its folder can be removed on Windows too
				std::fclose(err);
				GTEST_SKIP() << "no temporary file can be made here";
			}
			std::fclose(t);
		}
		ReportWriter writer = find_report_format("junit")->make(out);
		c.report = &writer;
		report_begin(writer);
		RunState st;
		ScanResult res = scan_bytes(log.data(), log.size(), st, verdict_sink(c));
		verdict_finish(c, res, st, 0);
		EXPECT_EQ(out.error, 0);
		std::fclose(f);
		std::fclose(err);
		docs[spool] = read_file(path.string());
	}
	EXPECT_EQ(docs[0], docs[1]);
	EXPECT_GT(docs[0].size(), 1000u);
	if (can_read_junit()) {
		EXPECT_EQ(read_junit(docs[0]).cases.size(),
		          want_of(log, true, false, false).cases.size());
	}
}

// The readers hold the reports to how a person reads them: a valid report
// with one thing written the way it must not be is rejected.
TEST(Reports, ReadersRejectWhatIsWrittenWrongly)
{
	const struct {
		const char *format, *log, *from, *to;
	} cases[] = {
	    {"json", "no-case.log", "{\"line\": null, ", "{\"line\": 0, "},
	    {"json", "no-case.log", "\"trouble\": null", "\"trouble\": \"\""},
	    {"json", "all.log", "\"rule\": ", "\"rule\": \"x\", \"rule\": "},
	    {"tap", "no-case.log", "    - what: ", "    - line: 0\n      what: "},
	    {"tap", "all.log", "ok 2 - case 2\n", "ok 2 - case 2 #x\n"},
	    {"tap", "all.log", "ok 2 - case 2\n", "ok 2 - case 2 \n"},
	    {"tap", "all.log", ", findings 3\n", "\n"},
	    {"text", "all.log", "5 cases:", "5 case:"},
	    {"text", "all.log", ", 3 findings\n", ", 3 finding\n"},
	    {"text", "all.log", "199 bytes read", "199 byte read"},
	    {"text", "all.log", "       0.5  relative", " 0.50000000000001  relative"},
	    {"junit", "all.log", " time=\"1\"", " time=\"1.0\""},
	    {"junit", "all.log", " time=\"3\"", " time=\"3.0001\""},
	    {"junit", "all.log", "</failure>\n", "</failure>\n      <system-out>x</system-out>\n"},
	    {"junit", "no-case.log", "errors=\"0\"", "errors=\"1\""},
	    {"github", "all.log", ",line=3,", ",line=3:,"},
	    {"github", "all.log", "%0Acases", "\ncases"},
	    {"github", "all.log", "cases 5, passed", "cases 5%2C passed"},
	    {"github", "all.log", "%0Abytes", "%bytes"},
	    {"github", "skip-near.log", "title=case 2 near miss", "title=case 2, near miss"},
	    {"github", "all.log", "failed 2, skipped", "failed 3, skipped"},
	    {"github", "all.log", "Computed NRM=2: ", "Computed NRM=2:\x1b "},
	    {"github", "no-case.log", "::error ", "::warning "},
	    {"github", "all.log", "::error file=", "::error title=x,file="},
	};
	Scratch s;
	for (const auto &c : cases) {
		if (std::strcmp(c.format, "junit") == 0 && !can_read_junit())
			continue;
		Ran r = run_report(s.dir, std::string(NORMCHECK_DATA) + "/" + c.log, c.format,
		                   Mode{true, false, false});
		EXPECT_NO_THROW(read_report(c.format, r.out)) << c.format << ":\n" << r.out;
		size_t at = r.out.find(c.from);
		ASSERT_NE(at, std::string::npos) << c.from << " in\n" << r.out;
		std::string doc = r.out;
		doc.replace(at, std::strlen(c.from), c.to);
		EXPECT_THROW(read_report(c.format, doc), Malformed) << c.format << ":\n" << doc;
	}
}

// The readers themselves: each rejects what its format forbids, so that
// the checks above can fail.
TEST(Reports, ReadersRejectBrokenDocuments)
{
	const struct {
		const char *format;
		std::string doc;
	} cases[] = {
	    {"json", "{\"log\": \"x\", \"cases\": [], \"summary\": {}}"},
	    {"json", std::string("{\"log\": \"\xff\", \"cases\": [], \"summary\": {}}")},
	    {"json", "{\"log\": \"x\", \"cases\": [], \"summary\": {\"cases\": NaN}}"},
	    {"json", std::string("{\"log\": \"a\x01\", \"cases\": []}")},
	    {"tap", "TAP version 13\nok 1 - case 1, line 1\n1..2\n# bytes 1, read to the end, "
	            "verdict 1\n"},
	    {"tap", "TAP version 13\nok 2 - case 2, line 1\n1..1\n"},
	    {"tap",
	     "TAP version 13\nok 1 - case 1, line 1\n  ---\n  text: \"a\\q\"\n  ...\n1..1\n"},
	    {"tap", "TAP version 13\nok 1 - case 1, line 1\n  ---\n  line: 1\n1..1\n"},
	    {"text", "normcheck: x\n case line computed expected tolerance rule margin\n"},
	    {"text", "normcheck: x\n\x1b[31m\n"},
	    {"junit",
	     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\x01</testsuites>\n"},
	    {"junit", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites a=\"<\"/>\n"},
	    {"junit",
	     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\xff</testsuites>\n"},
	    {"github", "::error file=x,line=1,title=case 1 failed::m\n"},
	    {"github", "::debug::x\n::notice title=normcheck passed::log x%0Acases 0, passed 0, "
	               "failed 0, skipped 0, near misses 0, findings 0%0Abytes 0, read to the "
	               "end, verdict 1\n"},
	    {"github", "::notice title=normcheck passed::log x%0Acases 1, passed 1, failed 0, "
	               "skipped 0, near misses 0, findings 0%0Abytes 0, read to the end, verdict "
	               "1\n::notice title=normcheck passed::log x%0Acases 1, passed 1, failed 0, "
	               "skipped 0, near misses 0, findings 0%0Abytes 0, read to the end, verdict "
	               "1\n"},
	    {"github", std::string("::notice title=normcheck passed::log \xff%0Acases 0, passed "
	                           "0, failed 0, skipped 0, near misses 0, findings 0%0Abytes 0, "
	                           "read to the end, verdict 1\n")},
	};
	for (const auto &c : cases) {
		if (std::strcmp(c.format, "junit") == 0 && !can_read_junit())
			continue;
		EXPECT_THROW(read_report(c.format, c.doc), Malformed) << c.format << ": " << c.doc;
	}
	EXPECT_THROW(read_figure("1.5x"), Malformed);
	EXPECT_THROW(read_figure("0x1p3"), Malformed);
	EXPECT_THROW(read_figure("NaN"), Malformed);
	EXPECT_EQ(as_utf8("a\xe2\x82"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
	EXPECT_EQ(as_utf8("\xf0\x9f\x99\x82\xed\xa0\x80"),
	          "\xf0\x9f\x99\x82\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
	EXPECT_EQ(as_xml_chars("\x01\t\xef\xbf\xbf"), "\xEF\xBF\xBD\t\xEF\xBF\xBD");
}

} // namespace
