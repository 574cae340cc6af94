// The text report: an aligned table for a terminal, a row a case as the
// scan goes, failures and near misses marked, then the summary.

#include "escape.h"
#include "report_formats.h"

#include <cstdio>

namespace
{

// Wide enough for the longest shortest form of a double.
constexpr int FIGURE = 24;

// Right-aligned, and at least one blank before it, so that a figure, case
// or line number wider than its column still stands apart.
std::string cell(const std::string &s, int width)
{
	return std::string(s.size() < size_t(width) ? size_t(width) - s.size() : 1, ' ') + s;
}

std::string row(const std::string &mark, const std::string &num, const std::string &line,
                const std::string &computed, const std::string &expected,
                const std::string &tolerance, const std::string &rule, const std::string &margin)
{
	return mark + std::string(4 - mark.size(), ' ') + cell(num, 7) + cell(line, 9) +
	       cell(computed, FIGURE) + cell(expected, FIGURE) + cell(tolerance, FIGURE) +
	       cell(rule, 11) + cell(margin, FIGURE) + "\n";
}

} // namespace

void text_begin(ReportOut &out)
{
	emit(out,
	     "normcheck: " + terminal_text(out.log) + "\n" +
	         row("", "case", "line", "computed", "expected", "tolerance", "rule", "margin"));
}

void text_case(ReportOut &out, const CaseRecord &c)
{
	std::string mark = !c.pass               ? "FAIL"
	                   : c.near_miss         ? "near"
	                   : c.rule == RULE_SKIP ? "skip"
	                                         : "";
	std::string s = row(mark, std::to_string(c.number), std::to_string(c.line),
	                    figure(c.computed), figure(c.expected), figure(c.tolerance),
	                    rule_name(c.rule), c.has_margin ? figure(c.margin) : "-");
	if (!c.pass)
		s += "        " + terminal_text(c.message) + "\n";
	for (const Warning &w : c.warnings)
		s += "        warning: line " + std::to_string(w.line) + ": " +
		     terminal_text(w.what) + "\n";
	if (c.more_warnings)
		s += "        and " + std::to_string(c.more_warnings) + " more warnings\n";
	emit(out, s);
}

void text_end(ReportOut &out, const Summary &s)
{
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
	emit(out, t);
}
