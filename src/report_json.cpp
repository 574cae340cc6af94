// The JSON report: one document, {"log": ..., "cases": [...], "summary": {...}},
// written as the scan goes; in a suite's, each log's such a document in a
// list, then the suite's summary.

#include "escape.h"
#include "number_text.h"
#include "policy.h"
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

void number(std::string &b, double v)
{
	put_json_figure(b, v);
}

// Writing to a char array, for the parts of a case of bounded length.
template <size_t N> char *put(char *p, const char (&s)[N])
{
	std::memcpy(p, s, N - 1);
	return p + N - 1;
}

char *count_to(char *p, unsigned long long n)
{
	return format_count(p, n);
}

// As number(), with room for SHORTEST_MAX + 4 bytes at p; computed: a
// figure worked out (a difference, a margin, a CPU time's step), which
// seldom has a short decimal.
char *number_to(char *p, double v, bool computed = false)
{
	if (!std::isfinite(v)) {
		*p++ = '"';
		p = format_shortest(p, v);
		*p++ = '"';
		return p;
	}
	char *at = p;
	p = computed ? format_shortest_computed(p, v) : format_shortest(p, v);
	if (p - at == 2 && at[0] == '-' && at[1] == '0')
		p = put(p, ".0");
	return p;
}

// A figure worked out, or null where there is none.
char *optional_to(char *p, bool has, double v)
{
	return has ? number_to(p, v, true) : put(p, "null");
}

