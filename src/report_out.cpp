/*
 * Words the figures, names, counts and reasons that the report formats share, and carries the
 * finished bytes to their output. The put_ functions append to a string the caller owns, so longer
 * texts are built by nesting them: put_change_since() runs put_moved_reference(), put_base() and
 * put_slower() over one string. Bytes go from ReportOut's buf through emit_buf() and emit() to a
 * FILE, and end_report() settles the outcome. It does not look at buf, so the last emit_buf() call
 * must come before it with all set, or the tail of the report stays behind.
 */
#include "report_out.h"

#include "broken_pipe.h"
#include "number_text.h"
#include "sink.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

void emit(ReportOut &out, std::FILE *f, const char *s, size_t n)
{
	// A failure of either file stops the writes to both.
	if (out.error || out.temp_error)
		return;
	// Cleared so that a short write cannot be blamed on an older error; where errno is still 0
	// afterwards, EIO stands in, since an error of 0 would read as success.
	errno = 0;
	if (std::fwrite(s, 1, n, f) != n) {
		int error = errno ? errno : EIO;
		end_if_broken_pipe(f, error);
		(f == out.f ? out.error : out.temp_error) = error;
	}
}

ReportEnd end_report(ReportOut &out, OutputFile &file, bool to_file, int temp_error)
{
	// The caller's earlier error wins over the one kept in out; either is enough to discard the
	// report.
	if (!temp_error)
		temp_error = out.temp_error;
	if (temp_error) {
		output_discard(file);
		return {temp_error, true};
	}
	if (to_file)
		out.error = output_commit(file, out.error);
	else if (!out.error && std::fflush(out.f) != 0)
		out.error = errno ? errno : EIO;
	return {out.error, false};
}

void emit_buf(ReportOut &out, std::FILE *f, bool all)
{
	if (out.buf.size() < REPORT_BLOCK && !all)
		return;
	emit(out, f, out.buf);
	// Cleared even when emit() dropped the bytes, so the buffer does not grow for the rest of a
	// run whose output has failed.
	out.buf.clear();
}

std::string figure(double v)
{
	return format_shortest(v);
}

void put_figure(std::string &b, double v)
{
	char buf[SHORTEST_MAX];
	b.append(buf, format_shortest(buf, v));
}

void put_json_figure(std::string &b, double v)
{
	// The quoted forms are what text_figure() in report_read.cpp takes back as figures.
	if (!std::isfinite(v)) {
		b += '"';
		put_figure(b, v);
		b += '"';
		return;
	}
	// b may already hold other text, so the check for "-0" looks only at what is appended from
	// here on.
	size_t at = b.size();
	put_figure(b, v);
	// A reader takes "-0" for the integer 0 and loses the sign.
	if (b.size() - at == 2 && b[at] == '-' && b[at + 1] == '0')
		b += ".0";
}

std::string figure_for_people(double v, Reading r)
{
	return r == Reading::SECONDS ? format_rounded(v, 4, 2) : format_rounded(v, 6);
}

void put_count(std::string &b, unsigned long long n)
{
	char buf[COUNT_ROOM];
	b.append(buf, format_count(buf, n));
}

// rule_of() in report_read.cpp finds a rule by comparing with these words, so changing one makes
// reports already written unreadable.
const char *rule_name(Rule r)
{
	switch (r) {
	case RULE_SKIP:
		return "skip";
	case RULE_ONE_SIDED:
		return "one-sided";
	case RULE_ABSOLUTE:
		return "absolute";
	default:
		return "relative";
	}
}

namespace
{

// Indexed by ChangeKind, so the order must follow the enum's. The words are also read back from
// JSON reports through find_change().
const char *const CHANGE_NAMES[CHANGE_KINDS] = {
    "",      "same", "moved",  "drifted", "reference_changed", "newly_failing",
    "fixed", "new",  "missing"};

} // namespace

const char *change_name(ChangeKind k)
{
	return CHANGE_NAMES[k];
}

ChangeKind find_change(const char *name)
{
	// Starts past the empty first entry, so an empty name gives CHANGE_NONE through the return
	// below and not through a match.
	for (int k = CHANGE_SAME; k < CHANGE_KINDS; k++)
		if (std::strcmp(name, CHANGE_NAMES[k]) == 0)
			return ChangeKind(k);
	return CHANGE_NONE;
}

