// The GitHub Actions report: workflow commands, which the runner turns into
// annotations of the log where they happened. An ::error a failing case at
// its closing line, and the log that fails as a whole without one; a
// ::warning a near miss, a drift and a finding at their lines, and a case
// of the baseline gone; last, one ::notice with the summary. In a suite's,
// each log's commands, then one ::notice with the suite's totals.

#include "escape.h"
#include "report_out.h"
#include "report_writer.h"
#include "suite_part.h"
#include "trend_record.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace
{

// A value as a command carries it: '%', CR and LF as %25, %0D and %0A, and
// in a property also ':' and ',' as %3A and %2C, as the runner undoes them.
void command_value(std::string &b, std::string_view s, bool property)
{
	for (char ch : s) {
		switch (ch) {
		case '%':
			b += "%25";
			break;
		case '\r':
			b += "%0D";
			break;
		case '\n':
			b += "%0A";
			break;
		case ':':
			b += property ? "%3A" : ":";
			break;
		case ',':
			b += property ? "%2C" : ",";
			break;
		default:
			b += ch;
		}
	}
}

// The length of the valid UTF-8 sequence at s[i], or 0 where none starts
// there (an overlong form, a surrogate, beyond U+10FFFF, cut short).
size_t utf8_length(std::string_view s, size_t i)
{
	unsigned char b = (unsigned char)s[i];
	if (b < 0x80)
		return 1;
	size_t n;
	unsigned char lo = 0x80, hi = 0xBF; // the bounds of the second byte
	if (b >= 0xC2 && b <= 0xDF)
		n = 2;
	else if (b >= 0xE0 && b <= 0xEF)
		n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
	else if (b >= 0xF0 && b <= 0xF4)
		n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
	else
		return 0;
	if (s.size() - i < n)
		return 0;
	for (size_t k = 1; k < n; k++) {
		unsigned char c = (unsigned char)s[i + k];
		if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
			return 0;
	}
	return n;
}

// Each byte that is not part of valid UTF-8 as \xNN: the runner reads its
// input as UTF-8 and would make each such byte U+FFFD, which no longer
// tells which bytes the log had.
std::string shown_bytes(std::string_view s)
{
	std::string b;
	for (size_t i = 0; i < s.size();) {
		size_t n = utf8_length(s, i);
		if (n) {
			b.append(s.data() + i, n);
			i += n;
			continue;
		}
		char hex[8];
		std::snprintf(hex, sizeof hex, "\\x%02x", unsigned((unsigned char)s[i++]));
		b += hex;
	}
	return b;
}

// Text of the log for a person: the bytes that are not UTF-8 as \xNN, and
// controls as \xNN as on a terminal, so that no byte of the log can colour
// or move the runner's log view.
std::string shown(std::string_view s)
{
	return terminal_text(shown_bytes(s));
}

// One command: its name, the log's path as file (the bytes as they are,
// so that the runner finds the file, but for those that are not UTF-8),
// the line where there is one, the title and the message (each of its
// lines already shown).
void command(std::string &b, const char *name, const std::string *file, unsigned long long line,
             std::string_view title, std::string_view message)
{
	b += "::";
	b += name;
	b += ' ';
	if (file) {
		b += "file=";
		command_value(b, shown_bytes(*file), true);
		if (line) {
			b += ",line=";
			put_count(b, line);
		}
		b += ',';
	}
	b += "title=";
	command_value(b, title, true);
	b += "::";
	command_value(b, message, false);
	b += '\n';
}

// "case 3 'name'" as a title names a case: the name shown, left out where
// it is "case N".
std::string case_title(unsigned long long number, const std::string &name)
{
	std::string b = "case ";
	put_count(b, number);
	if (!name.empty() && name != b)
		b += " '" + shown(name) + "'";
	return b;
}

// A case's change since the baseline, on a line of its message.
std::string change_line(const CaseRecord &c)
{
	std::string b = "change ";
	b += change_name(c.change.kind);
	b += ": computed ";
	put_figure(b, c.computed);
	put_change_since(b, c);
	return b;
}

// A change other than none or same, or a case grown slower, which a case's
// annotation tells.
bool changed(const CaseRecord &c)
{
	return change_listed(c.change);
}

struct GithubWriter {
	ReportOut &out;
	bool notice; // the log's summary: not within a suite's, which has its own

	GithubWriter(ReportOut &o, bool n) : out(o), notice(n)
	{
	}
};

void github_begin(void *)
{
}

void github_case(void *state, const CaseRecord &c)
{
	ReportOut &out = static_cast<GithubWriter *>(state)->out;
	std::string &b = out.buf;
	std::string title = case_title(c.number, c.name);
	// A known failure is told, not raised: its failure as a notice, and
	// its pass as a warning, so that its rule gets removed.
	if (c.known != KNOWN_NONE) {
		std::string m = shown(known_note(c));
		if (changed(c))
			m += "\n" + change_line(c);
		if (c.known == KNOWN_XFAIL)
			command(b, "notice", &out.log, c.line, title + " failed as expected", m);
		else // under --strict it fails
			command(b, c.pass ? "warning" : "error", &out.log, c.line,
			        title + " passed unexpectedly", m);
	} else if (!c.pass) {
		std::string m = shown(case_failure(c));
		if (changed(c))
			m += "\n" + change_line(c);
		command(b, "error", &out.log, c.line, title + " failed", m);
	} else if (c.near_miss) {
		std::string m = "margin ";
		put_figure(m, c.margin);
		m += " of the tolerance: ";
		put_figures(m, c.computed, c.expected, c.tolerance);
		if (changed(c))
			m += "\n" + change_line(c);
		command(b, "warning", &out.log, c.line, title + " near miss", m);
	}
	// A drift that does not fail the case (under --strict it does, and
	// its ::error says so).
	if (c.pass && c.change.kind == CHANGE_DRIFTED)
		command(b, "warning", &out.log, c.line, title + " drifted", change_line(c));
	// So too a case grown slower.
	if (c.pass && c.change.slower)
		command(b, "warning", &out.log, c.line, title + " slower", change_line(c));
	std::string finding = "finding in " + title;
	for (const Warning &w : c.warnings)
		command(b, "warning", &out.log, w.line, finding, shown(w.what));
	if (c.more_warnings)
		command(b, "warning", &out.log, c.line, finding,
		        counted(c.more_warnings, "more finding", "more findings"));
	emit_buf(out);
}

// The log's own annotations: its findings, why it fails as a whole, and
// the baseline's cases it no longer has.
void log_commands(std::string &b, const std::string &log, const Summary &s)
{
	for (const Warning &w : s.warnings)
		command(b, "warning", &log, w.line, "finding in the log", shown(w.what));
	if (s.more_warnings)
		command(b, "warning", &log, 0, "finding in the log",
		        counted(s.more_warnings, "more finding", "more findings"));
	if (s.log_fails)
		command(b, "error", &log, 0,
		        s.trouble.empty() ? "log failed" : "log could not be read",
		        shown(log_failure(s)));
	for (const std::string &rule : s.unused_rules)
		command(b, "warning", &log, 0, "unused rule", shown(unused_rule(rule)));
	for (const MissingCase &m : s.missing) {
		std::string text = "not in the log, as the baseline had it: ";
		put_base(text, m.base);
		command(b, "warning", &log, 0, case_title(m.number, m.name) + " missing", text);
	}
}

void github_end(void *state, const Summary &s)
{
	GithubWriter &w = *static_cast<GithubWriter *>(state);
	ReportOut &out = w.out;
	std::string &b = out.buf;
	log_commands(b, out.log, s);
	if (w.notice) {
		std::string m = "log " + shown(out.log) + "\n" + summary_counts(s) + "\n";
		if (out.opt.label)
			m.insert(0, "label " + shown(out.opt.label) + "\n");
		if (s.changes.on)
			m += "changes: " + change_counts(s.changes) + "\n";
		if (s.has_worst)
			m += "worst margin " + figure(s.worst_margin) + " in case " +
			     std::to_string(s.worst_case) + "\n";
		if (s.has_cpu)
			m += "cpu " + figure(s.cpu) + " s\n";
		m += "bytes " + std::to_string(s.bytes) +
		     (s.complete ? ", read to the end" : ", not read to the end") + ", verdict " +
		     std::to_string(s.verdict);
		command(b, "notice", nullptr, 0,
		        s.verdict ? "normcheck passed" : "normcheck failed", m);
	}
	emit_buf(out, true);
}

// --- its part in a suite's report: each log's commands as they are, then
// the suite's notice ---

void github_suite_begin(SuiteReport &)
{
}

void github_suite_log(SuiteReport &r, const std::string &, const LogRow &, HeldBytes report)
{
	copy_held(r, r.out.f, report, 0, 0);
}

void github_suite_end(SuiteReport &r)
{
	const Summary &t = r.sum;
	std::string b;
	if (suite_has_no_log(r))
		command(b, "error", nullptr, 0, "normcheck suite", SUITE_NO_LOG);
	if (r.logs_lost)
		command(b, "error", nullptr, 0, "normcheck suite", SUITE_LOGS_LOST);
	// A rule that no log used fails the suite under --strict.
	for (const std::string &rule : r.unused_rules)
		command(b, r.opt.strict ? "error" : "warning", nullptr, 0, "unused rule",
		        shown(unused_rule(rule)));
	// A log gone since the baseline fails the suite under --strict.
	for (const MissingLog &l : r.missing_logs)
		command(b, r.opt.strict ? "error" : "warning", &l.log, 0, "log missing",
		        missing_log_failure(l));
	std::string m =
	    "logs " + std::to_string(r.logs) + ", passed " + std::to_string(r.logs_passed) +
	    ", failed " + std::to_string(r.logs - r.logs_passed - r.logs_unreadable) +
	    ", unreadable " + std::to_string(r.logs_unreadable) + "\ncases " +
	    std::to_string(t.cases) + ", passed " + std::to_string(t.passed) + ", failed " +
	    std::to_string(t.failed) + ", skipped " + std::to_string(t.skipped) + ", near misses " +
	    std::to_string(t.near_misses) + ", findings " + std::to_string(r.findings);
	put_known_counts(m, t.xfailed, t.xpassed);
	m += "\n";
	if (r.opt.label)
		m.insert(0, "label " + shown(r.opt.label) + "\n");
	if (r.changes.on)
		m += "changes: " + change_counts(r.changes) + "\n";
	if (t.has_worst)
		m += "worst margin " + figure(t.worst_margin) + " in " + shown(r.worst_log) +
		     ", case " + std::to_string(t.worst_case) + "\n";
	m += "cpu " + figure(r.cpu) + " s\nbytes " + std::to_string(t.bytes) + ", verdict " +
	     std::to_string(r.verdict);
	command(b, "notice", nullptr, 0,
	        r.verdict ? "normcheck suite passed" : "normcheck suite failed", m);
	emit(r.out, b);
}

ReportWriter github_log_report(ReportOut &out)
{
	return {own_state(new GithubWriter(out, false)), github_begin, github_case, github_end};
}

} // namespace

