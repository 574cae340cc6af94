// The JSON report: one document, {"log": ..., "cases": [...], "summary": {...}},
// written as the scan goes; in a suite's, each log's such a document in a
// list, then the suite's summary.

#include "escape.h"
#include "number_text.h"
#include "report_out.h"
#include "report_writer.h"
#include "suite_part.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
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

// Writing to a char array, for the parts of a case of bounded length.
template <size_t N> char *put(char *p, const char (&s)[N])
{
	std::memcpy(p, s, N - 1);
	return p + N - 1;
}

char *count_to(char *p, unsigned long long n)
{
	return std::to_chars(p, p + 24, n).ptr;
}

// As number(), with room for SHORTEST_MAX + 4 bytes at p.
char *number_to(char *p, double v)
{
	if (!std::isfinite(v)) {
		*p++ = '"';
		p = format_shortest(p, v);
		*p++ = '"';
		return p;
	}
	char *at = p;
	p = format_shortest(p, v);
	if (p - at == 2 && at[0] == '-' && at[1] == '0')
		p = put(p, ".0");
	return p;
}

char *optional_to(char *p, bool has, double v)
{
	return has ? number_to(p, v) : put(p, "null");
}

// A figure's text, kept while the figure stays the same.
struct FigureMemo {
	bool set = false;
	double v = 0;
	char text[40];
	size_t len = 0;
};

