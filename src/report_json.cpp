// The JSON report: one document, {"log": ..., "cases": [...], "summary": {...}},
// written as the scan goes.

#include "escape.h"
#include "report_formats.h"

#include <cmath>
#include <string_view>

namespace
{

// Finite figures as JSON numbers; NaN and the infinities as strings.
void number(std::string &b, double v)
{
	if (!std::isfinite(v)) {
		b += '"';
		put_figure(b, v);
		b += '"';
		return;
	}
	size_t at = b.size();
	put_figure(b, v);
	// A reader takes "-0" for the integer 0 and loses the sign.
	if (b.size() - at == 2 && b[at] == '-' && b[at + 1] == '0')
		b += ".0";
}

void key_number(std::string &b, std::string_view key, bool has, double v)
{
	b += key;
	if (has)
		number(b, v);
	else
		b += "null";
}

void key_count(std::string &b, std::string_view key, unsigned long long n)
{
	b += key;
	put_count(b, n);
}

void warnings(std::string &b, const std::vector<Warning> &list, unsigned long long more)
{
	b += '[';
	for (size_t i = 0; i < list.size(); i++) {
		key_count(b, i ? ", {\"line\": " : "{\"line\": ", list[i].line);
		b += ", \"what\": ";
		json_string(b, list[i].what);
		b += '}';
	}
	if (more) {
		key_count(
		    b, list.empty() ? "{\"line\": 0, \"what\": \"" : ", {\"line\": 0, \"what\": \"",
		    more);
		b += " more\"}";
	}
	b += ']';
}

} // namespace

void json_begin(ReportOut &out)
{
	out.buf += "{\"log\": ";
	json_string(out.buf, out.log);
	out.buf += ",\n \"cases\": [";
	emit_buf(out);
}

void json_case(ReportOut &out, const CaseRecord &c)
{
	std::string &b = out.buf;
	key_count(b, out.cases > 1 ? ",\n  {\"case\": " : "\n  {\"case\": ", c.number);
	key_count(b, ", \"line\": ", c.line);
	key_count(b, ", \"offset\": ", c.offset);
	b += ", \"text\": ";
	json_string(b, c.text);
	key_number(b, ", \"computed\": ", true, c.computed);
	key_number(b, ", \"expected\": ", true, c.expected);
	key_number(b, ", \"tolerance\": ", true, c.tolerance);
	b += ", \"rule\": \"";
	b += rule_name(c.rule);
	key_number(b, "\", \"difference\": ", c.rule == RULE_RELATIVE, c.difference);
	key_number(b, ", \"margin\": ", c.has_margin, c.margin);
	b += c.pass ? ", \"verdict\": \"pass\"" : ", \"verdict\": \"fail\"";
	b += c.near_miss ? ", \"near_miss\": true" : ", \"near_miss\": false";
	key_number(b, ", \"cpu\": ", c.has_cpu, c.cpu);
	key_number(b, ", \"cpu_delta\": ", c.has_cpu, c.cpu_delta);
	b += ", \"warnings\": ";
	warnings(b, c.warnings, c.more_warnings);
	b += '}';
	emit_buf(out);
}

void json_end(ReportOut &out, const Summary &s)
{
	std::string &b = out.buf;
	b += out.cases ? "\n ],\n" : "],\n";
	key_count(b, " \"summary\": {\"cases\": ", s.cases);
	key_count(b, ", \"passed\": ", s.passed);
	key_count(b, ", \"failed\": ", s.failed);
	key_count(b, ", \"skipped\": ", s.skipped);
	key_count(b, ", \"near_misses\": ", s.near_misses);
	key_number(b, ", \"worst_margin\": ", s.has_worst, s.worst_margin);
	if (s.has_worst)
		key_count(b, ", \"worst_case\": ", s.worst_case);
	else
		b += ", \"worst_case\": null";
	key_count(b, ", \"bytes\": ", s.bytes);
	b += s.complete ? ", \"complete\": true" : ", \"complete\": false";
	b += ", \"verdict\": " + std::to_string(s.verdict);
	key_number(b, ", \"cpu\": ", s.has_cpu, s.cpu);
	b += ", \"warnings\": ";
	warnings(b, s.warnings, s.more_warnings);
	b += "}}\n";
	emit_buf(out, true);
}