MakeWriter github_report; // the constructor that the table of formats names

ReportWriter github_report(ReportOut &out)
{
	return {own_state(new GithubWriter(out, true)), github_begin, github_case, github_end};
}

extern const SuitePart github_suite; // the suite part that the table of formats names

const SuitePart github_suite = {github_suite_begin, github_suite_log, github_suite_end,
                                github_log_report};

// The trend: an error a case that fails it, where the newest run judged it
// (or last did); a warning a case that drifts, is flaky or vanished and does
// not fail it; then a notice with the counts.
void trend_github(const Trend &t, ReportOut &out)
{
	std::string &b = out.buf;
	for (size_t c : trend_order(t)) {
		const TrendCase &k = t.cases[c];
		bool fails = trend_case_fails(t, c);
		if (!fails && k.state != TREND_DRIFTING && k.state != TREND_FLAKY &&
		    k.state != TREND_VANISHED)
			continue;
		std::string title = case_title(k.number, k.name) + " " + trend_state_name(k.state);
		std::string message =
		    shown(trend_case_state(t, c)) + "\n" + trend_case_series(t, c);
		command(b, fails ? "error" : "warning", &t.logs[k.log].path, k.line, title,
		        message);
		emit_buf(out);
	}
	bool passed = trend_passed(t);
	command(
	    b, "notice", nullptr, 0, passed ? "normcheck trend passed" : "normcheck trend failed",
	    shown(trend_counts(t)) + "\nthe newest run " + shown(trend_run_name(t.runs.back())) +
	        (t.runs.back().verdict ? " passed" : " failed"));
}