int change_rank(ChangeKind k)
{
	switch (k) {
	case CHANGE_NEWLY_FAILING:
		return 0;
	case CHANGE_MISSING:
		return 1;
	case CHANGE_DRIFTED:
		return 2;
	case CHANGE_REFERENCE_CHANGED:
		return 3;
	case CHANGE_NEW:
		return 4;
	case CHANGE_FIXED:
		return 5;
	case CHANGE_MOVED:
		return 6;
	default:
		return 7;
	}
}

std::string change_counts(const ChangeCounts &n)
{
	std::string b;
	for (int k = CHANGE_SAME; k < CHANGE_KINDS; k++) {
		if (k != CHANGE_SAME)
			b += ", ";
		b += CHANGE_NAMES[k];
		b += ' ';
		put_count(b, n.n[k]);
	}
	// Slower cases are no change kind: one can also be counted as same or moved, so this number
	// does not add to the others.
	if (n.cpu) {
		b += ", slower ";
		put_count(b, n.slower);
	}
	return b;
}

void put_figures(std::string &b, double computed, double expected, double tolerance)
{
	b += "computed ";
	put_figure(b, computed);
	b += ", expected ";
	put_figure(b, expected);
	b += ", tolerance ";
	put_figure(b, tolerance);
}

void put_base(std::string &b, const BaseFigures &f, bool for_people, bool floor)
{
	put_figures(b, f.computed, f.expected, f.tolerance);
	if (f.atol != 0 || floor) {
		b += ", atol ";
		put_figure(b, f.atol);
	}
	b += ", margin ";
	if (!f.has_margin)
		b += '-';
	else if (for_people)
		b += figure_for_people(f.margin, Reading::RATIO);
	else
		put_figure(b, f.margin);
	b += f.pass ? ", pass" : ", fail";
}

void put_moved_reference(std::string &b, const CaseRecord &c)
{
	if (!reference_moved(c))
		return;
	b += ", expected ";
	put_figure(b, c.expected);
	b += ", tolerance ";
	put_figure(b, c.tolerance);
	if (floor_shown(c)) {
		b += ", atol ";
		put_figure(b, c.atol);
	}
}

void put_change_since(std::string &b, const CaseRecord &c, bool for_people)
{
	// Stands before the test for a baseline, because a case without one may still need this note.
	if (c.change.unreached)
		b.append(", ").append(UNREACHED);
	if (!c.change.has_base)
		return;
	put_moved_reference(b, c);
	b += ", relative change ";
	if (for_people)
		b += figure_for_people(c.change.shift, Reading::RATIO);
	else
		put_figure(b, c.change.shift);
	b += "; baseline ";
	put_base(b, c.change.base, for_people, floor_shown(c));
	put_slower(b, c, for_people);
}

void put_slower(std::string &b, const CaseRecord &c, bool for_people)
{
	if (!c.change.slower)
		return;
	auto seconds = [&](double v) {
		if (for_people)
			b += figure_for_people(v, Reading::SECONDS);
		else
			put_figure(b, v);
	};
	b += "; slower: cpu ";
	seconds(c.cpu_delta);
	b += " s, baseline ";
	seconds(c.change.base.cpu);
	b += " s";
}

void put_name(std::string &b, const CaseRecord &c)
{
	if (!c.name.empty()) {
		b += c.name;
		return;
	}
	b += "case ";
	put_count(b, c.number);
}

std::string junit_seconds(bool has, double v)
{
	// Written as !(v > 0) so that NaN is turned away along with zero and negatives; the upper
	// bound stops infinity and keeps the digits within buf.
	if (!has || !(v > 0) || v >= 1e300)
		return "0";
	char buf[400]; // the longest: 1e300 in full
	char *end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3).ptr;
	// The point ends this loop, so zeros of the whole part survive: 10.000 becomes "10." and then
	// "10", while 2.250 becomes "2.25". A time of 0.0004 is written 0.000 and ends as "0".
	while (end[-1] == '0')
		end--;
	if (end[-1] == '.')
		end--;
	return std::string(buf, end);
}

