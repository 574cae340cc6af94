// The text report: an aligned table for a terminal, a row a case as the
// scan goes, failures and near misses marked, then the summary; in a
// suite's, a row a log with its failing cases under it.

#include "escape.h"
#include "number_text.h"
#include "report_out.h"
#include "report_writer.h"
#include "suite_part.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{

// The table stays within 100 columns: a figure's cell holds 13 characters
// after two blanks, which take every double to 6 significant digits
// ("-1.23457e-308"). A figure whose shortest form is longer is rounded to as
// many digits as fit, and a CPU time is one for people; the JSON and TAP
// reports keep every figure in full.
constexpr int FIGURE_CHARS = 13, FIGURE = FIGURE_CHARS + 2;
constexpr int CASE = 6, LINE = 8, RULE = 10; // as wide as their headings, "one-sided"

// Right-aligned, and at least one blank before it, so that a figure, case
// or line number wider than its column still stands apart.
void cell(std::string &b, std::string_view s, int width)
{
	b.append(s.size() < size_t(width) ? size_t(width) - s.size() : 1, ' ');
	b += s;
}

void count_cell(std::string &b, unsigned long long n, int width)
{
	char buf[24];
	cell(b, std::string_view(buf, size_t(std::to_chars(buf, buf + sizeof buf, n).ptr - buf)),
	     width);
}

// A figure in at most FIGURE_CHARS characters: its shortest form, or the most
// significant digits that fit.
void figure_cell(std::string &b, double v)
{
	char buf[SHORTEST_MAX];
	char *end = format_shortest(buf, v);
	for (int digits = 16; end - buf > FIGURE_CHARS && digits > 0; digits--)
		end =
		    std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr;
	cell(b, std::string_view(buf, size_t(end - buf)), FIGURE);
}

void mark_cell(std::string &b, std::string_view mark)
{
	b += mark;
	b.append(4 - mark.size(), ' ');
}

// The cases that changed since the baseline, listed after the table worst
// first: each its rank, its relative change and its line.
struct Changed {
	int rank;
	double shift;
	std::string line;
};

// "case 3 'name', line 10" as the lists of changes name a case.
void put_case(std::string &b, unsigned long long number, const std::string &name,
              unsigned long long line)
{
	size_t at = b.size();
	b += "case ";
	put_count(b, number);
	// A name that is "case N" says no more than the number.
	if (!name.empty() && b.compare(at, std::string::npos, name) != 0) {
		b += " '";
		terminal_text(b, name);
		b += '\'';
	}
	if (line) {
		b += ", line ";
		put_count(b, line);
	}
}

// What a case's change line says after its kind: today's computed norm (and
// its reference, where that is not the baseline's), the relative change and
// the baseline's figures; for a new case today's computed norm.
void put_change(std::string &b, const CaseRecord &c)
{
	b += "computed ";
	put_figure(b, c.computed);
	put_change_since(b, c, true);
}

void keep_changed(std::vector<Changed> &list, const CaseRecord &c, const char *indent)
{
	if (!change_listed(c.change))
		return;
	Changed ch{change_rank(c.change.kind), c.change.has_base ? c.change.shift : 0, indent};
	ch.line += change_name(c.change.kind);
	ch.line += ' ';
	put_case(ch.line, c.number, c.name, c.line);
	ch.line += ": ";
	put_change(ch.line, c);
	ch.line += '\n';
	list.push_back(std::move(ch));
}

// The list worst first, the missing cases among them; a larger relative
// change (NaN the largest) first within a kind, else in log order.
std::string changed_list(std::vector<Changed> &list, const std::vector<MissingCase> &missing,
                         const char *indent)
{
	for (const MissingCase &m : missing) {
		Changed ch{change_rank(CHANGE_MISSING), 0, indent};
		ch.line += "missing ";
		put_case(ch.line, m.number, m.name, 0);
		ch.line += ": baseline ";
		put_base(ch.line, m.base, true);
		ch.line += '\n';
		list.push_back(std::move(ch));
	}
	std::stable_sort(list.begin(), list.end(), [](const Changed &a, const Changed &b) {
		if (a.rank != b.rank)
			return a.rank < b.rank;
		if (std::isnan(a.shift) || std::isnan(b.shift))
			return std::isnan(a.shift) && !std::isnan(b.shift);
		return a.shift > b.shift;
	});
	std::string b;
	for (const Changed &c : list)
		b += c.line;
	list.clear();
	return b;
}

