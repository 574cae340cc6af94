// The text report: an aligned table for a terminal, a row a case as the
// scan goes, failures and near misses marked, then the summary.

#include "escape.h"
#include "number_text.h"
#include "report_out.h"
#include "report_writer.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace
{

// Wide enough for the longest shortest form of a double.
constexpr int FIGURE = 24;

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

void figure_cell(std::string &b, double v)
{
	char buf[SHORTEST_MAX];
	cell(b, std::string_view(buf, size_t(format_shortest(buf, v) - buf)), FIGURE);
}

void mark_cell(std::string &b, std::string_view mark)
{
	b += mark;
	b.append(4 - mark.size(), ' ');
}

struct TextWriter {
	ReportOut &out;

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
	mark_cell(b, "");
	cell(b, "case", 7);
	cell(b, "line", 9);
	for (const char *name : {"computed", "expected", "tolerance"})
		cell(b, name, FIGURE);
	cell(b, "rule", 11);
	cell(b, "margin", FIGURE);
	b += '\n';
	emit_buf(out);
}

void text_case(void *state, const CaseRecord &c)
{
	ReportOut &out = static_cast<TextWriter *>(state)->out;
	std::string &b = out.buf;
	mark_cell(b, !c.pass ? "FAIL" : c.near_miss ? "near" : c.rule == RULE_SKIP ? "skip" : "");
	count_cell(b, c.number, 7);
	count_cell(b, c.line, 9);
	figure_cell(b, c.computed);
	figure_cell(b, c.expected);
	figure_cell(b, c.tolerance);
	cell(b, rule_name(c.rule), 11);
	if (c.has_margin)
		figure_cell(b, c.margin);
	else
		cell(b, "-", FIGURE);
	b += '\n';
	if (!c.pass) {
		b += "        ";
		terminal_text(b, c.message);
		b += '\n';
	}
	for (const Warning &w : c.warnings) {
		b += "        warning: line ";
		put_count(b, w.line);
		b += ": ";
		terminal_text(b, w.what);
		b += '\n';
	}
	if (c.more_warnings) {
		b += "        and ";
		put_count(b, c.more_warnings);
		b += " more warnings\n";
	}
	emit_buf(out);
}

void text_end(void *state, const Summary &s)
{
	ReportOut &out = static_cast<TextWriter *>(state)->out;
	std::string t = "\n" + std::to_string(s.cases) + " cases: " + std::to_string(s.passed) +
	                " passed, " + std::to_string(s.failed) + " failed, " +
	                std::to_string(s.skipped) + " skipped, " + std::to_string(s.near_misses) +
	                " near misses\n";
	if (s.has_worst)
		t += "worst margin " + figure(s.worst_margin) + " (case " +
		     std::to_string(s.worst_case) + ")\n";
	for (const Warning &w : s.warnings)
		t += "warning: " + (w.line ? "line " + std::to_string(w.line) + ": " : "") +
		     terminal_text(w.what) + "\n";
	if (s.more_warnings)
		t += "and " + std::to_string(s.more_warnings) + " more warnings\n";
	if (s.has_cpu)
		t += "cpu " + figure(s.cpu) + " s\n";
	t += std::to_string(s.bytes) + " bytes read" +
	     (s.complete ? ", to the end of the log" : ", not to the end of the log") +
	     "\nverdict " + std::to_string(s.verdict) + "\n";
	out.buf += t;
	emit_buf(out, true);
}

} // namespace

MakeWriter text_report; // the constructor that the table of formats names

ReportWriter text_report(ReportOut &out)
{
	return {own_state(new TextWriter(out)), text_begin, text_case, text_end};
}
