// The TAP report (version 13): a test point per case with its figures in a
// YAML block, the plan last, as the count is known only at the end; in a
// suite's, each log's such a report a subtest with a test point of its own.

#include "escape.h"
#include "report_out.h"
#include "report_writer.h"
#include "suite_part.h"
#include "trend_record.h"

#include <string_view>

namespace
{

void key_count(std::string &b, std::string_view key, unsigned long long n)
{
	b += key;
	put_count(b, n);
	b += '\n';
}

// Quoted, so that a YAML reader keeps every digit and reads .nan as text;
// a figure needs no escapes.
void key_figure(std::string &b, std::string_view key, double v)
{
	b += key;
	b += '"';
	put_figure(b, v);
	b += "\"\n";
}

void key_text(std::string &b, std::string_view key, std::string_view text)
{
	b += key;
	yaml_string(b, text);
	b += '\n';
}

// Each finding a mapping of line and what, the line left out for the log as
// a whole: a plain item that starts "7: " would read as a mapping with a
// broken key.
void warnings(std::string &b, const std::vector<Warning> &list, unsigned long long more)
{
	if (list.empty() && !more)
		return;
	b += "  warnings:\n";
	for (const Warning &w : list) {
		if (w.line) {
			key_count(b, "    - line: ", w.line);
			key_text(b, "      what: ", w.what);
		} else {
			key_text(b, "    - what: ", w.what);
		}
	}
	if (more) {
		b += "    - what: \"";
		put_count(b, more);
		b += " more\"\n";
	}
}

// A test point's description: the name, with '#' and '\\' escaped so that
// no name reads as a directive, and controls as a terminal shows them.
void description(std::string &b, const std::string &name)
{
	std::string d;
	for (char ch : name) {
		if (ch == '#' || ch == '\\')
			d += '\\';
		d += ch;
	}
	terminal_text(b, d);
}

// A case's figures in the baseline, a mapping under key.
void base(std::string &b, const char *key, const BaseFigures &f)
{
	b += key;
	key_figure(b, "    computed: ", f.computed);
	key_figure(b, "    expected: ", f.expected);
	key_figure(b, "    tolerance: ", f.tolerance);
	if (f.atol != 0)
		key_figure(b, "    atol: ", f.atol);
	if (f.has_margin)
		key_figure(b, "    margin: ", f.margin);
	b += f.pass ? "    verdict: pass\n" : "    verdict: fail\n";
	if (f.has_cpu)
		key_figure(b, "    cpu_delta: ", f.cpu);
}

void figures(std::string &b, const CaseRecord &c)
{
	key_count(b, "  ---\n  line: ", c.line);
	key_count(b, "  offset: ", c.offset);
	key_text(b, "  text: ", c.text);
	key_figure(b, "  computed: ", c.computed);
	key_figure(b, "  expected: ", c.expected);
	key_figure(b, "  tolerance: ", c.tolerance);
	if (c.has_policy) {
		key_text(b, "  tolerance_from: ", c.tolerance_from);
		key_figure(b, "  atol: ", c.atol);
		key_text(b, "  atol_from: ", c.atol_from);
	}
	b += "  rule: ";
	b += rule_name(c.rule);
	b += '\n';
	if (has_difference(c.rule))
		key_figure(b, "  difference: ", c.difference);
	if (c.has_margin)
		key_figure(b, "  margin: ", c.margin);
	b += "  verdict: ";
	b += case_verdict(c);
	b += '\n';
	if (c.known != KNOWN_NONE)
		key_text(b, "  xfail_from: ", c.xfail_from);
	if (c.near_miss)
		b += "  near_miss: true\n";
	if (c.has_cpu) {
		key_figure(b, "  cpu: ", c.cpu);
		key_figure(b, "  cpu_delta: ", c.cpu_delta);
	}
	if (c.change.kind != CHANGE_NONE) {
		b += "  change: ";
		b += change_name(c.change.kind);
		b += '\n';
		if (c.change.unreached)
			b += "  unreached: true\n";
		if (c.change.has_base) {
			key_figure(b, "  shift: ", c.change.shift);
			if (c.change.slower)
				b += "  slower: true\n";
			base(b, "  baseline:\n", c.change.base);
		}
	}
	if (!c.pass)
		key_text(b, "  message: ", case_failure(c));
	warnings(b, c.warnings, c.more_warnings);
	b += "  ...\n";
}

struct TapWriter {
	ReportOut &out;