// The known failures, listed apart from the failures after the table: a
// line each, up to KEPT_KNOWN of each kind, the rest counted.
constexpr size_t KEPT_KNOWN = 50;

struct KnownList {
	std::string lines[2]; // the expected failures, the unexpected passes
	unsigned long long n[2] = {};
};

void keep_known(KnownList &k, const CaseRecord &c, const char *indent)
{
	if (c.known == KNOWN_NONE)
		return;
	int i = c.known == KNOWN_XPASS;
	if (k.n[i]++ >= KEPT_KNOWN)
		return;
	std::string &b = k.lines[i];
	b += indent;
	put_case(b, c.number, c.name, c.line);
	if (c.known == KNOWN_XFAIL) {
		b += ": ";
		terminal_text(b, c.message);
	}
	b += '\n';
}

std::string known_list(KnownList &k, const char *indent)
{
	std::string b;
	const char *heads[2] = {"expected failures:\n", "unexpected passes:\n"};
	for (int i = 0; i < 2; i++) {
		if (!k.n[i])
			continue;
		b += indent + std::string(heads[i]) + k.lines[i];
		if (k.n[i] > KEPT_KNOWN)
			b += indent + std::string("  and ") + std::to_string(k.n[i] - KEPT_KNOWN) +
			     " more\n";
	}
	k = KnownList{};
	return b;
}

struct TextWriter {
	ReportOut &out;
	std::vector<Changed> changed;
	KnownList known;

	explicit TextWriter(ReportOut &o) : out(o)
	{
	}
};

void text_begin(void *state)
{
	ReportOut &out = static_cast<TextWriter *>(state)->out;
	std::string &b = out.buf;
	b += "normcheck: ";
	terminal_text(b, out.log);
	b += '\n';
	if (out.opt.label) {
		b += "label ";
		terminal_text(b, out.opt.label);
		b += '\n';
	}
	mark_cell(b, "");
	cell(b, "case", CASE);
	cell(b, "line", LINE);
	for (const char *name : {"computed", "expected", "tolerance"})
		cell(b, name, FIGURE);
	cell(b, "rule", RULE);
	cell(b, "margin", FIGURE);
	b += '\n';
	emit_buf(out);
}

void text_case(void *state, const CaseRecord &c)
{
	TextWriter &w = *static_cast<TextWriter *>(state);
	ReportOut &out = w.out;
	std::string &b = out.buf;
	mark_cell(b, c.known == KNOWN_XFAIL   ? "xf"
	             : c.known == KNOWN_XPASS ? "xp"
	             : !c.pass                ? "FAIL"
	             : c.near_miss            ? "near"
	             : c.rule == RULE_SKIP    ? "skip"
	                                      : "");
	count_cell(b, c.number, CASE);
	count_cell(b, c.line, LINE);
	figure_cell(b, c.computed);
	figure_cell(b, c.expected);
	figure_cell(b, c.tolerance);
	cell(b, rule_name(c.rule), RULE);
	if (c.has_margin)
		figure_cell(b, c.margin);
	else
		cell(b, "-", FIGURE);
	// Under a policy, where its tolerance and floor came from.
	if (c.has_policy) {
		b += "  ";
		terminal_text(b, case_sources(c));
	}
	b += '\n';
	if (!c.accepted || c.known != KNOWN_NONE) {
		b += "        ";
		terminal_text(b, c.known != KNOWN_NONE ? known_note(c) : c.message);
		b += '\n';
	}
	keep_known(w.known, c, "  ");
	for (const Warning &w : c.warnings) {
		b += "        warning: line ";
		put_count(b, w.line);
		b += ": ";
		terminal_text(b, w.what);
		b += '\n';
	}
	if (c.more_warnings) {
		b += "        and ";
		put_counted(b, c.more_warnings, "more warning", "more warnings");
		b += '\n';
	}
	// A row without a change line is the same as in the baseline.
	if (change_listed(c.change)) {
		b += "        change: ";
		b += change_name(c.change.kind);
		b += ", ";
		put_change(b, c);
		b += '\n';
		keep_changed(w.changed, c, "  ");
	}
	emit_buf(out);
}