void put_counted(std::string &b, unsigned long long n, const char *one, const char *many)
{
	put_count(b, n);
	b += ' ';
	b += n == 1 ? one : many;
}

std::string counted(unsigned long long n, const char *one, const char *many)
{
	std::string b;
	put_counted(b, n, one, many);
	return b;
}

std::string summary_counts(const Summary &s)
{
	std::string b = "cases ";
	put_count(b, s.cases);
	b += ", passed ";
	put_count(b, s.passed);
	b += ", failed ";
	put_count(b, s.failed);
	b += ", skipped ";
	put_count(b, s.skipped);
	b += ", near misses ";
	put_count(b, s.near_misses);
	b += ", findings ";
	put_count(b, s.findings);
	put_known_counts(b, s.xfailed, s.xpassed);
	return b;
}

const char *case_verdict(const CaseRecord &c)
{
	// The known-failure state is asked before pass, since an unexpected pass can have pass false
	// under --strict and must still read "xpass".
	switch (c.known) {
	case KNOWN_XFAIL:
		return "xfail";
	case KNOWN_XPASS:
		return "xpass";
	default:
		return c.pass ? "pass" : "fail";
	}
}

void put_known_counts(std::string &b, unsigned long long xfailed, unsigned long long xpassed,
                      bool for_people)
{
	// One count above zero brings out both, so a 0 can stand beside it.
	if (!xfailed && !xpassed)
		return;
	b += ", ";
	if (for_people) {
		put_counted(b, xfailed, "expected failure", "expected failures");
		b += ", ";
		put_counted(b, xpassed, "unexpected pass", "unexpected passes");
		return;
	}
	b += "expected failures ";
	put_count(b, xfailed);
	b += ", unexpected passes ";
	put_count(b, xpassed);
}

std::string known_note(const CaseRecord &c)
{
	if (c.known == KNOWN_XFAIL)
		return EXPECTED_TAG + c.message;
	if (c.known == KNOWN_XPASS)
		return unexpected_pass(c);
	return std::string();
}

std::string case_sources(const CaseRecord &c)
{
	if (!c.has_policy)
		return std::string();
	std::string b = "tolerance from " + c.tolerance_from;
	if (c.atol > 0) {
		b += ", atol ";
		put_figure(b, c.atol);
		b += " from " + c.atol_from;
	}
	return b;
}

std::string unused_rule(const std::string &rule)
{
	return "rule " + rule + " matched no case";
}

std::string unexpected_pass(const CaseRecord &c)
{
	return "unexpected pass: rule " + c.xfail_from + " says it fails";
}

void put_finding(std::string &b, const Warning &w)
{
	if (w.line) {
		b += "line ";
		put_count(b, w.line);
		b += ": ";
	}
	b += w.what;
}

namespace
{

// The first of a list of findings, and how many more there are.
std::string first_finding(const std::vector<Warning> &list, unsigned long long more)
{
	std::string b;
	if (list.empty())
		return b;
	put_finding(b, list[0]);
	// more arrives as the number of findings that were not kept; the kept ones after the first are
	// added. With 3 kept and 5 not, the text ends in "and 7 more findings".
	more += list.size() - 1;
	if (more) {
		b += ", and ";
		put_counted(b, more, "more finding", "more findings");
	}
	return b;
}

} // namespace

std::string case_failure(const CaseRecord &c)
{
	// A case that the acceptance test turned down has its own message, which goes before any
	// findings.
	if (!c.accepted)
		return c.message;
	return first_finding(c.warnings, c.more_warnings);
}

std::string missing_log_failure(const MissingLog &l)
{
	return "a log of the baseline, not in the suite (" +
	       counted(l.cases.size(), "case", "cases") + " missing)";
}

std::string log_failure(const Summary &s)
{
	if (!s.log_fails)
		return "";
	// From the strongest reason to the weakest: trouble reading the log, then a verdict of 0 where
	// there are no findings to name, then the findings.
	if (!s.trouble.empty())
		return s.trouble;
	if (s.warnings.empty())
		return "verdict 0";
	return first_finding(s.warnings, s.more_warnings);
}