// A figure's text, kept while the figure stays the same.
struct FigureMemo {
	bool set = false;
	double v = 0;
	char text[SHORTEST_MAX + 4];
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

// The counts of known failures, where there are any: a report of a run
// without them is as it was.
void known_counts(std::string &b, unsigned long long xfailed, unsigned long long xpassed)
{
	if (!xfailed && !xpassed)
		return;
	key_count(b, ", \"xfailed\": ", xfailed);
	key_count(b, ", \"xpassed\": ", xpassed);
}

// A case's figures in the baseline, {"computed": ..., "verdict": "pass"},
// its floor where it had one, with cpu its CPU time there too: at most
// BASE_ROOM bytes.
constexpr size_t BASE_ROOM = 160 + 6 * (SHORTEST_MAX + 4);

char *base_to(char *p, const BaseFigures &f, bool cpu = false)
{
	if (cpu) {
		p = base_to(p, f);
		p = put(p - 1, ", \"cpu_delta\": "); // over its "}"
		p = optional_to(p, f.has_cpu, f.cpu);
		*p++ = '}';
		return p;
	}
	p = put(p, "{\"computed\": ");
	p = number_to(p, f.computed);
	p = put(p, ", \"expected\": ");
	p = number_to(p, f.expected);
	p = put(p, ", \"tolerance\": ");
	p = number_to(p, f.tolerance);
	if (f.atol != 0) {
		p = put(p, ", \"atol\": ");
		p = number_to(p, f.atol);
	}
	p = put(p, ", \"margin\": ");
	p = optional_to(p, f.has_margin, f.margin);
	return f.pass ? put(p, ", \"verdict\": \"pass\"}") : put(p, ", \"verdict\": \"fail\"}");
}

void base(std::string &b, const BaseFigures &f)
{
	size_t at = b.size();
	b.resize(at + BASE_ROOM);
	b.resize(size_t(base_to(&b[at], f) - b.data()));
}

// A case's change, with a baseline: , "change": ..., "shift": ...,
// "baseline": ...; with cpu (--cpu-drift), "slower" after the shift where
// the baseline has the case. At most CHANGE_ROOM bytes.
constexpr size_t CHANGE_ROOM = 128 + SHORTEST_MAX + BASE_ROOM;

char *change_to(char *p, const CaseChange &c, bool cpu)
{
	p = put(p, ", \"change\": \"");
	const char *name = change_name(c.kind);
	p = std::copy(name, name + std::strlen(name), p);
	p = put(p, "\", \"shift\": ");
	p = optional_to(p, c.has_base, c.shift);
	cpu = cpu && c.has_base;
	if (cpu)
		p = c.slower ? put(p, ", \"slower\": true") : put(p, ", \"slower\": false");
	p = put(p, ", \"baseline\": ");
	p = c.has_base ? base_to(p, c.base, cpu) : put(p, "null");
	return c.unreached ? put(p, ", \"unreached\": true") : p;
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

// The rules of the policy that matched no case, where there are any:
// , "policy": {"files": [{"file": F}, ...], "atol": A, "digest": D}: the
// policy the logs were judged by, where there is one.
void policy_shown(std::string &b, const Policy *p)
{
	if (!policy_on(p))
		return;
	b += ", \"policy\": {\"files\": [";
	for (size_t i = 0; i < p->files.size(); i++) {
		b += i ? ", {\"file\": " : "{\"file\": ";
		json_string(b, p->files[i].path);
		b += '}';
	}
	key_number(b, "], \"atol\": ", true, p->atol);
	b += ", \"digest\": ";
	json_string(b, p->digest);
	b += '}';
}

// , "unused_rules": [{"rule": "FILE:LINE"}, ...].
void unused_rules(std::string &b, const std::vector<std::string> &rules)
{
	if (rules.empty())
		return;
	b += ", \"unused_rules\": [";
	for (size_t i = 0; i < rules.size(); i++) {
		b += i ? ", {\"rule\": " : "{\"rule\": ";
		json_string(b, rules[i]);
		b += '}';
	}
	b += ']';
}

void change_counts(std::string &b, const ChangeCounts &n)
{
	for (int k = CHANGE_SAME; k < CHANGE_KINDS; k++) {
		b += k == CHANGE_SAME ? "{\"" : ", \"";
		b += change_name(ChangeKind(k));
		b += "\": ";
		put_count(b, n.n[k]);
	}
	if (n.cpu) {
		b += ", \"slower\": ";
		put_count(b, n.slower);
	}
	b += '}';
}

struct JsonWriter {
	ReportOut &out;
	unsigned long long cases = 0; // written so far
	FigureMemo memo[2];           // the last tolerance and CPU time, which logs repeat
	// The cases are written here, at a pointer with their room made
	// beforehand, and go to out.buf a block at a time.
	std::string block;
	size_t used = 0;

	explicit JsonWriter(ReportOut &o) : out(o)
	{
	}
};

// The block goes straight to the file, after what waits in out.buf.
void flush_block(JsonWriter &w)
{
	if (!w.used)
		return;
	emit_buf(w.out, true);
	emit(w.out, w.out.f, w.block.data(), w.used);
	w.used = 0;
}

// A list of findings; one about the log as a whole has no line: null.
size_t warnings_room(const std::vector<Warning> &list)
{
	size_t n = 64 + COUNT_ROOM;
	for (const Warning &x : list)
		n += 64 + COUNT_ROOM + json_string_room(x.what.size());
	return n;
}

char *warnings_to(char *p, const std::vector<Warning> &list, unsigned long long more)
{
	*p++ = '[';
	for (size_t i = 0; i < list.size(); i++) {
		p = i ? put(p, ", {\"line\": ") : put(p, "{\"line\": ");
		p = list[i].line ? count_to(p, list[i].line) : put(p, "null");
		p = put(p, ", \"what\": ");
		p = json_string_to(p, list[i].what);
		*p++ = '}';
	}
	if (more) {
		p = list.empty() ? put(p, "{\"line\": null, \"what\": \"")
		                 : put(p, ", {\"line\": null, \"what\": \"");
		p = count_to(p, more);
		p = put(p, " more\"}");
	}
	*p++ = ']';
	return p;
}

// The most bytes that a case can take: its keys, four counts, seven
// figures, and its strings quoted.
size_t case_room(const CaseRecord &c)
{
	return 1024 + CHANGE_ROOM + json_string_room(c.name.size()) +
	       json_string_room(c.text.size()) + warnings_room(c.warnings) +
	       json_string_room(c.tolerance_from.size()) + json_string_room(c.atol_from.size()) +
	       json_string_room(c.xfail_from.size());
}

void warnings(std::string &b, const std::vector<Warning> &list, unsigned long long more)
{
	size_t at = b.size();
	b.resize(at + warnings_room(list));
	b.resize(size_t(warnings_to(&b[at], list, more) - b.data()));
}

void json_begin(void *state)
{
	ReportOut &out = static_cast<JsonWriter *>(state)->out;
	out.buf += "{\"log\": ";
	json_string(out.buf, out.log);
	out.buf += ", \"key\": ";
	json_string(out.buf, out.key);
	out.buf += ",\n \"cases\": [";
	emit_buf(out);
}

void json_case(void *state, const CaseRecord &c)
{
	JsonWriter &w = *static_cast<JsonWriter *>(state);
	size_t room = case_room(c);
	if (w.block.size() - w.used < room) {
		flush_block(w);
		if (w.block.size() < REPORT_BLOCK + room)
			w.block.resize(REPORT_BLOCK + room);
	}
	char *p = &w.block[w.used];
	p = w.cases++ ? put(p, ",\n  {\"case\": ") : put(p, "\n  {\"case\": ");
	char *number = p;
	p = count_to(p, c.number);
	char *number_end = p;
	p = put(p, ", \"name\": ");
	if (c.name.empty()) {
		// "case N" needs no quoting.
		p = put(p, "\"case ");
		p = std::copy(number, number_end, p);
		*p++ = '"';
	} else {
		p = json_string_to(p, c.name);
	}
	p = put(p, ", \"line\": ");
	p = count_to(p, c.line);
	p = put(p, ", \"offset\": ");
	p = count_to(p, c.offset);
	p = put(p, ", \"text\": ");
	p = json_string_to(p, c.text);
	p = put(p, ", \"computed\": ");
	p = number_to(p, c.computed);
	p = put(p, ", \"expected\": ");
	p = number_to(p, c.expected);
	p = put(p, ", \"tolerance\": ");
	p = memo_to(p, w.memo[0], c.tolerance);
	// Under a policy alone: without one the report is as it ever was.
	if (c.has_policy) {
		p = put(p, ", \"tolerance_from\": ");
		p = json_string_to(p, c.tolerance_from);
		p = put(p, ", \"atol\": ");
		p = number_to(p, c.atol);
		p = put(p, ", \"atol_from\": ");
		p = json_string_to(p, c.atol_from);
	}
	p = put(p, ", \"rule\": \"");
	const char *rule = rule_name(c.rule);
	p = std::copy(rule, rule + std::strlen(rule), p);
	p = put(p, "\", \"difference\": ");
	p = optional_to(p, has_difference(c.rule), c.difference);
	p = put(p, ", \"margin\": ");
	p = optional_to(p, c.has_margin, c.margin);
	p = put(p, ", \"verdict\": \"");
	const char *verdict = case_verdict(c);
	p = std::copy(verdict, verdict + std::strlen(verdict), p);
	*p++ = '"';
	if (c.known != KNOWN_NONE) {
		p = put(p, ", \"xfail_from\": ");
		p = json_string_to(p, c.xfail_from);
	}
	p = c.near_miss ? put(p, ", \"near_miss\": true") : put(p, ", \"near_miss\": false");
	p = put(p, ", \"cpu\": ");
	p = c.has_cpu ? memo_to(p, w.memo[1], c.cpu) : put(p, "null");
	p = put(p, ", \"cpu_delta\": ");
	p = optional_to(p, c.has_cpu, c.cpu_delta);
	if (c.change.kind != CHANGE_NONE)
		p = change_to(p, c.change, w.out.opt.cpu_drift >= 0);
	p = put(p, ", \"warnings\": ");
	p = warnings_to(p, c.warnings, c.more_warnings);
	*p++ = '}';
	w.used = size_t(p - w.block.data());
	if (w.used >= REPORT_BLOCK)
		flush_block(w);
}

void json_end(void *state, const Summary &s)
{
	JsonWriter &w = *static_cast<JsonWriter *>(state);
	flush_block(w);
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
	known_counts(b, s.xfailed, s.xpassed);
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
	unused_rules(b, s.unused_rules);
	if (s.changes.on) {
		b += ", \"changes\": ";
		change_counts(b, s.changes);
	}
	if (!out.in_suite)
		policy_shown(b, out.opt.policy);
	// The run's, where it has one: a suite's summary holds it once.
	if (out.opt.label && !out.in_suite) {
		b += ", \"label\": ";
		json_string(b, out.opt.label);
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

// A shard's logs' places in the whole suite, for --merge to put them back.
void shard_places(std::string &b, const SuiteReport &r)
{
	key_count(b, ", \"all_logs\": ", r.all_logs);
	b += ", \"places\": [";
	for (size_t i = 0; i < r.places.size(); i++)
		key_count(b, i == 0 ? "" : i % 16 ? ", " : ",\n  ", r.places[i]);
	b += ']';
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
	known_counts(b, t.xfailed, t.xpassed);
	b += ", \"findings\": " + std::to_string(r.findings);
	key_number(b, ", \"worst_margin\": ", t.has_worst, t.worst_margin);
	b += ", \"worst_log\": ";
	b += t.has_worst ? json_string(r.worst_log) : "null";
	b += ", \"worst_case\": ";
	b += t.has_worst ? std::to_string(t.worst_case) : "null";
	b += ", \"bytes\": " + std::to_string(t.bytes);
	key_number(b, ", \"cpu\": ", true, r.cpu);
	b += ", \"verdict\": " + std::to_string(r.verdict);
	// Only where it is so: a suite of whole lists writes what it wrote before.
	if (r.logs_lost)
		b += ", \"logs_lost\": true";
	unused_rules(b, r.unused_rules);
	if (r.opt.label) {
		b += ", \"label\": ";
		json_string(b, r.opt.label);
	}
	b += std::string(", \"options\": {\"all\": ") + (r.opt.all ? "true" : "false") +
	     ", \"strict\": " + (r.opt.strict ? "true" : "false");
	key_number(b, ", \"warn_margin\": ", true, r.opt.warn_margin);
	if (r.opt.baseline) {
		b += ", \"baseline\": ";
		json_string(b, r.opt.baseline);
		key_number(b, ", \"drift\": ", true, r.opt.drift);
		if (r.opt.cpu_drift >= 0)
			key_number(b, ", \"cpu_drift\": ", true, r.opt.cpu_drift);
	}
	policy_shown(b, r.opt.policy);
	if (r.shard.count) {
		key_count(b, ", \"shard\": ", r.shard.index);
		key_count(b, ", \"shards\": ", r.shard.count);
	}
	b += '}';
	if (r.changes.on) {
		b += ", \"changes\": ";
		change_counts(b, r.changes);
		b += ", \"missing_logs\": [";
		for (size_t i = 0; i < r.missing_logs.size(); i++) {
			b += i ? ",\n  {\"log\": " : "\n  {\"log\": ";
			json_string(b, r.missing_logs[i].log);
			if (r.shard.count)
				key_count(b, ", \"place\": ", r.missing_logs[i].place);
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
	if (r.shard.count)
		shard_places(b, r);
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
