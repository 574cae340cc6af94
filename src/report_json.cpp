// The JSON report: one document, {"log": ..., "cases": [...], "summary": {...}},
// written as the scan goes.

#include "escape.h"
#include "report_formats.h"

#include <cmath>

namespace
{

// Finite figures as JSON numbers; NaN and the infinities as strings.
std::string number(double v)
{
	std::string s = figure(v);
	if (!std::isfinite(v))
		return "\"" + s + "\"";
	// A reader takes "-0" for the integer 0 and loses the sign.
	return s == "-0" ? "-0.0" : s;
}

std::string warnings(const std::vector<Warning> &list, unsigned long long more)
{
	std::string s = "[";
	for (size_t i = 0; i < list.size(); i++) {
		s += i ? ", " : "";
		s += "{\"line\": " + std::to_string(list[i].line) +
		     ", \"what\": " + json_string(list[i].what) + "}";
	}
	if (more)
		s += std::string(list.empty() ? "" : ", ") + "{\"line\": 0, \"what\": \"" +
		     std::to_string(more) + " more\"}";
	return s + "]";
}

} // namespace

void json_begin(ReportOut &out)
{
	emit(out, "{\"log\": " + json_string(out.log) + ",\n \"cases\": [");
}

void json_case(ReportOut &out, const CaseRecord &c)
{
	std::string s = out.cases > 1 ? ",\n  {" : "\n  {";
	s += "\"case\": " + std::to_string(c.number);
	s += ", \"line\": " + std::to_string(c.line);
	s += ", \"offset\": " + std::to_string(c.offset);
	s += ", \"text\": " + json_string(c.text);
	s += ", \"computed\": " + number(c.computed);
	s += ", \"expected\": " + number(c.expected);
	s += ", \"tolerance\": " + number(c.tolerance);
	s += std::string(", \"rule\": \"") + rule_name(c.rule) + "\"";
	s += ", \"difference\": " + (c.rule == RULE_RELATIVE ? number(c.difference) : "null");
	s += ", \"margin\": " + (c.has_margin ? number(c.margin) : "null");
	s += std::string(", \"verdict\": \"") + (c.pass ? "pass" : "fail") + "\"";
	s += std::string(", \"near_miss\": ") + (c.near_miss ? "true" : "false");
	s += ", \"cpu\": " + (c.has_cpu ? number(c.cpu) : "null");
	s += ", \"cpu_delta\": " + (c.has_cpu ? number(c.cpu_delta) : "null");
	s += ", \"warnings\": " + warnings(c.warnings, c.more_warnings) + "}";
	emit(out, s);
}

void json_end(ReportOut &out, const Summary &s)
{
	std::string t = out.cases ? "\n ],\n" : "],\n";
	t += " \"summary\": {\"cases\": " + std::to_string(s.cases);
	t += ", \"passed\": " + std::to_string(s.passed);
	t += ", \"failed\": " + std::to_string(s.failed);
	t += ", \"skipped\": " + std::to_string(s.skipped);
	t += ", \"near_misses\": " + std::to_string(s.near_misses);
	t += ", \"worst_margin\": " + (s.has_worst ? number(s.worst_margin) : "null");
	t += ", \"worst_case\": " + (s.has_worst ? std::to_string(s.worst_case) : "null");
	t += ", \"bytes\": " + std::to_string(s.bytes);
	t += std::string(", \"complete\": ") + (s.complete ? "true" : "false");
	t += ", \"verdict\": " + std::to_string(s.verdict);
	t += ", \"cpu\": " + (s.has_cpu ? number(s.cpu) : "null");
	t += ", \"warnings\": " + warnings(s.warnings, s.more_warnings) + "}}\n";
	emit(out, t);
}