void text_end(void *state, const Summary &s)
{
	TextWriter &w = *static_cast<TextWriter *>(state);
	ReportOut &out = w.out;
	std::string t;
	if (s.changes.on) {
		t += "\nchanges since the baseline, worst first:\n" +
		     changed_list(w.changed, s.missing, "  ");
		if (t.size() == std::strlen("\nchanges since the baseline, worst first:\n"))
			t += "  none\n";
	}
	std::string known = known_list(w.known, "");
	if (!known.empty())
		t += "\n" + known;
	t += "\n" + counted(s.cases, "case", "cases") + ": " + std::to_string(s.passed) +
	     " passed, " + std::to_string(s.failed) + " failed, " + std::to_string(s.skipped) +
	     " skipped, " + counted(s.near_misses, "near miss", "near misses") + ", " +
	     counted(s.findings, "finding", "findings");
	put_known_counts(t, s.xfailed, s.xpassed, true);
	t += "\n";
	if (s.changes.on)
		t += "changes: " + change_counts(s.changes) + "\n";
	if (s.has_worst)
		t += "worst margin " + figure_for_people(s.worst_margin, Reading::RATIO) +
		     " (case " + std::to_string(s.worst_case) + ")\n";
	for (const Warning &w : s.warnings) {
		t += "warning: ";
		std::string f;
		put_finding(f, w);
		terminal_text(t, f);
		t += '\n';
	}
	if (s.more_warnings)
		t += "and " + counted(s.more_warnings, "more warning", "more warnings") + "\n";
	for (const std::string &rule : s.unused_rules)
		t += terminal_text(unused_rule(rule)) + "\n";
	if (s.has_cpu)
		t += "cpu " + figure_for_people(s.cpu, Reading::SECONDS) + " s\n";
	if (!s.trouble.empty()) {
		t += "trouble: ";
		terminal_text(t, s.trouble);
		t += '\n';
	}
	t += counted(s.bytes, "byte", "bytes") + " read" +
	     (s.complete ? ", to the end of the log" : ", not to the end of the log") +
	     "\nverdict " + std::to_string(s.verdict) + "\n";
	out.buf += t;
	emit_buf(out, true);
}

// --- its part in a suite's report: a table, a row a log with its failing
// cases under it, then the suite's summary ---

// The lines under a log's row: its failing cases.
struct FailingCases {
	ReportOut &out;
	std::vector<Changed> changed;
	KnownList known;

	explicit FailingCases(ReportOut &o) : out(o)
	{
	}
};

void failing_begin(void *)
{
}

void failing_case(void *state, const CaseRecord &c)
{
	FailingCases &w = *static_cast<FailingCases *>(state);
	ReportOut &out = w.out;
	keep_changed(w.changed, c, "        ");
	keep_known(w.known, c, "          ");
	if (c.pass || c.known == KNOWN_XFAIL)
		return;
	out.buf += "        FAIL case ";
	put_count(out.buf, c.number);
	out.buf += ", line ";
	put_count(out.buf, c.line);
	out.buf += ": ";
	// A case failed by a finding of its own line: that line is said once.
	std::string why = case_failure(c);
	std::string at = "line " + std::to_string(c.line) + ": ";
	if (c.accepted && why.compare(0, at.size(), at) == 0)
		why.erase(0, at.size());
	terminal_text(out.buf, why);
	out.buf += '\n';
	emit_buf(out);
}

// Then the log's changes since the baseline, worst first, and why the log
// fails as a whole: here, where the summary still holds its findings.
void failing_end(void *state, const Summary &s)
{
	FailingCases &w = *static_cast<FailingCases *>(state);
	w.out.buf += known_list(w.known, "        ");
	if (s.changes.on)
		w.out.buf += changed_list(w.changed, s.missing, "        ");
	if (s.log_fails) {
		w.out.buf += "        log: ";
		terminal_text(w.out.buf, log_failure(s));
		w.out.buf += '\n';
	}
	emit_buf(w.out, true);
}

ReportWriter failing_cases(ReportOut &out)
{
	return {own_state(new FailingCases(out)), failing_begin, failing_case, failing_end};
}