	explicit TapWriter(ReportOut &o) : out(o)
	{
	}
};

void tap_begin(void *state)
{
	ReportOut &out = static_cast<TapWriter *>(state)->out;
	out.buf += "TAP version 13\n# normcheck ";
	terminal_text(out.buf, out.log);
	out.buf += '\n';
	if (out.opt.label && !out.in_suite) {
		out.buf += "# label ";
		terminal_text(out.buf, out.opt.label);
		out.buf += '\n';
	}
	emit_buf(out);
}

void tap_case(void *state, const CaseRecord &c)
{
	ReportOut &out = static_cast<TapWriter *>(state)->out;
	std::string &b = out.buf;
	b += c.pass ? "ok " : "not ok ";
	put_count(b, c.number);
	b += " - ";
	if (c.name.empty())
		put_name(b, c); // "case N" needs no escapes
	else
		description(b, c.name);
	// A known failure is TAP's TODO: its "not ok" fails nothing, and an
	// "ok" of it is told as a bonus. Under --strict an unexpected pass
	// fails: a plain "not ok", which a TODO would excuse.
	if (c.known == KNOWN_XFAIL)
		b += " # TODO expected failure";
	else if (c.known == KNOWN_XPASS && c.pass)
		b += " # TODO unexpected pass";
	else if (c.pass && c.rule == RULE_SKIP)
		b += " # SKIP computed norm -1: nothing to check";
	b += '\n';
	figures(b, c);
	emit_buf(out);
}

void tap_end(void *state, const Summary &s)
{
	ReportOut &out = static_cast<TapWriter *>(state)->out;
	unsigned long long n = s.cases;
	std::string t;
	if (s.log_fails) {
		// The log fails a test point of its own, with its findings; else
		// they are comments.
		t += "not ok " + std::to_string(++n) + " - log: ";
		description(t, log_failure(s));
		t += '\n';
		if (!s.trouble.empty() || !s.warnings.empty() || s.more_warnings) {
			t += "  ---\n";
			if (!s.trouble.empty())
				key_text(t, "  trouble: ", s.trouble);
			warnings(t, s.warnings, s.more_warnings);
			t += "  ...\n";
		}
	} else {
		for (const Warning &w : s.warnings) {
			std::string f;
			put_finding(f, w);
			t += "# warning: " + terminal_text(f) + "\n";
		}
		if (s.more_warnings)
			t += "# and " + counted(s.more_warnings, "more warning", "more warnings") +
			     "\n";
	}
	t += "1.." + std::to_string(n) + "\n";
	t += "# " + summary_counts(s) + "\n";
	for (const std::string &rule : s.unused_rules)
		t += "# " + terminal_text(unused_rule(rule)) + "\n";
	if (s.changes.on) {
		t += "# changes: " + change_counts(s.changes) + "\n";
		for (const MissingCase &m : s.missing) {
			std::string line = "missing case " + std::to_string(m.number) + " '" +
			                   m.name + "': baseline ";
			put_base(line, m.base);
			t += "# " + terminal_text(line) + "\n";
		}
	}
	if (s.has_worst)
		t += "# worst margin " + figure(s.worst_margin) + " in case " +
		     std::to_string(s.worst_case) + "\n";
	t += "# bytes " + std::to_string(s.bytes) +
	     (s.complete ? ", read to the end" : ", not read to the end") + ", verdict " +
	     std::to_string(s.verdict) + "\n";
	out.buf += t;
	emit_buf(out, true);
}

// --- its part in a suite's report: each log's report a subtest, its test
// point the log's verdict ---

// A log's description: no byte of the path can end the line or start a
// directive.
std::string suite_description(const std::string &path)
{
	std::string t = terminal_text(path), d;
	for (char ch : t) {
		if (ch == '#' || ch == '\\')
			d += '\\';
		d += ch;
	}
	return d;
}

void tap_suite_begin(SuiteReport &r)
{
	emit(r.out, r.opt.label ? "TAP version 13\n# label " + terminal_text(r.opt.label) + "\n"
	                        : std::string("TAP version 13\n"));
}

void tap_suite_log(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report)
{
	std::string d = suite_description(path);
	emit(r.out, "# Subtest: " + d + "\n");
	copy_held(r, r.out.f, report, 1, 0, "    "); // without its version line
	emit(r.out, (row.verdict ? "ok " : "not ok ") + std::to_string(r.logs) + " - " + d + "\n");
}

void tap_suite_end(SuiteReport &r)
{
	const Summary &t = r.sum;
	unsigned long long n = r.logs;
	std::string b;
	if (suite_has_no_log(r))
		b += "not ok " + std::to_string(++n) + " - " + SUITE_NO_LOG + "\n";
	if (r.logs_lost)
		b += "not ok " + std::to_string(++n) + " - " + SUITE_LOGS_LOST + "\n";
	// Under --strict a log gone since the baseline fails the suite: a test
	// point of its own, so that a harness sees the failure.
	if (r.opt.strict)
		for (const MissingLog &l : r.missing_logs)
			b += "not ok " + std::to_string(++n) + " - " + suite_description(l.log) +
			     ": " + missing_log_failure(l) + "\n";
	// So does a rule that no log used: a stale rule hides a failure.
	for (const std::string &rule : r.unused_rules)
		b += (r.opt.strict ? "not ok " + std::to_string(++n) + " - " : std::string("# ")) +
		     suite_description(unused_rule(rule)) + "\n";
	b += "1.." + std::to_string(n) + "\n";
	b += "# logs " + std::to_string(r.logs) + ", passed " + std::to_string(r.logs_passed) +
	     ", unreadable " + std::to_string(r.logs_unreadable) + "\n";
	b += "# cases " + std::to_string(t.cases) + ", passed " + std::to_string(t.passed) +
	     ", failed " + std::to_string(t.failed) + ", skipped " + std::to_string(t.skipped) +
	     ", near misses " + std::to_string(t.near_misses) + ", findings " +
	     std::to_string(r.findings);
	put_known_counts(b, t.xfailed, t.xpassed);
	b += "\n";
	if (t.has_worst)
		b += "# worst margin " + figure(t.worst_margin) + " in " +
		     terminal_text(r.worst_log) + ", case " + std::to_string(t.worst_case) + "\n";
	if (r.changes.on) {
		b += "# changes: " + change_counts(r.changes) + "\n";
		for (const MissingLog &l : r.missing_logs)
			b += "# missing log " + terminal_text(l.log) + ": " +
			     counted(l.cases.size(), "case", "cases") + " of the baseline\n";
	}
	b += "# bytes " + std::to_string(t.bytes) + ", verdict " + std::to_string(r.verdict) + "\n";
	emit(r.out, b);
}

} // namespace