// The same for a figure that a log repeats from case to case (its
// tolerance, its CPU time): its text is made once while it stays.
char *memo_to(char *p, FigureMemo &m, double v)
{
	if (!m.set || std::memcmp(&m.v, &v, sizeof v) != 0) {
		m.len = size_t(number_to(m.text, v) - m.text);
		m.v = v;
		m.set = true;
	}
	return std::copy_n(m.text, m.len, p);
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

// A finding about the log as a whole has no line: null.
void warnings(std::string &b, const std::vector<Warning> &list, unsigned long long more)
{
	b += '[';
	for (size_t i = 0; i < list.size(); i++) {
		b += i ? ", {\"line\": " : "{\"line\": ";
		if (list[i].line)
			put_count(b, list[i].line);
		else
			b += "null";
		b += ", \"what\": ";
		json_string(b, list[i].what);
		b += '}';
	}
	if (more) {
		key_count(b,
		          list.empty() ? "{\"line\": null, \"what\": \""
		                       : ", {\"line\": null, \"what\": \"",
		          more);
		b += " more\"}";
	}
	b += ']';
}

// A case's figures in the baseline: {"computed": ..., "verdict": "pass"}.
void base(std::string &b, const BaseFigures &f)
{
	b += "{\"computed\": ";
	number(b, f.computed);
	b += ", \"expected\": ";
	number(b, f.expected);
	b += ", \"tolerance\": ";
	number(b, f.tolerance);
	key_number(b, ", \"margin\": ", f.has_margin, f.margin);
	b += f.pass ? ", \"verdict\": \"pass\"}" : ", \"verdict\": \"fail\"}";
}

// A case's change, with a baseline: ", \"change\": ..., \"shift\": ..., \"baseline\": ...".
void change(std::string &b, const CaseChange &c)
{
	b += ", \"change\": \"";
	b += change_name(c.kind);
	b += '"';
	key_number(b, ", \"shift\": ", c.has_base, c.shift);
	b += ", \"baseline\": ";
	if (c.has_base)
		base(b, c.base);
	else
		b += "null";
}

void missing_cases(std::string &b, const std::vector<MissingCase> &list)
{
	b += " \"missing\": [";
	for (size_t i = 0; i < list.size(); i++) {
		key_count(b, i ? ",\n  {\"case\": " : "\n  {\"case\": ", list[i].number);
		b += ", \"name\": ";
		json_string(b, list[i].name);
		b += ", \"baseline\": ";
		base(b, list[i].base);
		b += '}';
	}
	b += list.empty() ? "],\n" : "\n ],\n";
}

void change_counts(std::string &b, const ChangeCounts &n)
{
	for (int k = CHANGE_SAME; k < CHANGE_KINDS; k++) {
		b += k == CHANGE_SAME ? "{\"" : ", \"";
		b += change_name(ChangeKind(k));
		b += "\": ";
		put_count(b, n.n[k]);
	}
	b += '}';
}

struct JsonWriter {
	ReportOut &out;
	unsigned long long cases = 0; // written so far
	FigureMemo memo[2];           // the last tolerance and CPU time, which logs repeat

	explicit JsonWriter(ReportOut &o) : out(o)
	{
	}
};

void json_begin(void *state)
{
	ReportOut &out = static_cast<JsonWriter *>(state)->out;
	out.buf += "{\"log\": ";
	json_string(out.buf, out.log);
	out.buf += ",\n \"cases\": [";
	emit_buf(out);
}

void json_case(void *state, const CaseRecord &c)
{
	JsonWriter &w = *static_cast<JsonWriter *>(state);
	// All but the name, the text and the warnings go together in one piece.
	char head[256], *p = head; // the keys, and four counts of at most 20 digits
	p = w.cases++ ? put(p, ",\n  {\"case\": ") : put(p, "\n  {\"case\": ");
	char *number = p;
	p = count_to(p, c.number);
	char *number_end = p;
	p = put(p, ", \"name\": ");
	std::string &b = w.out.buf;
	if (c.name.empty()) {
		// "case N" needs no quoting.
		p = put(p, "\"case ");
		p = std::copy(number, number_end, p);
		*p++ = '"';
	} else {
		b.append(head, p);
		json_string(b, c.name);
		p = head;
	}
	p = put(p, ", \"line\": ");
	p = count_to(p, c.line);
	p = put(p, ", \"offset\": ");
	p = count_to(p, c.offset);
	p = put(p, ", \"text\": ");
	b.append(head, p);
	json_string(b, c.text);

	char rest[512]; // the keys, and seven figures of at most SHORTEST_MAX + 4
	p = put(rest, ", \"computed\": ");
	p = number_to(p, c.computed);
	p = put(p, ", \"expected\": ");
	p = number_to(p, c.expected);
	p = put(p, ", \"tolerance\": ");
	p = memo_to(p, w.memo[0], c.tolerance);
	p = put(p, ", \"rule\": \"");
	const char *rule = rule_name(c.rule);
	p = std::copy(rule, rule + std::strlen(rule), p);
	p = put(p, "\", \"difference\": ");
	p = optional_to(p, c.rule == RULE_RELATIVE, c.difference);
	p = put(p, ", \"margin\": ");
	p = optional_to(p, c.has_margin, c.margin);
	p = c.pass ? put(p, ", \"verdict\": \"pass\"") : put(p, ", \"verdict\": \"fail\"");
	p = c.near_miss ? put(p, ", \"near_miss\": true") : put(p, ", \"near_miss\": false");
	p = put(p, ", \"cpu\": ");
	p = c.has_cpu ? memo_to(p, w.memo[1], c.cpu) : put(p, "null");
	p = put(p, ", \"cpu_delta\": ");
	p = optional_to(p, c.has_cpu, c.cpu_delta);
	if (c.change.kind != CHANGE_NONE) {
		b.append(rest, p);
		change(b, c.change);
		p = rest;
	}
	p = put(p, ", \"warnings\": ");
	b.append(rest, p);
	warnings(b, c.warnings, c.more_warnings);
	b += '}';
	emit_buf(w.out);
}

void json_end(void *state, const Summary &s)
{
	JsonWriter &w = *static_cast<JsonWriter *>(state);
	ReportOut &out = w.out;
	std::string &b = out.buf;
	b += w.cases ? "\n ],\n" : "],\n";
	if (s.changes.on)
		missing_cases(b, s.missing);
	key_count(b, " \"summary\": {\"cases\": ", s.cases);
	key_count(b, ", \"passed\": ", s.passed);
	key_count(b, ", \"failed\": ", s.failed);
	key_count(b, ", \"skipped\": ", s.skipped);
	key_count(b, ", \"near_misses\": ", s.near_misses);
	key_count(b, ", \"findings\": ", s.findings);
	key_number(b, ", \"worst_margin\": ", s.has_worst, s.worst_margin);
	if (s.has_worst)
		key_count(b, ", \"worst_case\": ", s.worst_case);
	else
		b += ", \"worst_case\": null";
	key_count(b, ", \"bytes\": ", s.bytes);
	b += s.complete ? ", \"complete\": true" : ", \"complete\": false";
	b += ", \"trouble\": ";
	if (s.trouble.empty())
		b += "null";
	else
		json_string(b, s.trouble);
	b += ", \"verdict\": " + std::to_string(s.verdict);
	key_number(b, ", \"cpu\": ", s.has_cpu, s.cpu);
	b += ", \"warnings\": ";
	warnings(b, s.warnings, s.more_warnings);
	if (s.changes.on) {
		b += ", \"changes\": ";
		change_counts(b, s.changes);
	}
	b += "}}\n";
	emit_buf(out, true);
}

// --- its part in a suite's report: {"logs": [...], "summary": {...}}, each
// log's report an element of the list ---

void json_suite_begin(SuiteReport &r)
{
	emit(r.out, "{\"logs\": [");
}

void json_suite_log(SuiteReport &r, const std::string &, const LogRow &, HeldBytes report)
{
	emit(r.out, r.logs == 1 ? "\n" : ",\n");
	copy_held(r, r.out.f, report, 0, 1); // its line end
}

void json_suite_end(SuiteReport &r)
{
	const Summary &t = r.sum;
	std::string b = r.logs ? "\n ],\n" : "],\n";
	b += " \"summary\": {\"logs\": " + std::to_string(r.logs);
	b += ", \"logs_passed\": " + std::to_string(r.logs_passed);
	b += ", \"logs_failed\": " + std::to_string(r.logs - r.logs_passed - r.logs_unreadable);
	b += ", \"logs_unreadable\": " + std::to_string(r.logs_unreadable);
	b += ", \"cases\": " + std::to_string(t.cases);
	b += ", \"passed\": " + std::to_string(t.passed);
	b += ", \"failed\": " + std::to_string(t.failed);
	b += ", \"skipped\": " + std::to_string(t.skipped);
	b += ", \"near_misses\": " + std::to_string(t.near_misses);
	b += ", \"findings\": " + std::to_string(r.findings);
	key_number(b, ", \"worst_margin\": ", t.has_worst, t.worst_margin);
	b += ", \"worst_log\": ";
	b += t.has_worst ? json_string(r.worst_log) : "null";
	b += ", \"worst_case\": ";
	b += t.has_worst ? std::to_string(t.worst_case) : "null";
	b += ", \"bytes\": " + std::to_string(t.bytes);
	key_number(b, ", \"cpu\": ", true, r.cpu);
	b += ", \"verdict\": " + std::to_string(r.verdict);
	b += std::string(", \"options\": {\"all\": ") + (r.opt.all ? "true" : "false") +
	     ", \"strict\": " + (r.opt.strict ? "true" : "false");
	key_number(b, ", \"warn_margin\": ", true, r.opt.warn_margin);
	if (r.opt.baseline) {
		b += ", \"baseline\": ";
		json_string(b, r.opt.baseline);
		key_number(b, ", \"drift\": ", true, r.opt.drift);
	}
	b += '}';
	if (r.changes.on) {
		b += ", \"changes\": ";
		change_counts(b, r.changes);
		b += ", \"missing_logs\": [";
		for (size_t i = 0; i < r.missing_logs.size(); i++) {
			b += i ? ",\n  {\"log\": " : "\n  {\"log\": ";
			json_string(b, r.missing_logs[i].log);
			b += ",\n ";
			missing_cases(b, r.missing_logs[i].cases);
			b.erase(b.size() - 2); // its ",\n"
			b += '}';
		}
		b += ']';
	}
	// What the logs' reports cannot carry exactly, for --merge.
	if (!r.exact.empty()) {
		b += ", \"exact\": [";
		for (size_t i = 0; i < r.exact.size(); i++) {
			const ExactValue &e = r.exact[i];
			key_count(b, i ? ",\n  {\"log\": " : "\n  {\"log\": ", e.log);
			b += ", \"case\": ";
			if (e.kase)
				put_count(b, e.kase);
			else
				b += "null";
			b += ", \"field\": ";
			json_string(b, e.field);
			b += ", \"value\": ";
			json_string(b, e.value);
			b += '}';
		}
		b += ']';
	}
	b += "}}\n";
	emit(r.out, b);
}

} // namespace

MakeWriter json_report; // the constructor that the table of formats names

ReportWriter json_report(ReportOut &out)
{
	return {own_state(new JsonWriter(out)), json_begin, json_case, json_end};
}

extern const SuitePart json_suite; // the suite part that the table of formats names

const SuitePart json_suite = {json_suite_begin, json_suite_log, json_suite_end, nullptr};
