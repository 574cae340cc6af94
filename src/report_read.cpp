// The JSON report read back through nlohmann/json's SAX reader: a frame an
// open object or list, each object's keys checked against a table of its
// fields (their types, and which it must have), each value put where the
// writers had it, and each case, summary and log handed on as it ends.

#include "report_read.h"

#include "escape.h"
#include "number.h"
#include "report_name.h"
#include "report_out.h"
#include "sink.h"

#include <nlohmann/json.hpp>

#include "temp_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace
{

// The types a field takes.
enum : unsigned {
	T_NULL = 1,
	T_BOOL = 2,
	T_COUNT = 4,
	T_FIGURE = 8,
	T_TEXT = 16,
	T_OBJECT = 32,
	T_LIST = 64
};

// The objects of a report, and the lists (of the object kind they hold).
enum Kind {
	K_TOP,     // a log's document, or a suite's: told by its first key
	K_LOG,     // a log's document
	K_SUITE,   // a suite's document
	K_CASE,    // a case of "cases"
	K_BASE,    // a case's "baseline"
	K_WARNING, // an element of "warnings"
	K_MISSING, // an element of "missing"
	K_SUMMARY, // a log's summary
	K_CHANGES, // "changes"
	K_SUITE_SUMMARY,
	K_OPTIONS,
	K_MISSING_LOG, // an element of the suite's "missing_logs"
	K_EXACT,       // an element of the suite's "exact"
	K_UNUSED_RULE, // an element of "unused_rules"
	K_POLICY,      // "policy", of a log's summary or the suite's options
	K_POLICY_FILE, // an element of its "files"
	K_PLACE,       // an element of a shard's "places": a count
	K_LIST,        // a list: its elements' kind in the frame
	K_SKIP,        // nothing: no value is read
};

struct Field {
	const char *name;
	unsigned types;
	bool required;
	Kind holds;       // for an object or a list: the kind of the object or of its elements
	size_t bytes = 0; // for a text: the most bytes the writers' own has (0: a word)
};

// The fields of each object, in the order the writers write them.
const Field LOG_FIELDS[] = {{"log", T_TEXT, true, K_SKIP, PATH_BYTES},
                            {"key", T_TEXT, false, K_SKIP, PATH_BYTES},
                            {"cases", T_LIST, true, K_CASE},
                            {"missing", T_LIST, false, K_MISSING},
                            {"summary", T_OBJECT, true, K_SUMMARY}};
const Field SUITE_FIELDS[] = {{"logs", T_LIST, true, K_LOG},
                              {"summary", T_OBJECT, true, K_SUITE_SUMMARY}};
const Field CASE_FIELDS[] = {{"case", T_COUNT, true, K_SKIP},
                             {"name", T_TEXT, true, K_SKIP, NAME_MAX_BYTES},
                             {"line", T_COUNT, true, K_SKIP},
                             {"offset", T_COUNT, true, K_SKIP},
                             {"text", T_TEXT, true, K_SKIP, CHUNK},
                             {"computed", T_FIGURE, true, K_SKIP},
                             {"expected", T_FIGURE, true, K_SKIP},
                             {"tolerance", T_FIGURE, true, K_SKIP},
                             {"tolerance_from", T_TEXT, false, K_SKIP, PATH_BYTES + 32},
                             {"atol", T_FIGURE, false, K_SKIP},
                             {"atol_from", T_TEXT, false, K_SKIP, PATH_BYTES + 32},
                             {"rule", T_TEXT, true, K_SKIP},
                             {"difference", T_FIGURE | T_NULL, true, K_SKIP},
                             {"margin", T_FIGURE | T_NULL, true, K_SKIP},
                             {"verdict", T_TEXT, true, K_SKIP},
                             {"xfail_from", T_TEXT, false, K_SKIP, PATH_BYTES + 32},
                             {"near_miss", T_BOOL, true, K_SKIP},
                             {"cpu", T_FIGURE | T_NULL, true, K_SKIP},
                             {"cpu_delta", T_FIGURE | T_NULL, true, K_SKIP},
                             {"change", T_TEXT, false, K_SKIP},
                             {"shift", T_FIGURE | T_NULL, false, K_SKIP},
                             {"slower", T_BOOL, false, K_SKIP},
                             {"baseline", T_OBJECT | T_NULL, false, K_BASE},
                             {"unreached", T_BOOL, false, K_SKIP},
                             {"warnings", T_LIST, true, K_WARNING}};
const Field BASE_FIELDS[] = {
    {"computed", T_FIGURE, true, K_SKIP},           {"expected", T_FIGURE, true, K_SKIP},
    {"tolerance", T_FIGURE, true, K_SKIP},          {"atol", T_FIGURE, false, K_SKIP},
    {"margin", T_FIGURE | T_NULL, true, K_SKIP},    {"verdict", T_TEXT, true, K_SKIP},
    {"cpu_delta", T_FIGURE | T_NULL, false, K_SKIP}};
const Field WARNING_FIELDS[] = {{"line", T_COUNT | T_NULL, true, K_SKIP},
                                {"what", T_TEXT, true, K_SKIP, NOTE_MAX_BYTES}};
const Field MISSING_FIELDS[] = {{"case", T_COUNT, true, K_SKIP},
                                {"name", T_TEXT, true, K_SKIP, NAME_MAX_BYTES},
                                {"baseline", T_OBJECT, true, K_BASE}};
const Field SUMMARY_FIELDS[] = {{"cases", T_COUNT, true, K_SKIP},
                                {"passed", T_COUNT, true, K_SKIP},
                                {"failed", T_COUNT, true, K_SKIP},
                                {"skipped", T_COUNT, true, K_SKIP},
                                {"near_misses", T_COUNT, true, K_SKIP},
                                {"xfailed", T_COUNT, false, K_SKIP},
                                {"xpassed", T_COUNT, false, K_SKIP},
                                {"findings", T_COUNT, true, K_SKIP},
                                {"worst_margin", T_FIGURE | T_NULL, true, K_SKIP},
                                {"worst_case", T_COUNT | T_NULL, true, K_SKIP},
                                {"bytes", T_COUNT, true, K_SKIP},
                                {"complete", T_BOOL, true, K_SKIP},
                                {"trouble", T_TEXT | T_NULL, true, K_SKIP, NOTE_MAX_BYTES},
                                {"verdict", T_COUNT, true, K_SKIP},
                                {"cpu", T_FIGURE | T_NULL, true, K_SKIP},
                                {"warnings", T_LIST, true, K_WARNING},
                                {"unused_rules", T_LIST, false, K_UNUSED_RULE},
                                {"policy", T_OBJECT, false, K_POLICY},
                                {"changes", T_OBJECT, false, K_CHANGES},
                                {"label", T_TEXT, false, K_SKIP, LABEL_MAX_BYTES}};
// The keys of "changes", in ChangeKind's order from CHANGE_SAME.
const Field CHANGES_FIELDS[] = {
    {"same", T_COUNT, true, K_SKIP},          {"moved", T_COUNT, true, K_SKIP},
    {"drifted", T_COUNT, true, K_SKIP},       {"reference_changed", T_COUNT, true, K_SKIP},
    {"newly_failing", T_COUNT, true, K_SKIP}, {"fixed", T_COUNT, true, K_SKIP},
    {"new", T_COUNT, true, K_SKIP},           {"missing", T_COUNT, true, K_SKIP},
    {"slower", T_COUNT, false, K_SKIP}};
const Field SUITE_SUMMARY_FIELDS[] = {{"logs", T_COUNT, true, K_SKIP},
                                      {"logs_passed", T_COUNT, true, K_SKIP},
                                      {"logs_failed", T_COUNT, true, K_SKIP},
                                      {"logs_unreadable", T_COUNT, true, K_SKIP},
                                      {"cases", T_COUNT, true, K_SKIP},
                                      {"passed", T_COUNT, true, K_SKIP},
                                      {"failed", T_COUNT, true, K_SKIP},
                                      {"skipped", T_COUNT, true, K_SKIP},
                                      {"near_misses", T_COUNT, true, K_SKIP},
                                      {"xfailed", T_COUNT, false, K_SKIP},
                                      {"xpassed", T_COUNT, false, K_SKIP},
                                      {"findings", T_COUNT, true, K_SKIP},
                                      {"worst_margin", T_FIGURE | T_NULL, true, K_SKIP},
                                      {"worst_log", T_TEXT | T_NULL, true, K_SKIP, PATH_BYTES},
                                      {"worst_case", T_COUNT | T_NULL, true, K_SKIP},
                                      {"bytes", T_COUNT, true, K_SKIP},
                                      {"cpu", T_FIGURE, true, K_SKIP},
                                      {"verdict", T_COUNT, true, K_SKIP},
                                      {"logs_lost", T_BOOL, false, K_SKIP},
                                      {"unused_rules", T_LIST, false, K_UNUSED_RULE},
                                      {"label", T_TEXT, false, K_SKIP, LABEL_MAX_BYTES},
                                      {"options", T_OBJECT, true, K_OPTIONS},
                                      {"changes", T_OBJECT, false, K_CHANGES},
                                      {"missing_logs", T_LIST, false, K_MISSING_LOG},
                                      {"exact", T_LIST, false, K_EXACT},
                                      {"all_logs", T_COUNT, false, K_SKIP},
                                      {"places", T_LIST, false, K_PLACE}};
const Field OPTIONS_FIELDS[] = {
    {"all", T_BOOL, true, K_SKIP},           {"strict", T_BOOL, true, K_SKIP},
    {"warn_margin", T_FIGURE, true, K_SKIP}, {"baseline", T_TEXT, false, K_SKIP, PATH_BYTES},
    {"drift", T_FIGURE, false, K_SKIP},      {"cpu_drift", T_FIGURE, false, K_SKIP},
    {"shard", T_COUNT, false, K_SKIP},       {"shards", T_COUNT, false, K_SKIP},
    {"policy", T_OBJECT, false, K_POLICY}};
const Field POLICY_FIELDS[] = {{"files", T_LIST, true, K_POLICY_FILE},
                               {"atol", T_FIGURE, true, K_SKIP},
                               {"digest", T_TEXT, true, K_SKIP}};
const Field POLICY_FILE_FIELDS[] = {{"file", T_TEXT, true, K_SKIP, PATH_BYTES}};
const Field MISSING_LOG_FIELDS[] = {{"log", T_TEXT, true, K_SKIP, PATH_BYTES},
                                    {"place", T_COUNT, false, K_SKIP},
                                    {"missing", T_LIST, true, K_MISSING}};
// A rule as where it is: a file's path, a colon and a line number.
const Field UNUSED_RULE_FIELDS[] = {{"rule", T_TEXT, true, K_SKIP, PATH_BYTES + 24}};
const Field EXACT_FIELDS[] = {{"log", T_COUNT, true, K_SKIP},
                              {"case", T_COUNT | T_NULL, true, K_SKIP},
                              {"field", T_TEXT, true, K_SKIP},
                              {"value", T_TEXT, true, K_SKIP, 2 * PATH_BYTES}};

struct Table {
	const Field *fields;
	size_t n;
};

template <size_t N> constexpr Table table(const Field (&f)[N])
{
	return {f, N};
}

Table fields_of(Kind k)
{
	switch (k) {
	case K_LOG:
		return table(LOG_FIELDS);
	case K_SUITE:
		return table(SUITE_FIELDS);
	case K_CASE:
		return table(CASE_FIELDS);
	case K_BASE:
		return table(BASE_FIELDS);
	case K_WARNING:
		return table(WARNING_FIELDS);
	case K_MISSING:
		return table(MISSING_FIELDS);
	case K_SUMMARY:
		return table(SUMMARY_FIELDS);
	case K_CHANGES:
		return table(CHANGES_FIELDS);
	case K_SUITE_SUMMARY:
		return table(SUITE_SUMMARY_FIELDS);
	case K_OPTIONS:
		return table(OPTIONS_FIELDS);
	case K_MISSING_LOG:
		return table(MISSING_LOG_FIELDS);
	case K_EXACT:
		return table(EXACT_FIELDS);
	case K_UNUSED_RULE:
		return table(UNUSED_RULE_FIELDS);
	case K_POLICY:
		return table(POLICY_FIELDS);
	case K_POLICY_FILE:
		return table(POLICY_FILE_FIELDS);
	default:
		return {nullptr, 0};
	}
}

// --- the bytes held to what the writers write, before the JSON reader ---

// The longest key of the tables; a word (a rule, a verdict, a change, a
// field's name, "nan") is no longer.
size_t longest_key()
{
	static const size_t n = [] {
		size_t most = 0;
		for (int k = K_TOP; k <= K_SKIP; k++) {
			Table t = fields_of(Kind(k));
			for (size_t i = 0; i < t.n; i++)
				most = std::max(most, std::strlen(t.fields[i].name));
		}
		return most;
	}();
	return n;
}

// The objects and lists an object of the kind holds, nested, itself
// included.
size_t depth_of(Kind k)
{
	Table t = fields_of(k);
	size_t most = 0;
	for (size_t i = 0; i < t.n; i++) {
		const Field &f = t.fields[i];
		if (f.types & T_LIST)
			most = std::max(most, 1 + depth_of(f.holds));
		else if (f.types & T_OBJECT)
			most = std::max(most, depth_of(f.holds));
	}
	return 1 + most;
}

// The deepest nesting the writers write: a suite's.
size_t deepest()
{
	static const size_t n = std::max(depth_of(K_LOG), depth_of(K_SUITE));
	return n;
}

// The writers' longest run of blanks: a line end and a case's indent. The
// line end may be CR LF: a report kept in a repository checked out with
// Windows line ends.
constexpr size_t BLANKS_MAX = 4;
// Their longest number: a figure's shortest form, or a count of 20 digits.
constexpr size_t NUMBER_MAX = sizeof "-2.2250738585072014e-308" - 1;
// The longest of true, false and null.
constexpr size_t WORD_MAX = 5;
// A message names at most this many bytes of what it quotes.
constexpr size_t QUOTE_MAX = 40;
constexpr size_t DEPTH_ROOM = 16;

// Bytes a message names: their first QUOTE_MAX, cut at a character, with
// every byte that is not printable ASCII as \xNN.
std::string quote(std::string_view b, char mark = '"')
{
	size_t n = std::min(b.size(), QUOTE_MAX);
	while (n < b.size() && n > 0 && (b[n] & 0xC0) == 0x80)
		n--;
	std::string q(1, mark);
	for (size_t i = 0; i < n; i++) {
		unsigned char c = (unsigned char)b[i];
		if (c >= 0x20 && c < 0x7F && c != mark && c != '\\') {
			q += char(c);
		} else {
			const char *hex = "0123456789abcdef";
			q += "\\x";
			q += hex[c >> 4];
			q += hex[c & 15];
		}
	}
	return q + mark + (n < b.size() ? "..." : "");
}

std::string at_byte(unsigned long long at)
{
	return " at byte " + std::to_string(at);
}

std::string not_json_at(unsigned long long at)
{
	return "not JSON" + at_byte(at);
}

// A run of JSON's grammar over the bytes as they come, that refuses as soon
// as it is seen every byte no report has there: a first byte other than
// '{', a string, a number, a word or a run of blanks longer, or a nesting
// deeper, than the writers write, and bytes after the document. What it
// lets through the JSON reader reads in bounded memory.
struct Guard {
	enum State : unsigned char {
		FIRST,
		VALUE,
		VALUE_OR_END, // after '['
		KEY,
		KEY_OR_END, // after '{'
		COLON,
		NEXT, // after a value: ',' or the end of its object or list
		STRING,
		ESCAPE,
		NUMBER,
		WORD,
		DONE
	};
	State state = FIRST;
	bool key = false; // the string in hand is a key
	char open[DEPTH_ROOM];
	size_t depth = 0;
	size_t run = 0, limit = 0, blanks = 0;
	unsigned long long base = 0;  // the offset of the first byte in the file
	unsigned long long at = 0;    // the bytes let through
	unsigned long long token = 0; // where the token in hand begins
	std::string why;              // set once a byte is refused

	unsigned long long offset() const
	{
		return base + at;
	}
};

// What is longer than the reports have.
std::string too_long(const std::string &what)
{
	return "not a report of normcheck's: " + what + " longer than its reports have";
}

bool refuse(Guard &g, const std::string &what)
{
	g.why = what;
	return false;
}

bool blank(unsigned char c)
{
	return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

bool open_nested(Guard &g, char c)
{
	if (g.depth >= deepest() || g.depth >= DEPTH_ROOM)
		return refuse(g, "not a report of normcheck's: nested deeper than its reports" +
		                     at_byte(g.offset()));
	g.open[g.depth++] = c;
	g.state = c == '{' ? Guard::KEY_OR_END : Guard::VALUE_OR_END;
	return true;
}

void close_nested(Guard &g)
{
	g.depth--;
	g.state = g.depth ? Guard::NEXT : Guard::DONE;
}

void start_string(Guard &g, bool key)
{
	g.key = key;
	g.run = 0;
	g.token = g.offset();
	// A key is one of the tables'; the longest value the writers write is
	// a path of control bytes, each a \u escape (its hex in the exact list
	// is a third as long). Each field's own bound is held when it is read.
	size_t most = key ? longest_key() : PATH_BYTES;
	g.limit = json_string_room(most) - 2;
	g.state = Guard::STRING;
}

bool start_value(Guard &g, unsigned char c)
{
	if (c == '{' || c == '[')
		return open_nested(g, char(c));
	g.token = g.offset();
	g.run = 1;
	if (c == '"') {
		start_string(g, false);
		return true;
	}
	if (c == '-' || (c >= '0' && c <= '9'))
		g.state = Guard::NUMBER;
	else if (c == 't' || c == 'f' || c == 'n')
		g.state = Guard::WORD;
	else
		return refuse(g, not_json_at(g.offset()));
	return true;
}

bool number_byte(unsigned char c)
{
	return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// The byte at g.offset(), of which the next ahead bytes (at least one) are
// at p; false, with why, where it is refused.
inline bool guard_step(Guard &g, const char *p, size_t ahead)
{
	unsigned char c = (unsigned char)*p;
	switch (g.state) {
	case Guard::STRING:
	case Guard::ESCAPE:
		if (g.state == Guard::STRING && c == '"') {
			g.state = g.key ? Guard::COLON : Guard::NEXT;
		} else {
			if (++g.run > g.limit)
				return refuse(g, too_long("a string") + at_byte(g.token));
			g.state =
			    g.state == Guard::STRING && c == '\\' ? Guard::ESCAPE : Guard::STRING;
		}
		g.at++;
		return true;
	case Guard::NUMBER:
		if (number_byte(c)) {
			if (++g.run > NUMBER_MAX)
				return refuse(g, too_long("a number") + at_byte(g.token));
			g.at++;
			return true;
		}
		g.state = Guard::NEXT;
		break;
	case Guard::WORD:
		if (c >= 'a' && c <= 'z') {
			if (++g.run > WORD_MAX)
				return refuse(g, not_json_at(g.token));
			g.at++;
			return true;
		}
		g.state = Guard::NEXT;
		break;
	default:
		break;
	}
	if (g.state == Guard::FIRST && c != '{')
		return refuse(g, "not a report of normcheck's: it begins with " +
		                     quote(std::string_view(p, ahead)));
	if (blank(c)) {
		if (++g.blanks > BLANKS_MAX)
			return refuse(g,
			              "not a report of normcheck's: more blanks in a row than its "
			              "reports have" +
			                  at_byte(g.offset()));
		g.at++;
		return true;
	}
	g.blanks = 0;
	bool ok = true;
	switch (g.state) {
	case Guard::FIRST:
		ok = open_nested(g, '{');
		break;
	case Guard::VALUE_OR_END:
		if (c == ']') {
			close_nested(g);
			break;
		}
		ok = start_value(g, c);
		break;
	case Guard::VALUE:
		ok = start_value(g, c);
		break;
	case Guard::KEY_OR_END:
		if (c == '}') {
			close_nested(g);
			break;
		}
		[[fallthrough]];
	case Guard::KEY:
		if (c == '"')
			start_string(g, true);
		else
			ok = refuse(g, not_json_at(g.offset()));
		break;
	case Guard::COLON:
		if (c == ':')
			g.state = Guard::VALUE;
		else
			ok = refuse(g, not_json_at(g.offset()));
		break;
	case Guard::NEXT: {
		char top = g.open[g.depth - 1];
		if (c == ',')
			g.state = top == '{' ? Guard::KEY : Guard::VALUE;
		else if (c == (top == '{' ? '}' : ']'))
			close_nested(g);
		else
			ok = refuse(g, not_json_at(g.offset()));
		break;
	}
	case Guard::DONE:
		ok =
		    refuse(g, c == '{' ? "a second document after the report" + at_byte(g.offset())
		                       : "bytes after the end of the report" + at_byte(g.offset()));
		break;
	default:
		break;
	}
	if (ok)
		g.at++;
	return ok;
}

// The n bytes at p through the guard: how many it let through (n, or the
// offset of the one it refused).
size_t guard_run(Guard &g, const char *p, size_t n)
{
	const char *end = p + n;
	for (const char *at = p; at < end; at++) {
		// A string's plain bytes, and a number's, at once: most of a report.
		const char *q = at;
		if (g.state == Guard::STRING) {
			const char *stop = at + std::min(size_t(end - at), g.limit - g.run);
			while (q < stop && *q != '"' && *q != '\\')
				q++;
		} else if (g.state == Guard::NUMBER) {
			const char *stop = at + std::min(size_t(end - at), NUMBER_MAX - g.run);
			while (q < stop && number_byte((unsigned char)*q))
				q++;
		}
		g.run += size_t(q - at);
		g.at += size_t(q - at);
		if ((at = q) == end)
			break;
		if (!guard_step(g, at, size_t(end - at)))
			return size_t(at - p);
	}
	return n;
}

// A value as read: its type, and what it holds.
struct Value {
	unsigned type = T_NULL;
	bool b = false;
	unsigned long long n = 0;
	double v = 0;
	std::string *s = nullptr;
};

struct Frame {
	Kind kind;
	Kind holds = K_SKIP;          // a list's elements
	int key = -1;                 // the field whose value comes next
	unsigned long long seen = 0;  // the fields read, a bit each
	unsigned long long count = 0; // a list's elements so far
};

// What the reader builds as it goes.
struct Reader {
	ReportVisitor &v;
	SuiteFacts &facts;
	std::string &why;
	const std::vector<ExactValue> *exact;
	size_t exact_at = 0; // the next of them, in the suite's order
	std::vector<Frame> stack;
	bool failed = false; // why says it

	CaseRecord c;
	Summary sum;
	Warning warning;
	MissingCase missing;
	BaseFigures *base = nullptr; // where a "baseline" object's figures go
	bool base_verdict = false;
	std::string base_rule_check;
	ExactValue exact_value;
	MissingLog missing_log;
	std::string text;       // a string value, reused
	std::string log;        // the log whose cases are read
	std::string key;        // its key
	bool exact_key = false; // the key's bytes came from the exact list
	bool log_told = false;  // the log was handed on, with its key
	unsigned long long logs = 0, cases = 0, log_cases = 0;
	unsigned long long suite_logs = 0;
	bool in_suite = false;
	Kind top = K_TOP;          // what the document is
	bool summary_only = false; // a suite's summary without its logs
	bool one_case = false;     // a case line alone: its number is the caller's
	bool skeleton = false;     // the case lines are placeholders
	Guard guard;               // of the bytes the SAX reader is given

	Reader(ReportVisitor &visitor, SuiteFacts &f, std::string &w,
	       const std::vector<ExactValue> *e)
	    : v(visitor), facts(f), why(w), exact(e)
	{
	}
};

// The most bytes of a text of the field in an "exact" element: its hex.
size_t exact_bytes(const std::string &field)
{
	size_t n = field == "log" || field == "key" ? PATH_BYTES
	           : field == "name"                ? NAME_MAX_BYTES
	           : field == "text"                ? CHUNK
	                                            : longest_key();
	return 2 * n;
}

// The fewest bytes of the log's that a text read back can stand for: each
// U+FFFD may have been one byte that was not UTF-8.
size_t source_bytes(const std::string &s)
{
	size_t n = s.size();
	for (size_t at = s.find("\xEF\xBF\xBD"); at != std::string::npos;
	     at = s.find("\xEF\xBF\xBD", at + 3))
		n -= 2;
	return n;
}

bool fail(Reader &r, const std::string &what)
{
	if (!r.failed)
		r.why = what;
	r.failed = true;
	return false;
}

bool not_report(Reader &r, const std::string &what)
{
	return fail(r, "not a report of normcheck's: " + what);
}

// A figure as the writers write it: a number, or "nan", "inf" or "-inf".
bool text_figure(const std::string &s, double &v)
{
	if (s != "nan" && s != "inf" && s != "-inf")
		return false;
	const char *end = read_number(s.data(), s.data() + s.size(), v);
	return end == s.data() + s.size();
}

// The exact values of the log (kase 0) or the case in hand.
void apply_exact(Reader &r, unsigned long long kase)
{
	if (!r.exact)
		return;
	const std::vector<ExactValue> &e = *r.exact;
	while (r.exact_at < e.size() && e[r.exact_at].log == r.logs && e[r.exact_at].kase == kase) {
		const ExactValue &x = e[r.exact_at++];
		std::string bytes;
		if (kase == 0 && x.field == "log" && from_hex(x.value, bytes))
			r.log = bytes;
		else if (kase == 0 && x.field == "key" && from_hex(x.value, bytes)) {
			r.key = bytes;
			r.exact_key = true;
		} else if (x.field == "name" && from_hex(x.value, bytes))
			r.c.name = bytes;
		else if (x.field == "text" && from_hex(x.value, bytes))
			r.c.text = bytes;
		else if (x.field == "computed")
			read_number(x.value.data(), x.value.data() + x.value.size(), r.c.computed);
	}
}

bool rule_of(const std::string &s, Rule &rule)
{
	for (Rule k : {RULE_SKIP, RULE_ONE_SIDED, RULE_RELATIVE, RULE_ABSOLUTE})
		if (s == rule_name(k)) {
			rule = k;
			return true;
		}
	return false;
}

bool verdict_of(const std::string &s, bool &pass)
{
	pass = s == "pass";
	return pass || s == "fail";
}

// A case's verdict, and what a known-failure rule made of it.
bool case_verdict_of(const std::string &s, CaseRecord &c)
{
	c.known = s == "xfail" ? KNOWN_XFAIL : s == "xpass" ? KNOWN_XPASS : KNOWN_NONE;
	c.xfail = c.known != KNOWN_NONE;
	if (c.xfail) {
		c.pass = c.known == KNOWN_XPASS;
		return true;
	}
	return verdict_of(s, c.pass);
}

// The log in hand handed on once its key is known (or known to be
// absent, as in a report of an earlier version).
bool tell_log(Reader &r)
{
	if (r.log_told)
		return true;
	r.log_told = true;
	return !r.v.log || r.v.log(r.v.ctx, r.log, r.key, r.why) || fail(r, r.why);
}

// --- each value into what the reader builds: a setter a field ---

// A field's setter: the value x of the field name into what the reader
// builds; false, with why, where the value is not one a report has there.
using Put = bool (*)(Reader &r, const char *name, const Value &x);

struct Setter {
	const char *name;
	Put put;
};

bool given(const Value &x)
{
	return x.type != T_NULL;
}

// A log's path begins its report: what was read of the log before goes.
bool put_log_path(Reader &r, const char *, const Value &x)
{
	r.log = *x.s;
	r.key.clear();
	r.exact_key = false;
	r.log_told = false;
	r.logs++;
	r.log_cases = 0;
	r.c = CaseRecord{};
	r.sum = Summary{};
	apply_exact(r, 0);
	if (!r.in_suite) {
		r.facts.logs = 1;
		r.suite_logs = 1;
	}
	return true;
}

bool put_log_key(Reader &r, const char *, const Value &x)
{
	if (!r.exact_key)
		r.key.swap(*x.s);
	return tell_log(r);
}

// Any other field of a log: the log is told once its path and key are read.
bool put_log_other(Reader &r, const char *, const Value &)
{
	return tell_log(r);
}

const Setter LOG_SETTERS[] = {{"log", put_log_path}, {"key", put_log_key}};

bool put_rule(Reader &r, const char *, const Value &x)
{
	return rule_of(*x.s, r.c.rule) || not_report(r, "a case's rule is " + quote(*x.s, '\''));
}

bool put_case_verdict(Reader &r, const char *, const Value &x)
{
	return case_verdict_of(*x.s, r.c) ||
	       not_report(r, "a case's verdict is " + quote(*x.s, '\''));
}

bool put_change(Reader &r, const char *, const Value &x)
{
	CaseChange &ch = r.c.change;
	ch.kind = find_change(x.s->c_str());
	return (ch.kind != CHANGE_NONE && ch.kind != CHANGE_MISSING) ||
	       not_report(r, "a case's change is " + quote(*x.s, '\''));
}

// A case's fields; a null figure is 0 and where it may be absent, absent.
const Setter CASE_SETTERS[] = {
    {"case", [](Reader &r, const char *, const Value &x) { return r.c.number = x.n, true; }},
    {"name", [](Reader &r, const char *, const Value &x) { return r.c.name.swap(*x.s), true; }},
    {"line", [](Reader &r, const char *, const Value &x) { return r.c.line = x.n, true; }},
    {"offset", [](Reader &r, const char *, const Value &x) { return r.c.offset = x.n, true; }},
    {"text", [](Reader &r, const char *, const Value &x) { return r.c.text.swap(*x.s), true; }},
    {"computed", [](Reader &r, const char *, const Value &x) { return r.c.computed = x.v, true; }},
    {"expected", [](Reader &r, const char *, const Value &x) { return r.c.expected = x.v, true; }},
    {"tolerance",
     [](Reader &r, const char *, const Value &x) { return r.c.tolerance = x.v, true; }},
    {"tolerance_from",
     [](Reader &r, const char *, const Value &x) {
	     r.c.has_policy = true;
	     return r.c.tolerance_from.swap(*x.s), true;
     }},
    {"atol", [](Reader &r, const char *, const Value &x) { return r.c.atol = x.v, true; }},
    {"atol_from",
     [](Reader &r, const char *, const Value &x) { return r.c.atol_from.swap(*x.s), true; }},
    {"xfail_from",
     [](Reader &r, const char *, const Value &x) { return r.c.xfail_from.swap(*x.s), true; }},
    {"rule", put_rule},
    {"difference",
     [](Reader &r, const char *, const Value &x) { return r.c.difference = x.v, true; }},
    {"margin",
     [](Reader &r, const char *, const Value &x) {
	     r.c.has_margin = given(x);
	     return r.c.margin = x.v, true;
     }},
    {"verdict", put_case_verdict},
    {"near_miss",
     [](Reader &r, const char *, const Value &x) { return r.c.near_miss = x.b, true; }},
    {"cpu",
     [](Reader &r, const char *, const Value &x) {
	     r.c.has_cpu = given(x);
	     return r.c.cpu = x.v, true;
     }},
    {"cpu_delta",
     [](Reader &r, const char *, const Value &x) { return r.c.cpu_delta = x.v, true; }},
    {"change", put_change},
    {"shift", [](Reader &r, const char *, const Value &x) { return r.c.change.shift = x.v, true; }},
    {"slower",
     [](Reader &r, const char *, const Value &x) { return r.c.change.slower = x.b, true; }},
    {"unreached",
     [](Reader &r, const char *, const Value &x) { return r.c.change.unreached = x.b, true; }},
    // A null baseline: a new case.
    {"baseline",
     [](Reader &r, const char *, const Value &) { return r.c.change.has_base = false, true; }},
};

bool put_base_verdict(Reader &r, const char *, const Value &x)
{
	return verdict_of(*x.s, r.base->pass) ||
	       not_report(r, "a baseline's verdict is " + quote(*x.s, '\''));
}

const Setter BASE_SETTERS[] = {
    {"computed",
     [](Reader &r, const char *, const Value &x) { return r.base->computed = x.v, true; }},
    {"expected",
     [](Reader &r, const char *, const Value &x) { return r.base->expected = x.v, true; }},
    {"tolerance",
     [](Reader &r, const char *, const Value &x) { return r.base->tolerance = x.v, true; }},
    // Where it had a floor: a report of an earlier version has none.
    {"atol", [](Reader &r, const char *, const Value &x) { return r.base->atol = x.v, true; }},
    {"margin",
     [](Reader &r, const char *, const Value &x) {
	     r.base->has_margin = given(x);
	     return r.base->margin = x.v, true;
     }},
    {"verdict", put_base_verdict},
    // With --cpu-drift: the case's CPU time in the baseline.
    {"cpu_delta",
     [](Reader &r, const char *, const Value &x) {
	     r.base->has_cpu = given(x);
	     return r.base->cpu = x.v, true;
     }},
};

const Setter WARNING_SETTERS[] = {
    {"line", [](Reader &r, const char *, const Value &x) { return r.warning.line = x.n, true; }},
    {"what",
     [](Reader &r, const char *, const Value &x) { return r.warning.what.swap(*x.s), true; }},
};

const Setter MISSING_SETTERS[] = {
    {"case", [](Reader &r, const char *, const Value &x) { return r.missing.number = x.n, true; }},
    {"name",
     [](Reader &r, const char *, const Value &x) { return r.missing.name.swap(*x.s), true; }},
};

// A verdict as the summaries write it: 0 or 1.
bool verdict_count(Reader &r, const Value &x, int &verdict)
{
	if (x.n > 1)
		return not_report(r, "a verdict of " + std::to_string(x.n));
	verdict = int(x.n);
	return true;
}

const Setter SUMMARY_SETTERS[] = {
    {"cases", [](Reader &r, const char *, const Value &x) { return r.sum.cases = x.n, true; }},
    {"passed", [](Reader &r, const char *, const Value &x) { return r.sum.passed = x.n, true; }},
    {"failed", [](Reader &r, const char *, const Value &x) { return r.sum.failed = x.n, true; }},
    {"skipped", [](Reader &r, const char *, const Value &x) { return r.sum.skipped = x.n, true; }},
    {"near_misses",
     [](Reader &r, const char *, const Value &x) { return r.sum.near_misses = x.n, true; }},
    {"xfailed", [](Reader &r, const char *, const Value &x) { return r.sum.xfailed = x.n, true; }},
    {"xpassed", [](Reader &r, const char *, const Value &x) { return r.sum.xpassed = x.n, true; }},
    {"findings",
     [](Reader &r, const char *, const Value &x) { return r.sum.findings = x.n, true; }},
    {"worst_margin",
     [](Reader &r, const char *, const Value &x) {
	     r.sum.has_worst = given(x);
	     return r.sum.worst_margin = x.v, true;
     }},
    {"worst_case",
     [](Reader &r, const char *, const Value &x) { return r.sum.worst_case = x.n, true; }},
    {"bytes", [](Reader &r, const char *, const Value &x) { return r.sum.bytes = x.n, true; }},
    {"complete",
     [](Reader &r, const char *, const Value &x) { return r.sum.complete = x.b, true; }},
    {"trouble",
     [](Reader &r, const char *, const Value &x) {
	     if (given(x))
		     r.sum.trouble.swap(*x.s);
	     return true;
     }},
    {"verdict",
     [](Reader &r, const char *, const Value &x) { return verdict_count(r, x, r.sum.verdict); }},
    {"cpu",
     [](Reader &r, const char *, const Value &x) {
	     r.sum.has_cpu = given(x);
	     return r.sum.cpu = x.v, true;
     }},
    // A log's label; in a suite, the suite's summary has it.
    {"label",
     [](Reader &r, const char *, const Value &x) {
	     if (!r.in_suite)
		     r.facts.label.swap(*x.s);
	     return true;
     }},
};

// A count of "changes", of a log's summary or of the suite's.
bool put_change_count(Reader &r, const char *name, const Value &x)
{
	Table t = table(CHANGES_FIELDS);
	ChangeCounts &counts =
	    r.stack[r.stack.size() - 2].kind == K_SUMMARY ? r.sum.changes : r.facts.changes;
	// The kinds, then with --cpu-drift the slower cases, which are no kind.
	for (size_t i = 0; i + 1 < t.n; i++)
		if (std::strcmp(name, t.fields[i].name) == 0)
			counts.n[CHANGE_SAME + i] = x.n;
	if (std::strcmp(name, "slower") == 0) {
		counts.cpu = true;
		counts.slower = x.n;
	}
	counts.on = true;
	return true;
}

// The suite's counts of logs and cases, held to the logs the report has;
// not where the summary is read alone, before its logs.
bool check_suite_logs(Reader &r, const char *, const Value &x)
{
	if (r.summary_only || x.n == r.suite_logs)
		return true;
	return not_report(r, "the summary counts " + std::to_string(x.n) +
	                         " logs, the report has " + std::to_string(r.suite_logs));
}

bool check_suite_cases(Reader &r, const char *, const Value &x)
{
	if (r.summary_only || x.n == r.cases)
		return true;
	return not_report(r, "the summary counts " + std::to_string(x.n) +
	                         " cases, the logs have " + std::to_string(r.cases));
}

const Setter SUITE_SUMMARY_SETTERS[] = {
    {"logs_lost",
     [](Reader &r, const char *, const Value &x) { return r.facts.logs_lost = x.b, true; }},
    {"all_logs",
     [](Reader &r, const char *, const Value &x) { return r.facts.all_logs = x.n, true; }},
    {"label",
     [](Reader &r, const char *, const Value &x) { return r.facts.label.swap(*x.s), true; }},
    {"verdict",
     [](Reader &r, const char *, const Value &x) { return verdict_count(r, x, r.facts.verdict); }},
    {"logs", check_suite_logs},
    {"cases", check_suite_cases},
};

const Setter OPTIONS_SETTERS[] = {
    {"all", [](Reader &r, const char *, const Value &x) { return r.facts.opt.all = x.b, true; }},
    {"strict",
     [](Reader &r, const char *, const Value &x) { return r.facts.opt.strict = x.b, true; }},
    {"warn_margin",
     [](Reader &r, const char *, const Value &x) { return r.facts.opt.warn_margin = x.v, true; }},
    {"baseline",
     [](Reader &r, const char *, const Value &x) {
	     r.facts.has_baseline = true;
	     return r.facts.baseline.swap(*x.s), true;
     }},
    {"drift", [](Reader &r, const char *, const Value &x) { return r.facts.drift = x.v, true; }},
    {"shard",
     [](Reader &r, const char *, const Value &x) { return r.facts.shard.index = x.n, true; }},
    {"shards",
     [](Reader &r, const char *, const Value &x) { return r.facts.shard.count = x.n, true; }},
    {"cpu_drift",
     [](Reader &r, const char *, const Value &x) { return r.facts.opt.cpu_drift = x.v, true; }},
};

const Setter MISSING_LOG_SETTERS[] = {
    {"log",
     [](Reader &r, const char *, const Value &x) { return r.missing_log.log.swap(*x.s), true; }},
    {"place",
     [](Reader &r, const char *, const Value &x) { return r.missing_log.place = x.n, true; }},
};

// The policy's files' names and the floor, and the digest of what was
// judged by, which a merge holds its shards to.
const Setter POLICY_SETTERS[] = {
    {"atol",
     [](Reader &r, const char *, const Value &x) {
	     r.facts.has_policy = true;
	     return r.facts.policy.atol = x.v, true;
     }},
    {"digest",
     [](Reader &r, const char *, const Value &x) {
	     r.facts.has_policy = true;
	     return r.facts.policy.digest.swap(*x.s), true;
     }},
};

bool put_policy_file(Reader &r, const char *, const Value &x)
{
	r.facts.policy.files.push_back({*x.s, std::string()});
	return true;
}

// A rule that matched no case: of a log's summary, or of the suite's.
bool put_unused_rule(Reader &r, const char *, const Value &x)
{
	(r.stack[r.stack.size() - 3].kind == K_SUMMARY ? r.sum.unused_rules : r.facts.unused_rules)
	    .push_back(*x.s);
	return true;
}

const Setter EXACT_SETTERS[] = {
    {"log", [](Reader &r, const char *, const Value &x) { return r.exact_value.log = x.n, true; }},
    {"case",
     [](Reader &r, const char *, const Value &x) { return r.exact_value.kase = x.n, true; }},
    {"field",
     [](Reader &r, const char *, const Value &x) { return r.exact_value.field.swap(*x.s), true; }},
    {"value",
     [](Reader &r, const char *, const Value &x) { return r.exact_value.value.swap(*x.s), true; }},
};

template <size_t N> Put find_setter(const Setter (&list)[N], const char *name, Put other = nullptr)
{
	for (const Setter &s : list)
		if (name[0] == s.name[0] && std::strcmp(name, s.name) == 0)
			return s.put;
	return other;
}

// The setter of a field of an object of the kind, or null where the reader
// keeps nothing of it.
Put setter(Kind kind, const char *name)
{
	switch (kind) {
	case K_LOG:
		return find_setter(LOG_SETTERS, name, put_log_other);
	case K_CASE:
		return find_setter(CASE_SETTERS, name);
	case K_BASE:
		return find_setter(BASE_SETTERS, name);
	case K_WARNING:
		return find_setter(WARNING_SETTERS, name);
	case K_MISSING:
		return find_setter(MISSING_SETTERS, name);
	case K_SUMMARY:
		return find_setter(SUMMARY_SETTERS, name);
	case K_CHANGES:
		return put_change_count;
	case K_SUITE_SUMMARY:
		return find_setter(SUITE_SUMMARY_SETTERS, name);
	case K_OPTIONS:
		return find_setter(OPTIONS_SETTERS, name);
	case K_MISSING_LOG:
		return find_setter(MISSING_LOG_SETTERS, name);
	case K_POLICY:
		return find_setter(POLICY_SETTERS, name);
	case K_POLICY_FILE:
		return put_policy_file;
	case K_UNUSED_RULE:
		return put_unused_rule;
	case K_EXACT:
		return find_setter(EXACT_SETTERS, name);
	default:
		return nullptr;
	}
}

// A scalar value into the field of the object in hand.
bool put_value(Reader &r, Kind kind, const char *name, const Value &x)
{
	Put put = setter(kind, name);
	return !put || put(r, name, x);
}

// The checks of an object once all of it is read, and its hand-on.
bool close_object(Reader &r, Kind kind)
{
	switch (kind) {
	case K_CASE: {
		CaseRecord &c = r.c;
		if (r.skeleton)
			return not_report(r, "a case where a placeholder belongs");
		if (!r.one_case && c.number != ++r.log_cases)
			return not_report(r, "case " + std::to_string(c.number) + " where case " +
			                         std::to_string(r.log_cases) + " belongs");
		if (c.change.kind != CHANGE_NONE && c.change.kind != CHANGE_NEW &&
		    !c.change.has_base)
			return not_report(r, "a changed case without its baseline");
		apply_exact(r, c.number);
		// What the report does not show, as the scan found it: the acceptance
		// test's own verdict, and its failure message.
		// A rule's skip and the floor passed it whatever the relative test
		// says.
		c.accepted = c.rule == RULE_SKIP || c.rule == RULE_ABSOLUTE ||
		             judge(c.computed, c.expected, c.tolerance).verdict != 0;
		// An unexpected pass under --strict failed by its findings, as the
		// run judged it (where the report says it was strict: a suite's
		// read for the merge).
		if (c.known == KNOWN_XPASS)
			c.pass = !(r.facts.opt.strict && (!c.warnings.empty() || c.more_warnings));
		c.message.clear();
		if (!c.accepted)
			c.message = failure_message(c.text, c.computed);
		r.cases++;
		bool ok = !r.v.write_case || r.v.write_case(r.v.ctx, c, r.why) || fail(r, r.why);
		// The next case afresh, in the strings' room.
		CaseRecord next;
		next.name.swap(c.name);
		next.text.swap(c.text);
		next.message.swap(c.message);
		next.warnings.swap(c.warnings);
		next.name.clear();
		next.text.clear();
		next.message.clear();
		next.warnings.clear();
		next.tolerance_from.swap(c.tolerance_from);
		next.atol_from.swap(c.atol_from);
		next.tolerance_from.clear();
		next.atol_from.clear();
		next.xfail_from.swap(c.xfail_from);
		next.xfail_from.clear();
		c = std::move(next);
		return ok;
	}
	case K_WARNING: {
		// The writers end a list of kept findings with the count of the rest,
		// {"line": null, "what": "N more"}; a case's own have a line.
		std::vector<Warning> &list =
		    r.stack[r.stack.size() - 2].kind == K_CASE ? r.c.warnings : r.sum.warnings;
		unsigned long long &more =
		    &list == &r.c.warnings ? r.c.more_warnings : r.sum.more_warnings;
		const std::string &w = r.warning.what;
		size_t digits = 0;
		while (digits < w.size() && w[digits] >= '0' && w[digits] <= '9')
			digits++;
		if (r.warning.line == 0 && digits > 0 &&
		    w.compare(digits, std::string::npos, " more") == 0) {
			more = std::stoull(w.substr(0, digits));
		} else {
			list.push_back(r.warning);
		}
		r.warning = Warning{};
		return true;
	}
	case K_MISSING: {
		std::vector<MissingCase> &list = r.stack[r.stack.size() - 2].kind == K_MISSING_LOG
		                                     ? r.missing_log.cases
		                                     : r.sum.missing;
		list.push_back(std::move(r.missing));
		r.missing = MissingCase{};
		return true;
	}
	case K_SUMMARY: {
		Summary &s = r.sum;
		if (s.cases != r.log_cases)
			return not_report(r, "the summary counts " + std::to_string(s.cases) +
			                         " cases, the log has " +
			                         std::to_string(r.log_cases));
		if (s.passed + s.failed + s.xfailed + s.xpassed != s.cases ||
		    s.skipped > s.passed || s.near_misses > s.passed ||
		    (s.has_worst && (s.worst_case == 0 || s.worst_case > s.cases)))
			return not_report(r, "counts that do not add up");
		return true;
	}
	case K_LOG: {
		Summary &s = r.sum;
		// What the summary does not show: whether the log fails as a whole.
		s.log_fails = !s.trouble.empty() ||
		              (s.verdict == 0 && failing_cases(s, r.facts.opt.strict) == 0) ||
		              (r.facts.opt.strict && (!s.warnings.empty() || s.more_warnings));
		if (r.in_suite)
			r.suite_logs++;
		return !r.v.end || r.v.end(r.v.ctx, s, r.why) || fail(r, r.why);
	}
	case K_MISSING_LOG:
		r.facts.missing_logs.push_back(std::move(r.missing_log));
		r.missing_log = MissingLog{};
		return true;
	case K_EXACT:
		r.facts.exact.push_back(std::move(r.exact_value));
		r.exact_value = ExactValue{};
		return true;
	case K_SUITE:
		r.facts.logs = r.suite_logs;
		return true;
	default:
		return true;
	}
}

// nlohmann's SAX interface over the reader.
struct Sax {
	Reader &r;

	// Whether the value that comes may fill the field in hand.
	bool check_type(unsigned type)
	{
		if (r.stack.empty())
			return type == T_OBJECT || not_report(r, "the document is not an object");
		Frame &f = r.stack.back();
		if (f.kind == K_LIST) {
			if (f.holds == K_PLACE)
				return type == T_COUNT ||
				       not_report(r, "a place that is not a count");
			if (type != T_OBJECT &&
			    !(r.skeleton && f.holds == K_CASE && type == T_COUNT))
				return not_report(r, "a list that holds what is not an object");
			return true;
		}
		Table t = fields_of(f.kind);
		const Field &fd = t.fields[f.key];
		if (!(fd.types & type))
			return fail(r, "not a report of normcheck's: \"" + std::string(fd.name) +
			                   "\" of the wrong type");
		return true;
	}

	bool scalar(Value &x)
	{
		if (!check_type(x.type))
			return false;
		Frame &f = r.stack.back();
		if (f.kind == K_LIST && f.holds == K_PLACE) {
			r.facts.places.push_back(x.n);
			return true;
		}
		if (f.kind == K_LIST) {
			// A case read already, in its place.
			r.log_cases++;
			r.cases++;
			return r.v.placeholder(r.v.ctx, r.why) || fail(r, r.why);
		}
		const Field &fd = fields_of(f.kind).fields[f.key];
		return put_value(r, f.kind, fd.name, x);
	}

	bool null()
	{
		Value x;
		return scalar(x);
	}
	bool boolean(bool b)
	{
		Value x;
		x.type = T_BOOL;
		x.b = b;
		return scalar(x);
	}
	bool number_integer(std::int64_t n)
	{
		return figure(double(n));
	}
	bool number_unsigned(std::uint64_t n)
	{
		Frame *f = r.stack.empty() ? nullptr : &r.stack.back();
		if (f && ((f->kind == K_LIST && (r.skeleton || f->holds == K_PLACE)) ||
		          (f->kind != K_LIST && f->key >= 0 &&
		           (fields_of(f->kind).fields[f->key].types & T_COUNT)))) {
			Value x;
			x.type = T_COUNT;
			x.n = n;
			return scalar(x);
		}
		return figure(double(n));
	}
	bool figure(double v)
	{
		Value x;
		x.type = T_FIGURE;
		x.v = v;
		return scalar(x);
	}
	bool number_float(double, const std::string &s)
	{
		// Read as the log's numbers are, the same on every C library.
		double v = 0;
		read_number(s.data(), s.data() + s.size(), v);
		return figure(v);
	}
	bool string(std::string &s)
	{
		Frame *f = r.stack.empty() ? nullptr : &r.stack.back();
		Value x;
		x.type = T_TEXT;
		x.s = &s;
		if (f && f->kind != K_LIST && f->key >= 0) {
			const Field &fd = fields_of(f->kind).fields[f->key];
			size_t most = f->kind == K_EXACT && std::strcmp(fd.name, "value") == 0
			                  ? exact_bytes(r.exact_value.field)
			                  : fd.bytes;
			if ((fd.types & T_TEXT) && most && source_bytes(s) > most)
				return fail(r, too_long("\"" + std::string(fd.name) + "\""));
			if ((fd.types & T_FIGURE) && !(fd.types & T_TEXT)) {
				if (!text_figure(s, x.v))
					return fail(r, "not a report of normcheck's: \"" +
					                   std::string(fd.name) +
					                   "\" of the wrong type");
				x.type = T_FIGURE;
			}
		}
		return scalar(x);
	}
	bool binary(nlohmann::json::binary_t &)
	{
		return not_report(r, "binary data");
	}

	bool open(Kind kind, Kind holds)
	{
		Frame f{kind};
		f.holds = holds;
		r.stack.push_back(f);
		return true;
	}

	// The object or list that opens: its kind from the field it fills.
	bool start(unsigned type)
	{
		if (!check_type(type))
			return false;
		if (r.stack.empty())
			return open(r.top, K_SKIP);
		Frame &f = r.stack.back();
		if (f.kind == K_LIST) {
			f.count++;
			if (f.holds == K_LOG)
				r.in_suite = true;
			return open(f.holds, K_SKIP);
		}
		const Field &fd = fields_of(f.kind).fields[f.key];
		if (type == T_LIST)
			return open(K_LIST, fd.holds);
		if (fd.holds == K_BASE) {
			if (f.kind == K_CASE) {
				r.c.change.has_base = true;
				r.c.change.base = BaseFigures{};
				r.base = &r.c.change.base;
			} else {
				r.base = &r.missing.base;
			}
		}
		return open(fd.holds, K_SKIP);
	}

	bool start_object(std::size_t)
	{
		return start(T_OBJECT);
	}
	bool start_array(std::size_t)
	{
		return start(T_LIST);
	}

	bool key(std::string &k)
	{
		Frame &f = r.stack.back();
		if (f.kind == K_TOP) {
			if (k == "log")
				f.kind = K_LOG;
			else if (k == "logs") {
				f.kind = K_SUITE;
				r.facts.suite = true;
			} else
				return not_report(r, "it begins with " + quote(k));
		}
		// What a log's report holds belongs to the log it names first.
		if (f.kind == K_LOG && f.seen == 0 && k != "log")
			return not_report(r, "a log's report that begins with " + quote(k));
		if (f.kind == K_LOG && k != "log" && k != "key" && !tell_log(r))
			return false;
		Table t = fields_of(f.kind);
		// The writers write the keys in the table's order: the one after
		// the last is tried first.
		size_t guess = size_t(f.key + 1);
		if (guess < t.n && !(f.seen >> guess & 1) && k == t.fields[guess].name) {
			f.seen |= 1ull << guess;
			f.key = int(guess);
			return true;
		}
		for (size_t i = 0; i < t.n; i++)
			if (k == t.fields[i].name) {
				if (f.seen >> i & 1)
					return not_report(r, quote(k) + " twice");
				f.seen |= 1ull << i;
				f.key = int(i);
				return true;
			}
		return not_report(r, "an unknown key " + quote(k));
	}

	bool end(Kind kind)
	{
		Frame f = r.stack.back();
		if (kind != K_LIST) {
			Table t = fields_of(f.kind);
			for (size_t i = 0; i < t.n; i++)
				if (t.fields[i].required && !(f.seen >> i & 1))
					return not_report(
					    r, "no \"" + std::string(t.fields[i].name) + "\"");
		}
		r.stack.pop_back();
		return kind == K_LIST || close_object(r, f.kind);
	}

	bool end_object()
	{
		if (r.stack.back().kind == K_TOP)
			return not_report(r, "an empty object");
		return end(r.stack.back().kind);
	}
	bool end_array()
	{
		return end(K_LIST);
	}

	// The reason: the guard's where the bytes end at the one it refused,
	// else the reader's, with the offset of the byte at fault (nlohmann's
	// is of the byte after it).
	bool parse_error(std::size_t position, const std::string &token,
	                 const nlohmann::detail::exception &ex)
	{
		const Guard &g = r.guard;
		if (r.failed)
			return false;
		// Past the last byte let through: the input ended there, within a
		// token (a string, a number, a name) or between two.
		bool ended = position > g.at;
		if (ended && !g.why.empty())
			return fail(r, g.why);
		if (ex.id == 406)
			return fail(
			    r, "a number out of range" +
			           at_byte(g.base + position - std::min(position, token.size())));
		if (ended)
			return fail(r, g.offset() == 0
			                   ? "the file is empty"
			                   : "the report ends early," + at_byte(g.offset()));
		return fail(r, not_json_at(g.base + (position ? position - 1 : 0)));
	}
};

// The bytes one at a time, a block of the file at a time (or a run in
// memory), as the SAX reader's iterator input, each block through the guard
// as it is read: an iterator at the end compares equal to the end, and so
// does one at the byte the guard refused.
struct Blocks {
	std::FILE *f = nullptr; // null: the bytes [data, data + len) alone
	const char *data = nullptr;
	std::unique_ptr<char[]> buf;
	size_t len = 0, at = 0;
	bool eof = false;
	bool stopped = false; // the guard refused the byte after the block's last
	int error = 0;
	Guard *guard = nullptr;

	// The bytes in hand through the guard, up to the one it refuses.
	void hold()
	{
		size_t ok = guard_run(*guard, data, len);
		if (ok < len) {
			len = ok;
			stopped = true;
		}
	}

	bool more()
	{
		if (at < len)
			return true;
		if (eof || stopped || !f)
			return false;
		if (!buf)
			buf.reset(new char[BLOCK]);
		errno = 0;
		len = std::fread(buf.get(), 1, BLOCK, f);
		data = buf.get();
		at = 0;
		if (len == 0) {
			eof = true;
			if (std::ferror(f))
				error = errno ? errno : EIO;
		}
		hold();
		return len > 0;
	}

	static constexpr size_t BLOCK = size_t(1) << 16;
};

struct BlockIterator {
	using iterator_category = std::input_iterator_tag;
	using value_type = char;
	using difference_type = std::ptrdiff_t;
	using pointer = const char *;
	using reference = const char &;

	Blocks *b = nullptr; // null: the end

	const char &operator*() const
	{
		return b->data[b->at];
	}
	BlockIterator &operator++()
	{
		b->at++;
		return *this;
	}
	// Compared with the end at every byte: the bytes in hand first.
	bool at_end() const
	{
		return !b || (b->at >= b->len && !b->more());
	}
	bool operator==(const BlockIterator &o) const
	{
		return at_end() && o.at_end();
	}
	bool operator!=(const BlockIterator &o) const
	{
		return !(*this == o);
	}
};

// The SAX reader over in (from a file, or bytes in memory) through r, and
// why it stopped where it did not read a whole document.
bool parse(Reader &r, Blocks &in, bool strict = true)
{
	Sax sax{r};
	in.guard = &r.guard;
	if (!in.f)
		in.hold();
	bool ok = nlohmann::json::sax_parse(BlockIterator{&in}, BlockIterator{}, &sax,
	                                    nlohmann::json::input_format_t::json, strict);
	// A read that failed ends the input too early: the reason is the
	// error, not the end that the reader saw.
	if (in.error) {
		r.why = std::strerror(in.error);
		r.failed = true;
		return false;
	}
	// Bytes the guard refused after a whole document.
	if (ok && in.stopped && strict)
		return fail(r, r.guard.why);
	if (!ok && !r.failed)
		fail(r, "the report ends early," + at_byte(r.guard.offset()));
	return ok && !r.failed;
}

} // namespace

bool read_report(std::FILE *f, ReportVisitor &v, SuiteFacts &facts, std::string &why,
                 const std::vector<ExactValue> *exact)
{
	Reader r(v, facts, why, exact);
	Blocks in;
	in.f = f;
	if (!parse(r, in))
		return false;
	facts.cases = r.cases;
	return true;
}

bool read_suite_facts(std::FILE *f, SuiteFacts &facts, std::string &why)
{
	// The suite's summary begins after the last "\"summary\": {\"logs\": ":
	// within a string a quote is escaped, and a log's summary begins with
	// its cases. Sought from the end a block at a time, each with the start
	// of the one after it, where a mark across the edge lies.
	static const std::string_view MARK = "\"summary\": {\"logs\": ";
	if (std::fseek(f, 0, SEEK_END) != 0)
		return why = "cannot be read from its end", false;
	long long size = file_tell(f);
	if (size < 0)
		return why = "cannot be read from its end", false;
	const unsigned long long block = 1 << 16;
	std::string window, after;
	unsigned long long end = (unsigned long long)size, found = 0;
	bool seen = false;
	while (end > 0 && !seen) {
		unsigned long long from = end - std::min(block, end);
		window.resize(size_t(end - from));
		file_seek(f, from);
		errno = 0;
		if (std::fread(&window[0], 1, window.size(), f) != window.size())
			return why = std::strerror(errno ? errno : EIO), false;
		window += after;
		size_t at = window.rfind(MARK);
		if (at != std::string::npos) {
			found = from + at;
			seen = true;
		}
		after = window.substr(0, std::min(window.size(), MARK.size() - 1));
		end = from;
	}
	if (!seen)
		return why = "not a suite's report: no suite summary", false;
	// The summary alone, as the object it is, and what follows it ignored.
	unsigned long long summary = found + MARK.find('{');
	file_seek(f, summary);
	ReportVisitor none;
	Reader r(none, facts, why, nullptr);
	r.top = K_SUITE_SUMMARY;
	r.summary_only = true;
	r.guard.base = summary;
	Blocks in;
	in.f = f;
	bool ok = parse(r, in, false);
	std::rewind(f);
	return ok;
}

struct CaseLineReader {
	ReportVisitor v;
	SuiteFacts facts;
	std::string why;
	Reader r{v, facts, why, nullptr};
	CaseRecord *out = nullptr;
};

namespace
{

bool take_line_case(void *ctx, const CaseRecord &c, std::string &)
{
	CaseLineReader &l = *static_cast<CaseLineReader *>(ctx);
	*l.out = c;
	return true;
}

} // namespace

std::unique_ptr<CaseLineReader, void (*)(CaseLineReader *)> case_line_reader()
{
	auto *l = new CaseLineReader;
	l->v.ctx = l;
	l->v.write_case = take_line_case;
	l->r.top = K_CASE;
	l->r.one_case = true;
	return {l, [](CaseLineReader *p) { delete p; }};
}

const char *case_line_end(const char *line, const char *end)
{
	static const std::string_view HEAD = "  {\"case\": ";
	if (size_t(end - line) <= HEAD.size() || std::memcmp(line, HEAD.data(), HEAD.size()) != 0)
		return nullptr;
	if (end[-1] == ',')
		end--;
	return end[-1] == '}' ? end : nullptr;
}

bool read_case_line(CaseLineReader &l, const char *line, const char *end, CaseRecord &c)
{
	Reader &r = l.r;
	if (r.failed || !r.stack.empty())
		r.c = CaseRecord{}; // what a line that did not read left
	r.stack.clear();
	r.failed = false;
	l.out = &c;
	// The line is in memory whole: held to the writers' bytes first, then
	// read from memory, which is quicker than through an iterator.
	line += 2;
	r.guard = Guard{};
	if (guard_run(r.guard, line, size_t(end - line)) < size_t(end - line))
		return false;
	Sax sax{r};
	return nlohmann::json::sax_parse(line, end, &sax) && !r.failed;
}

bool read_skeleton(const std::string &doc, ReportVisitor &v, SuiteFacts &facts, std::string &why)
{
	Reader r(v, facts, why, nullptr);
	r.skeleton = true;
	Blocks in;
	in.data = doc.data();
	in.len = doc.size();
	in.eof = true;
	if (!parse(r, in))
		return false;
	facts.cases = r.cases;
	return true;
}

struct ReportGuard {
	Guard g;
};

std::unique_ptr<ReportGuard, void (*)(ReportGuard *)> report_guard()
{
	return {new ReportGuard, [](ReportGuard *p) { delete p; }};
}

bool report_guard_take(ReportGuard &r, const char *p, size_t n)
{
	return r.g.why.empty() && guard_run(r.g, p, n) == n;
}

std::string to_hex(const std::string &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string h;
	for (unsigned char ch : bytes) {
		h += digits[ch >> 4];
		h += digits[ch & 15];
	}
	return h;
}

bool from_hex(const std::string &hex, std::string &bytes)
{
	auto digit = [](char ch) {
		return ch >= '0' && ch <= '9'   ? ch - '0'
		       : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
		                                : -1;
	};
	if (hex.size() % 2)
		return false;
	bytes.clear();
	for (size_t i = 0; i < hex.size(); i += 2) {
		int a = digit(hex[i]), b = digit(hex[i + 1]);
		if (a < 0 || b < 0)
			return false;
		bytes += char(a << 4 | b);
	}
	return true;
}