MakeWriter tap_report; // the constructor that the table of formats names

ReportWriter tap_report(ReportOut &out)
{
	return {own_state(new TapWriter(out)), tap_begin, tap_case, tap_end};
}

extern const SuitePart tap_suite; // the suite part that the table of formats names

const SuitePart tap_suite = {tap_suite_begin, tap_suite_log, tap_suite_end, nullptr};

// The trend: a test point a case (not ok where it fails the trend, a SKIP
// where it vanished) with its state and series in a YAML block, then one of
// the newest run, whose verdict is the trend's, and the plan.
namespace
{

// A series as a YAML flow sequence: each figure quoted, as a case's are;
// null where the run did not judge it.
void series(std::string &b, const Trend &t, size_t c, const char *key, unsigned char has,
            double TrendPoint::*figure)
{
	b += key;
	b += '[';
	for (size_t r = 0; r < t.runs.size(); r++) {
		const TrendPoint &p = t.point(c, r);
		b += r ? ", " : "";
		if ((p.flags & has) != has) {
			b += "null";
			continue;
		}
		b += '"';
		put_figure(b, p.*figure);
		b += '"';
	}
	b += "]\n";
}

void trend_point(std::string &b, const Trend &t, size_t c, unsigned long long n)
{
	const TrendCase &k = t.cases[c];
	b += trend_case_fails(t, c) ? "not ok " : "ok ";
	put_count(b, n);
	b += " - ";
	description(b, t.logs[k.log].path + ": " + trend_case_name(k));
	if (k.state == TREND_VANISHED)
		b += " # SKIP vanished: not in the newest run";
	b += "\n  ---\n  state: ";
	b += trend_state_name(k.state);
	b += '\n';
	if (k.began >= 0)
		key_count(b, "  began: ", (unsigned long long)k.began + 1);
	key_figure(b, "  change: ", k.change);
	series(b, t, c, "  computed: ", POINT_JUDGED, &TrendPoint::computed);
	series(b, t, c, "  expected: ", POINT_JUDGED, &TrendPoint::expected);
	series(b, t, c, "  tolerance: ", POINT_JUDGED, &TrendPoint::tolerance);
	series(b, t, c, "  margin: ", POINT_JUDGED | POINT_MARGIN, &TrendPoint::margin);
	b += "  verdict: [";
	for (size_t r = 0; r < t.runs.size(); r++) {
		const TrendPoint &p = t.point(c, r);
		b += r ? ", " : "";
		b += !(p.flags & POINT_JUDGED) ? "null" : p.flags & POINT_PASS ? "pass" : "fail";
	}
	b += "]\n";
	series(b, t, c, "  cpu: ", POINT_JUDGED | POINT_CPU, &TrendPoint::cpu);
	b += "  ...\n";
}

} // namespace

void trend_tap(const Trend &t, ReportOut &out)
{
	std::string &b = out.buf;
	b += "TAP version 13\n# normcheck trend of ";
	b += counted(t.runs.size(), "run", "runs");
	b += '\n';
	unsigned long long n = 0;
	for (size_t c : trend_log_order(t)) {
		trend_point(b, t, c, ++n);
		emit_buf(out);
	}
	const TrendRun &newest = t.runs.back();
	b += newest.verdict ? "ok " : "not ok ";
	put_count(b, ++n);
	b += " - the newest run, ";
	description(b, trend_run_name(newest));
	b += "\n1..";
	put_count(b, n);
	b += "\n# " + terminal_text(trend_counts(t)) + "\n# verdict ";
	b += trend_passed(t) ? '1' : '0';
	b += '\n';
}
