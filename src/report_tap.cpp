// The TAP report (version 13): a test point per case with its figures in a
// YAML block, the plan last, as the count is known only at the end.

#include "escape.h"
#include "report_formats.h"

namespace
{

void figures(std::string &s, const CaseRecord &c)
{
	s += "  ---\n";
	s += "  line: " + std::to_string(c.line) + "\n";
	s += "  offset: " + std::to_string(c.offset) + "\n";
	s += "  text: " + yaml_string(c.text) + "\n";
	// Quoted, so that a YAML reader keeps every digit and reads .nan as text.
	s += "  computed: " + yaml_string(figure(c.computed)) + "\n";
	s += "  expected: " + yaml_string(figure(c.expected)) + "\n";
	s += "  tolerance: " + yaml_string(figure(c.tolerance)) + "\n";
	s += std::string("  rule: ") + rule_name(c.rule) + "\n";
	if (c.rule == RULE_RELATIVE)
		s += "  difference: " + yaml_string(figure(c.difference)) + "\n";
	if (c.has_margin)
		s += "  margin: " + yaml_string(figure(c.margin)) + "\n";
	s += std::string("  verdict: ") + (c.pass ? "pass" : "fail") + "\n";
	if (c.near_miss)
		s += "  near_miss: true\n";
	if (c.has_cpu) {
		s += "  cpu: " + yaml_string(figure(c.cpu)) + "\n";
		s += "  cpu_delta: " + yaml_string(figure(c.cpu_delta)) + "\n";
	}
	if (!c.message.empty())
		s += "  message: " + yaml_string(c.message) + "\n";
	if (!c.warnings.empty()) {
		s += "  warnings:\n";
		// Each a mapping, as in JSON: a plain item that starts "7: " would
		// read as a mapping with a broken key.
		for (const Warning &w : c.warnings)
			s += "    - line: " + std::to_string(w.line) +
			     "\n      what: " + yaml_string(w.what) + "\n";
		if (c.more_warnings)
			s += "    - line: 0\n      what: \"" + std::to_string(c.more_warnings) +
			     " more\"\n";
	}
	s += "  ...\n";
}

} // namespace

void tap_begin(ReportOut &out)
{
	emit(out, "TAP version 13\n# normcheck " + terminal_text(out.log) + "\n");
}

void tap_case(ReportOut &out, const CaseRecord &c)
{
	std::string s = c.pass ? "ok " : "not ok ";
	s += std::to_string(c.number) + " - case " + std::to_string(c.number) + ", line " +
	     std::to_string(c.line);
	if (c.rule == RULE_SKIP)
		s += " # SKIP computed norm -1: nothing to check";
	s += "\n";
	figures(s, c);
	emit(out, s);
}

void tap_end(ReportOut &out, const Summary &s)
{
	unsigned long long n = s.cases;
	std::string t;
	// A log that fails without a failing case fails a test point of its own.
	if (const char *why = log_trouble(s))
		t += "not ok " + std::to_string(++n) + " - log: " + why + "\n";
	for (const Warning &w : s.warnings)
		t += "# warning: " + terminal_text(std::to_string(w.line) + ": " + w.what) + "\n";
	if (s.more_warnings)
		t += "# and " + std::to_string(s.more_warnings) + " more warnings\n";
	t += "1.." + std::to_string(n) + "\n";
	t += "# cases " + std::to_string(s.cases) + ", passed " + std::to_string(s.passed) +
	     ", failed " + std::to_string(s.failed) + ", skipped " + std::to_string(s.skipped) +
	     ", near misses " + std::to_string(s.near_misses) + "\n";
	if (s.has_worst)
		t += "# worst margin " + figure(s.worst_margin) + " in case " +
		     std::to_string(s.worst_case) + "\n";
	t += "# bytes " + std::to_string(s.bytes) +
	     (s.complete ? ", read to the end" : ", not read to the end") + ", verdict " +
	     std::to_string(s.verdict) + "\n";
	emit(out, t);
}