// A log's row: each count as wide as its heading ("findings" the widest;
// a cell has a blank before it anyway), so that with its figures the row
// leaves room within 100 columns for a path such as examples/suite.log.
// Under a policy its expected failures and unexpected passes after its
// failures, in columns as narrow as their headings; without one the row is
// as it always was.
constexpr int VERDICT = 7, COUNT = 8, KNOWN = 6;

void text_suite_begin(SuiteReport &r)
{
	std::string b = "normcheck suite\n";
	if (r.opt.label)
		b += "label " + terminal_text(r.opt.label) + "\n";
	cell(b, "verdict", VERDICT);
	cell(b, "cases", COUNT);
	cell(b, "failed", COUNT);
	if (r.opt.policy) {
		cell(b, "xfail", KNOWN);
		cell(b, "xpass", KNOWN);
	}
	for (const char *name : {"skipped", "near", "findings"})
		cell(b, name, COUNT);
	cell(b, "worst margin", FIGURE);
	cell(b, "cpu", FIGURE);
	b += "  log\n";
	emit(r.out, b);
}

void text_suite_log(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report)
{
	const Summary &s = row.sum;
	std::string b;
	cell(b, std::to_string(row.verdict), VERDICT);
	count_cell(b, s.cases, COUNT);
	count_cell(b, s.failed, COUNT);
	if (r.opt.policy) {
		count_cell(b, s.xfailed, KNOWN);
		count_cell(b, s.xpassed, KNOWN);
	}
	for (unsigned long long n : {s.skipped, s.near_misses, row.findings})
		count_cell(b, n, COUNT);
	if (s.has_worst)
		figure_cell(b, s.worst_margin);
	else
		cell(b, "-", FIGURE);
	if (s.has_cpu)
		cell(b, figure_for_people(row.cpu, Reading::SECONDS), FIGURE);
	else
		cell(b, "-", FIGURE);
	b += "  ";
	terminal_text(b, path);
	b += '\n';
	emit(r.out, b);
	copy_held(r, r.out.f, report, 0, 0);
}

void text_suite_end(SuiteReport &r)
{
	const Summary &t = r.sum;
	std::string b = "\n" + counted(r.logs, "log", "logs") + ": " +
	                std::to_string(r.logs_passed) + " passed, " +
	                std::to_string(r.logs - r.logs_passed - r.logs_unreadable) + " failed, " +
	                std::to_string(r.logs_unreadable) + " unreadable\n";
	b += counted(t.cases, "case", "cases") + ": " + std::to_string(t.passed) + " passed, " +
	     std::to_string(t.failed) + " failed, " + std::to_string(t.skipped) + " skipped, " +
	     counted(t.near_misses, "near miss", "near misses") + ", " +
	     counted(r.findings, "finding", "findings");
	put_known_counts(b, t.xfailed, t.xpassed, true);
	b += "\n";
	if (r.changes.on) {
		b += "changes: " + change_counts(r.changes) + "\n";
		for (const MissingLog &l : r.missing_logs)
			b += "missing log " + terminal_text(l.log) + ": " +
			     counted(l.cases.size(), "case", "cases") + " of the baseline\n";
	}
	if (t.has_worst)
		b += "worst margin " + figure_for_people(t.worst_margin, Reading::RATIO) + " (" +
		     terminal_text(r.worst_log) + ", case " + std::to_string(t.worst_case) + ")\n";
	for (const std::string &rule : r.unused_rules)
		b += terminal_text(unused_rule(rule)) + "\n";
	if (suite_has_no_log(r))
		b += std::string(SUITE_NO_LOG) + "\n";
	if (r.logs_lost)
		b += std::string(SUITE_LOGS_LOST) + "\n";
	b += "cpu " + figure_for_people(r.cpu, Reading::SECONDS) + " s\n" +
	     counted(t.bytes, "byte", "bytes") + " read\nverdict " + std::to_string(r.verdict) +
	     "\n";
	emit(r.out, b);
}

} // namespace

MakeWriter text_report; // the constructor that the table of formats names

ReportWriter text_report(ReportOut &out)
{
	return {own_state(new TextWriter(out)), text_begin, text_case, text_end};
}

extern const SuitePart text_suite; // the suite part that the table of formats names

const SuitePart text_suite = {text_suite_begin, text_suite_log, text_suite_end, failing_cases};
