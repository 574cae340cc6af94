/*
 * Reads a report back from five forms, JSON, TAP, the text table, JUnit XML and GitHub Actions
 * workflow commands, into one ReadReport, and throws Malformed where the text departs from the
 * form expected. The small readers for UTF-8, counts, figures, split lines and counted nouns come
 * first, and the readers of the forms build on them. JSON goes through a SAX handler driven by
 * tables of fields, JUnit through a libxml2 tree where that library is built in, and the others
 * line by line. Findings go to the case they belong to or to the report, as a count and a list of
 * line numbers with 0 for no line. Where a form states a thing twice, such as counts beside the
 * cases themselves, the readers compare the two.
 */
#include "report_readers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#ifdef NORMCHECK_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace
{

using namespace std::string_view_literals;

// --- Text and numbers -------------------------------------------------

// The length of the well-formed UTF-8 sequence at s[i], by Unicode's table
// of well-formed byte sequences, or 0.
size_t well_formed(const std::string &s, size_t i)
{
	// The bound is tested before the byte is read, so a sequence cut off by the end of s gives
	// false. The casts matter where char is signed: there 0x80 would compare as a negative number.
	auto in = [&](size_t k, unsigned lo, unsigned hi) {
		return i + k < s.size() && (unsigned char)s[i + k] >= lo &&
		       (unsigned char)s[i + k] <= hi;
	};
	// The callers keep i below s.size(). A result of 0 means that no sequence starts here, and a
	// caller that goes on must then step over the byte itself, or it would loop for ever.
	unsigned b = (unsigned char)s[i];
	if (b <= 0x7F)
		return 1;
	// 0xC0 and 0xC1 are left to the final 0, since they could only spell an ASCII character in two
	// bytes.
	if (b >= 0xC2 && b <= 0xDF)
		return in(1, 0x80, 0xBF) ? 2 : 0;
	// After 0xE0 a second byte below 0xA0 would be an overlong form: E0 A0 80 is U+0800, the first
	// character that needs three bytes.
	if (b == 0xE0)
		return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
	if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
		return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
	// ED 9F BF is U+D7FF; a second byte from 0xA0 on would encode a surrogate, which UTF-8 does
	// not allow.
	if (b == 0xED)
		return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
	// F0 90 80 80 is U+10000, the first character of four bytes; a lower second byte would be
	// overlong.
	if (b == 0xF0)
		return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
	if (b >= 0xF1 && b <= 0xF3)
		return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
	// F4 8F BF BF is U+10FFFF, the last code point, so a higher second byte is refused.
	if (b == 0xF4)
		return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
	// What is left are continuation bytes with no lead before them, 0xC0, 0xC1 and everything from
	// 0xF5 on.
	return 0;
}

// The n bytes at s[i] as a code point. n must be a length that well_formed gave for this same
// place, and not 0, as nothing is checked again here. E2 82 AC with n = 3 goes 0x2, then 0x2 << 6
// | 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
unsigned decode(const std::string &s, size_t i, size_t n)
{
	// Indexed by the length of the sequence: the mask drops the bits of the lead byte that state
	// that length. Entry 0 only fills the place.
	static const unsigned lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
	unsigned cp = (unsigned char)s[i] & lead_mask[n];
	for (size_t k = 1; k < n; k++)
		cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
	return cp;
}

// Appends cp in the shortest form, the reverse of decode. 0xE9 takes the second branch: 0xC0 |
// 0xE9 >> 6 is 0xC3 and 0x80 | 0x29 is 0xA9. The shifts bind tighter than & and |, so the
// expressions need no more parentheses.
void put_utf8(std::string &out, unsigned cp)
{
	if (cp < 0x80) {
		out += char(cp);
	} else if (cp < 0x800) {
		out += char(0xC0 | cp >> 6);
		out += char(0x80 | (cp & 0x3F));
	} else if (cp < 0x10000) {
		out += char(0xE0 | cp >> 12);
		out += char(0x80 | (cp >> 6 & 0x3F));
		out += char(0x80 | (cp & 0x3F));
	} else {
		out += char(0xF0 | cp >> 18);
		out += char(0x80 | (cp >> 12 & 0x3F));
		out += char(0x80 | (cp >> 6 & 0x3F));
		out += char(0x80 | (cp & 0x3F));
	}
}

// The characters an XML 1.0 document may hold. Control characters other than tab, line feed and
// carriage return, the surrogates, U+FFFE and U+FFFF have no place in one, not even as a character
// reference; as_xml_chars replaces them.
bool xml_char(unsigned cp)
{
	return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
	       (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// A count is digits from end to end. from_chars takes no sign for an unsigned type and skips no
// white space, an overflow shows in r.ec, and the test of r.ptr refuses a tail, as in "12a".
// Leading zeros pass. what only names the value in the error.
unsigned long long read_count(const std::string &s, const std::string &what)
{
	unsigned long long v = 0;
	auto r = std::from_chars(s.data(), s.data() + s.size(), v);
	if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
		throw Malformed(what + ": not a count: '" + s + "'");
	return v;
}

// Byte by byte, and a text compared with a word by its length first (the
// "sv" words): a report is read in many short compares, and a call of
// memcmp for each is slow where the fuzz targets intercept every one.
bool same(const char *a, const char *b, size_t n)
{
	for (size_t k = 0; k < n; k++)
		if (a[k] != b[k])
			return false;
	return true;
}

// The sizes are compared first, which keeps same within s when s is shorter than the prefix.
bool starts(const std::string &s, std::string_view prefix)
{
	return s.size() >= prefix.size() && same(s.data(), prefix.data(), prefix.size());
}

bool ends(const std::string &s, std::string_view suffix)
{
	return s.size() >= suffix.size() &&
	       same(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size());
}

// n separators give n + 1 parts, empty ones included, so an empty s gives one empty part and
// parts[0] can be read without a test. Callers rely on the exact number of parts. sep must not be
// empty: find would then stop at the same place for ever.
std::vector<std::string> split(const std::string &s, const std::string &sep)
{
	std::vector<std::string> parts;
	size_t at = 0;
	for (size_t k; (k = s.find(sep, at)) != std::string::npos; at = k + sep.size())
		parts.push_back(s.substr(at, k - at));
	parts.push_back(s.substr(at));
	return parts;
}

// The words of s between white space, as a stream reads them.
std::vector<std::string> words(const std::string &s)
{
	std::vector<std::string> w;
	// The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
	// return, independent of the locale.
	auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
	for (size_t i = 0; i < s.size();) {
		if (blank(s[i])) {
			i++;
			continue;
		}
		size_t j = i;
		while (j < s.size() && !blank(s[j]))
			j++;
		w.push_back(s.substr(i, j - i));
		i = j;
	}
	return w;
}

// "N more" as the reports count the findings beyond those they list.
bool more(const std::string &s, const std::string &suffix, unsigned long long &n)
{
	// The second test refuses a suffix with no digits before it. "12 more" gives 12, while
	// "expected 3 more" gives false, so that its caller counts it as an ordinary finding.
	if (!ends(s, suffix) || s.size() == suffix.size())
		return false;
	std::string digits = s.substr(0, s.size() - suffix.size());
	if (digits.find_first_not_of("0123456789") != std::string::npos)
		return false;
	n = read_count(digits, "more");
	return true;
}

// "N one" or "N many", the noun agreeing with the count: gives N, or false
// where s is neither.
bool read_counted(const std::string &s, const std::string &one, const std::string &many,
                  unsigned long long &n)
{
	// The first character that is no digit must be the first blank, so s has to open with digits
	// and a single blank: in "3 findings" both searches give 1.
	size_t blank = s.find(' ');
	if (blank == 0 || blank == std::string::npos || s.find_first_not_of("0123456789") != blank)
		return false;
	// The noun is the whole rest of s, so a line that merely starts alike gives false and the
	// caller can try another kind of line.
	std::string noun = s.substr(blank + 1);
	if (noun != one && noun != many)
		return false;
	n = read_count(s.substr(0, blank), "count");
	// By now s is surely of this kind, so a wrong number is an error and not a "no": "1 findings"
	// and "2 finding" throw, and 0 takes the plural.
	if ((n == 1) != (noun == one))
		throw Malformed("a count whose noun does not agree: " + s);
	return true;
}

// "bytes B, read to the end" or "..., not read to the end", as TAP and
// JUnit end, then ", verdict V".
void bytes_line(const std::string &s, const std::string &prefix, ReadReport &r)
{
	// "bytes 120, read to the end, verdict 1" splits into three parts: the first gives 120 after
	// the prefix, the second must be one of two fixed texts, and the third gives the verdict after
	// the 8 characters of "verdict ".
	std::vector<std::string> p = split(s, ", ");
	if (p.size() != 3 || !starts(p[0], prefix) || !starts(p[2], "verdict "))
		throw Malformed("not a bytes line: " + s);
	r.bytes = read_count(p[0].substr(prefix.size()), "bytes");
	if (p[1] != "read to the end"sv && p[1] != "not read to the end"sv)
		throw Malformed("not a bytes line: " + s);
	r.complete = p[1] == "read to the end"sv;
	r.verdict = int(read_count(p[2].substr(8), "verdict"));
}

// --- JSON --------------------------------------------------------------

// The document is read as the parser goes, through its SAX interface, into
// the report with no tree of values between: each object's keys are found
// in the table of its fields, each key once, all of them there. A tree of
// std::map nodes took a sixth of the report fuzz target's time.

using json = nlohmann::json;

// J_UNSIGNED and J_INTEGER are kept apart because the parser reports an integer without a minus
// sign as unsigned; json_count relies on that to refuse negative numbers.
enum JType { J_NULL, J_BOOL, J_UNSIGNED, J_INTEGER, J_FLOAT, J_STRING };

// A value that is neither an object nor a list.
struct JValue {
	// Tells which one of the members below holds the value; the others keep their defaults.
	JType type = J_NULL;
	bool b = false;
	unsigned long long u = 0;
	long long i = 0;
	double d = 0;
	// Points at the parser's own string and is good only during the callback that delivers it, so
	// whatever takes the value must copy the text.
	const std::string *s = nullptr;
};

// The value as text for error messages. A string leaves the switch and is quoted below it, which
// tells the string "null" from a null.
std::string shown(const JValue &v)
{
	switch (v.type) {
	case J_NULL:
		return "null";
	case J_BOOL:
		return v.b ? "true" : "false";
	case J_UNSIGNED:
		return std::to_string(v.u);
	case J_INTEGER:
		return std::to_string(v.i);
	case J_FLOAT:
		return std::to_string(v.d);
	case J_STRING:
		break;
	}
	return '"' + *v.s + '"';
}

// JSON has no number for infinity or for what is not a number, so these three come as strings and
// go through read_figure. Other strings are refused, "1.5" among them: a figure that can be a
// number must be one.
double json_figure(const JValue &v, const char *what)
{
	switch (v.type) {
	case J_UNSIGNED:
		return double(v.u);
	case J_INTEGER:
		return double(v.i);
	case J_FLOAT:
		return v.d;
	case J_STRING:
		if (*v.s == "nan"sv || *v.s == "inf"sv || *v.s == "-inf"sv)
			return read_figure(*v.s);
		throw Malformed(std::string(what) + ": a string that is no figure: " + *v.s);
	default:
		throw Malformed(std::string(what) + ": not a number: " + shown(v));
	}
}

// Null means that the report has no such figure: the result is false and out stays as it was. The
// callers keep the result as the flag that goes with the figure.
bool json_optional(const JValue &v, double &out, const char *what)
{
	if (v.type == J_NULL)
		return false;
	out = json_figure(v, what);
	return true;
}

// A negative integer arrives as J_INTEGER and 3.0 as J_FLOAT; both are refused here, even where
// the value would be whole.
unsigned long long json_count(const JValue &v, const char *what)
{
	if (v.type != J_UNSIGNED)
		throw Malformed(std::string(what) + ": not a count: " + shown(v));
	return v.u;
}

// The reference leads to the parser's string, as in JValue, so the field readers assign it to a
// std::string of their own at once.
const std::string &json_string(const JValue &v, const char *what)
{
	if (v.type != J_STRING)
		throw Malformed(std::string(what) + " is not a string: " + shown(v));
	return *v.s;
}

bool json_bool(const JValue &v, const char *what)
{
	if (v.type != J_BOOL)
		throw Malformed(std::string(what) + " is not true or false");
	return v.b;
}

// What the document holds, level by level: the objects with their tables
// of fields, and the lists of objects.
enum JLevel { L_DOC, L_CASES, L_CASE, L_WARNINGS, L_WARNING, L_SUMMARY };

// The report as far as it is read.
struct JsonRead {
	ReadReport r;
	ReadCase c; // the case being read
	// Whether the case's cpu_delta was a number. It stands outside the case because end_of
	// compares it with has_cpu once both keys have been read, in whichever order they came.
	bool cpu_delta = false;
	unsigned long long worst_case = 0, warning_line = 0; // 0: null
	// worst_case_null tells a null from a number for the summary's check; done is set when the
	// document's object closes, and read_json looks at it.
	bool worst_case_null = true, done = false;
	std::string warning_what;
	// Where a list of findings counts them: the case's or the summary's.
	unsigned long long *warnings = nullptr;
	// Set together with warnings when a list of findings opens. Both point into c or r of this
	// same object, so a JsonRead must not be copied or moved while it is being filled.
	std::vector<unsigned long long> *warning_lines = nullptr;
	// One entry for each object or list entered and not yet left, the innermost last.
	struct Open {
		JLevel level;
		// The bit is the field's index in its table, so a table may have no more fields than an
		// unsigned has bits.
		unsigned seen = 0; // a bit a field
		// It stays -1 until the first key. The parser gives a key before each value of an object,
		// so JsonSax::field finds an index here by the time it is called.
		int field = -1;    // the field whose value comes next
	};
	std::vector<Open> open;
};

// One key of an object. Where take is set the value is a scalar, and below and list play no part;
// where it is null they tell what must open instead.
struct JField {
	const char *name;
	// A scalar's reader, or none where the value is a list or an object:
	// then the level of what it holds.
	void (*take)(JsonRead &, const JValue &);
	JLevel below;
	bool list;
};

// The index of a row is its bit in Open::seen, and end_object asks for a bit from every row: a key
// added here becomes one that each document must have. The keys may come in any order.
const JField doc_fields[] = {
    {"log", [](JsonRead &j, const JValue &v) { j.r.log = json_string(v, "log"); }, L_DOC, false},
    {"key", [](JsonRead &j, const JValue &v) { j.r.key = json_string(v, "key"); }, L_DOC, false},
    {"cases", nullptr, L_CASES, true},
    {"summary", nullptr, L_SUMMARY, false},
};

// Each case must have all these keys. A figure that a case lacks is still written, as null, and
// that is accepted for difference, margin, cpu and cpu_delta alone.
const JField case_fields[] = {
    {"case", [](JsonRead &j, const JValue &v) { j.c.number = json_count(v, "case"); }, L_CASE,
     false},
    {"name", [](JsonRead &j, const JValue &v) { j.c.name = json_string(v, "name"); }, L_CASE,
     false},
    {"line", [](JsonRead &j, const JValue &v) { j.c.line = json_count(v, "line"); }, L_CASE, false},
    {"offset", [](JsonRead &j, const JValue &v) { j.c.offset = json_count(v, "offset"); }, L_CASE,
     false},
    {"text", [](JsonRead &j, const JValue &v) { j.c.text = json_string(v, "text"); }, L_CASE,
     false},
    {"computed", [](JsonRead &j, const JValue &v) { j.c.computed = json_figure(v, "computed"); },
     L_CASE, false},
    {"expected", [](JsonRead &j, const JValue &v) { j.c.expected = json_figure(v, "expected"); },
     L_CASE, false},
    {"tolerance", [](JsonRead &j, const JValue &v) { j.c.tolerance = json_figure(v, "tolerance"); },
     L_CASE, false},
    {"rule", [](JsonRead &j, const JValue &v) { j.c.rule = json_string(v, "rule"); }, L_CASE,
     false},
    {"difference",
     [](JsonRead &j, const JValue &v) {
	     j.c.has_difference = json_optional(v, j.c.difference, "difference");
     },
     L_CASE, false},
    {"margin",
     [](JsonRead &j, const JValue &v) { j.c.has_margin = json_optional(v, j.c.margin, "margin"); },
     L_CASE, false},
    {"verdict",
     [](JsonRead &j, const JValue &v) {
	     // The verdict is compared with both words before pass is set, so that a misspelt verdict
	     // is an error and not a failed case.
	     const std::string &s = json_string(v, "verdict");
	     if (s != "pass"sv && s != "fail"sv)
		     throw Malformed("verdict " + s);
	     j.c.pass = s == "pass"sv;
     },
     L_CASE, false},
    {"near_miss", [](JsonRead &j, const JValue &v) { j.c.near_miss = json_bool(v, "near_miss"); },
     L_CASE, false},
    {"cpu", [](JsonRead &j, const JValue &v) { j.c.has_cpu = json_optional(v, j.c.cpu, "cpu"); },
     L_CASE, false},
    {"cpu_delta",
     [](JsonRead &j, const JValue &v) {
	     j.cpu_delta = json_optional(v, j.c.cpu_delta, "cpu_delta");
     },
     L_CASE, false},
    {"warnings", nullptr, L_WARNINGS, true},
};

// Both keys go into fields of JsonRead and not into a list, because end_of needs the line and the
// text together to tell a finding from a count of further ones.
const JField warning_fields[] = {
    {"line",
     [](JsonRead &j, const JValue &v) {
	     // Null becomes 0, the mark for a finding without a line. A 0 in the document would look
	     // the same afterwards, so it is refused here.
	     j.warning_line = v.type == J_NULL ? 0 : json_count(v, "warning line");
	     if (v.type != J_NULL && j.warning_line == 0)
		     throw Malformed("a warning on line 0");
     },
     L_WARNING, false},
    {"what",
     [](JsonRead &j, const JValue &v) { j.warning_what = json_string(v, "a warning's what"); },
     L_WARNING, false},
};

// Some of these say again what the cases say; this reader stores them as given and does not add up
// the cases.
const JField summary_fields[] = {
    {"cases", [](JsonRead &j, const JValue &v) { j.r.n_cases = json_count(v, "cases"); }, L_SUMMARY,
     false},
    {"passed", [](JsonRead &j, const JValue &v) { j.r.passed = json_count(v, "passed"); },
     L_SUMMARY, false},
    {"failed", [](JsonRead &j, const JValue &v) { j.r.failed = json_count(v, "failed"); },
     L_SUMMARY, false},
    {"skipped", [](JsonRead &j, const JValue &v) { j.r.skipped = json_count(v, "skipped"); },
     L_SUMMARY, false},
    {"near_misses",
     [](JsonRead &j, const JValue &v) { j.r.near_misses = json_count(v, "near_misses"); },
     L_SUMMARY, false},
    {"findings", [](JsonRead &j, const JValue &v) { j.r.findings = json_count(v, "findings"); },
     L_SUMMARY, false},
    {"worst_margin",
     [](JsonRead &j, const JValue &v) {
	     j.r.has_worst = json_optional(v, j.r.worst_margin, "worst_margin");
     },
     L_SUMMARY, false},
    {"worst_case",
     [](JsonRead &j, const JValue &v) {
	     // Null is noted apart from the number, so that end_of can ask for worst_margin and
	     // worst_case to be both there or both null.
	     j.worst_case_null = v.type == J_NULL;
	     if (!j.worst_case_null)
		     j.worst_case = json_count(v, "worst_case");
     },
     L_SUMMARY, false},
    {"bytes", [](JsonRead &j, const JValue &v) { j.r.bytes = json_count(v, "bytes"); }, L_SUMMARY,
     false},
    {"complete", [](JsonRead &j, const JValue &v) { j.r.complete = json_bool(v, "complete"); },
     L_SUMMARY, false},
    {"trouble",
     [](JsonRead &j, const JValue &v) {
	     // A null leaves has_trouble as it was. An empty string is refused, so has_trouble goes
	     // with a reason that says something.
	     if (v.type == J_NULL)
		     return;
	     if (v.type != J_STRING || v.s->empty())
		     throw Malformed("trouble that is no reason: " + shown(v));
	     j.r.has_trouble = true;
	     j.r.trouble = *v.s;
     },
     L_SUMMARY, false},
    {"verdict", [](JsonRead &j, const JValue &v) { j.r.verdict = int(json_count(v, "verdict")); },
     L_SUMMARY, false},
    {"cpu", [](JsonRead &j, const JValue &v) { j.r.has_cpu = json_optional(v, j.r.cpu, "cpu"); },
     L_SUMMARY, false},
    {"warnings", nullptr, L_WARNINGS, true},
};

// A level's name for messages and its table. A null fields marks a list, which is what
// JsonSax::is_list tests. The rows of levels are indexed by JLevel and must keep its order.
struct JObject {
	const char *what;
	const JField *fields;
	size_t n;
};

// By level; a list's entry names what it holds.
const JObject levels[] = {
    {"the document", doc_fields, std::size(doc_fields)},
    {"cases", nullptr, 0},
    {"a case", case_fields, std::size(case_fields)},
    {"warnings", nullptr, 0},
    {"a warning", warning_fields, std::size(warning_fields)},
    {"the summary", summary_fields, std::size(summary_fields)},
};

// An object's checks of its fields together, once it is read.
void end_of(JsonRead &j, JLevel level)
{
	switch (level) {
	case L_CASE:
		// cpu and cpu_delta are both numbers or both null.
		if (j.cpu_delta != j.c.has_cpu)
			throw Malformed("cpu and cpu_delta not both there");
		// This leaves j.c moved from; JsonSax::open puts a fresh ReadCase there before the next
		// case is read.
		j.r.cases.push_back(std::move(j.c));
		break;
	case L_WARNING: {
		// The line is null for a finding about the log as a whole and
		// for the count of those beyond the listed, never 0.
		unsigned long long line = j.warning_line, k;
		// A null line with "3 more" adds 3 to the count and no entry to the lines; anything else
		// adds 1 and its line, which may be 0. The count can therefore be larger than the list of
		// lines.
		if (line == 0 && more(j.warning_what, " more", k)) {
			*j.warnings += k;
		} else {
			++*j.warnings;
			j.warning_lines->push_back(line);
		}
		break;
	}
	case L_SUMMARY:
		// has_worst is true for a margin and worst_case_null is true for no case, so the two being
		// equal is the mismatch: a margin without a case, or a case without a margin.
		if (j.r.has_worst == j.worst_case_null)
			throw Malformed("a worst case without a worst margin, or none with one");
		j.r.worst_case = j.worst_case;
		break;
	case L_DOC:
		j.done = true;
		break;
	default:
		break;
	}
}

// The handler that nlohmann's sax_parse calls as it meets each value, key, start and end. Its
// methods throw Malformed where the document is wrong and otherwise return true, which tells the
// parser to go on. The stack in j.open tells them where in the document they are.
struct JsonSax {
	JsonRead &j;

	// Needs a non-empty stack. scalar and open test for that first; the parser calls key and the
	// two end methods only inside something already opened.
	JsonRead::Open &top()
	{
		return j.open.back();
	}
	const JObject &object()
	{
		return levels[top().level];
	}
	bool is_list()
	{
		return !object().fields;
	}
	// The field whose value comes next, in an object.
	const JField &field()
	{
		return object().fields[top().field];
	}

	// The path of every scalar value: the typed callbacks below wrap theirs in a JValue and come
	// here, and the current field's take stores it. The empty stack is tested first because
	// is_list reads its top; a document that is just 3 ends there.
	bool scalar(const JValue &v)
	{
		if (j.open.empty())
			throw Malformed("the document is not an object");
		if (is_list())
			throw Malformed(std::string("a list of ") + object().what + " holds " +
			                shown(v));
		const JField &f = field();
		if (!f.take)
			throw Malformed(std::string(f.name) + " is not " +
			                (f.list ? "a list" : "an object") + ": " + shown(v));
		// take must copy what it needs, since v lives only as long as this call.
		f.take(j, v);
		return true;
	}
	bool null()
	{
		// A default JValue is already of type J_NULL.
		return scalar(JValue{});
	}
	bool boolean(bool b)
	{
		JValue v;
		v.type = J_BOOL, v.b = b;
		return scalar(v);
	}
	bool number_integer(json::number_integer_t i)
	{
		JValue v;
		v.type = J_INTEGER, v.i = i;
		return scalar(v);
	}
	bool number_unsigned(json::number_unsigned_t u)
	{
		JValue v;
		v.type = J_UNSIGNED, v.u = u;
		return scalar(v);
	}
	bool number_float(json::number_float_t d, const json::string_t &)
	{
		// The number's source text, the second argument, is not used: the parsed double is what
		// counts.
		JValue v;
		v.type = J_FLOAT, v.d = d;
		return scalar(v);
	}
	bool string(json::string_t &s)
	{
		JValue v;
		v.type = J_STRING, v.s = &s;
		return scalar(v);
	}
	bool binary(json::binary_t &)
	{
		// JSON text has no binary values, but the SAX interface asks for this method.
		throw Malformed("binary data in the document");
	}

	// An object or a list: what the level below holds.
	void open(bool list)
	{
		// Finds the level that opens from the one around it: the document at the start, a list's
		// entry in a list, or what the current field's row names in an object.
		JLevel below;
		if (j.open.empty()) {
			if (list || j.done)
				throw Malformed("the document is not an object");
			below = L_DOC;
		} else if (is_list()) {
			if (list)
				throw Malformed(std::string("a list in a list of ") +
				                object().what);
			// An entry's level is the one after its list's, so JLevel must keep L_CASE right after
			// L_CASES and L_WARNING right after L_WARNINGS.
			below = JLevel(top().level + 1);
		} else {
			const JField &f = field();
			// A field with a take wants a scalar, so neither an object nor a list will do; for the
			// others the kind must match: "cases": {} has list false where the row says true.
			if (f.take || f.list != list)
				throw Malformed(std::string(f.name) + " is not " +
				                (f.take   ? "a scalar"
				                 : f.list ? "a list"
				                          : "an object"));
			below = f.below;
		}
		// Clears what the case before left behind; without it a null margin would keep the older
		// case's figure.
		if (below == L_CASE)
			j.c = ReadCase(), j.cpu_delta = false;
		if (below == L_WARNING)
			j.warning_line = 0, j.warning_what.clear();
		if (below == L_WARNINGS) {
			// The new level is not pushed yet, so top() is still the object that holds the list: a
			// case, or else the summary. Its count and its lines are where end_of adds the
			// findings.
			bool in_case = top().level == L_CASE;
			j.warnings = in_case ? &j.c.warnings : &j.r.warnings;
			j.warning_lines = in_case ? &j.c.warning_lines : &j.r.warning_lines;
		}
		// Pushed last, because the lines above read the level around the new one through top().
		j.open.push_back({below});
	}
	bool start_object(std::size_t)
	{
		open(false);
		return true;
	}
	bool start_array(std::size_t)
	{
		open(true);
		return true;
	}
	bool key(json::string_t &k)
	{
		const JObject &o = object();
		// Finds the key's row by a plain search. Its index is then the bit to test and set in
		// seen, and the field whose value is to follow. In a warning "line" is row 0 and "what"
		// row 1, so seen ends as binary 11.
		size_t f = 0;
		while (f < o.n && k != std::string_view(o.fields[f].name))
			f++;
		if (f == o.n)
			throw Malformed(std::string(o.what) + " has keys beyond those known: " + k);
		if (top().seen >> f & 1)
			throw Malformed(std::string(o.what) + " has \"" + k + "\" twice");
		top().seen |= 1u << f;
		top().field = int(f);
		return true;
	}
	bool end_object()
	{
		// Refers to the static table levels and not to the stack, so it can be used whatever
		// happens to the entry on top.
		const JObject &o = object();
		for (size_t f = 0; f < o.n; f++)
			if (!(top().seen >> f & 1))
				throw Malformed(std::string(o.what) + " has no \"" +
				                o.fields[f].name + "\"");
		// The level is copied before the pop, after which top() would be the object or list around
		// this one, or nothing at all for the document.
		JLevel level = top().level;
		j.open.pop_back();
		end_of(j, level);
		return true;
	}
	bool end_array()
	{
		// A list needs no check of its own: its entries were counted or stored as each of them
		// closed.
		j.open.pop_back();
		return true;
	}
	bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
	{
		// Throwing here gives a syntax error the same type as a document of the wrong shape, so
		// callers of read_json handle both alike.
		throw Malformed(std::string("JSON: ") + e.what());
	}
};

// --- TAP's YAML blocks -------------------------------------------------

unsigned hex(const std::string &s, size_t at, size_t n)
{
	// The digits must lie within s. In a quoted scalar the closing quote also counts as within,
	// but it is no hex digit, so an escape that runs into it is refused below.
	if (at + n > s.size())
		throw Malformed("a cut escape in " + s);
	unsigned v = 0;
	for (size_t k = 0; k < n; k++) {
		char c = s[at + k];
		int d = c >= '0' && c <= '9'   ? c - '0'
		        : c >= 'a' && c <= 'f' ? c - 'a' + 10
		        : c >= 'A' && c <= 'F' ? c - 'A' + 10
		                               : -1;
		if (d < 0)
			throw Malformed("a bad escape in " + s);
		// "1b" gives 1, then 1 * 16 + 11 = 27.
		v = v * 16 + unsigned(d);
	}
	return v;
}

// What YAML takes as printable and not as a line break, so that it may
// stand unescaped in a scalar on one line.
bool yaml_printable(unsigned cp)
{
	// The gap from 0x7F to 0x9F leaves out the C1 controls and with them U+0085, a line break;
	// U+2028 and U+2029 are line breaks too, and U+FEFF is the byte order mark.
	return cp == 0x9 || (cp >= 0x20 && cp <= 0x7E) ||
	       (cp >= 0xA0 && cp <= 0xD7FF && cp != 0x2028 && cp != 0x2029) ||
	       (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// A YAML double-quoted scalar on one line, with the escapes the report
// uses; anything else in it is malformed.
std::string yaml_quoted(const std::string &s)
{
	// The size is tested because a lone quote is both the first and the last character.
	if (s.size() < 2 || s.front() != '"' || s.back() != '"')
		throw Malformed("not a quoted scalar: " + s);
	std::string out;
	for (size_t i = 1; i + 1 < s.size(); i++) {
		char c = s[i];
		if (c == '"')
			throw Malformed("a bare quote inside " + s);
		if (c != '\\') {
			// A whole sequence is checked and copied at once. The closing quote cannot fall inside
			// it, as it is no continuation byte. i moves by n - 1 since the loop adds the last
			// step.
			size_t n = well_formed(s, i);
			if (!n || !yaml_printable(decode(s, i, n)))
				throw Malformed("a character YAML does not print, unescaped, in " +
				                s);
			out.append(s, i, n);
			i += n - 1;
			continue;
		}
		// The character after the backslash must come before the closing quote. In "a\" with its
		// quotes, four characters, the backslash is at 2, i becomes 3, and 3 + 1 >= 4 finds the
		// escape cut off.
		if (++i + 1 >= s.size())
			throw Malformed("a cut escape in " + s);
		switch (s[i]) {
		case '\\':
		case '"':
			out += s[i];
			break;
		case 'x':
			// The digits name a code point and not a byte: \xe9 appends the two bytes of U+00E9. i
			// then skips the digits, and the loop steps over the last of them.
			put_utf8(out, hex(s, i + 1, 2));
			i += 2;
			break;
		case 'u':
			put_utf8(out, hex(s, i + 1, 4));
			i += 4;
			break;
		default:
			throw Malformed("an escape the report does not use in " + s);
		}
	}
	return out;
}

// A plain YAML scalar as the report writes them: a word or a count.
std::string yaml_plain(const std::string &s)
{
	// No blank is in the set, so trailing space is refused, and so is an empty value, which YAML
	// would read as null.
	if (s.empty() ||
	    s.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
		throw Malformed("not a plain scalar the report writes: " + s);
	return s;
}

// Stores one pair of a case's block. The figures are written as quoted scalars, and the counts,
// the rule and the flags as plain ones. A repeated key is refused by tap_block before it gets
// here, and tap_points checks later that the keys a case must have were there.
void yaml_pair(const std::string &key, const std::string &value, ReadCase &c)
{
	if (key == "line"sv)
		c.line = read_count(yaml_plain(value), "line");
	else if (key == "offset"sv)
		c.offset = read_count(yaml_plain(value), "offset");
	else if (key == "text"sv)
		c.text = yaml_quoted(value);
	else if (key == "message"sv)
		c.message = yaml_quoted(value);
	else if (key == "computed"sv)
		c.computed = read_figure(yaml_quoted(value));
	else if (key == "expected"sv)
		c.expected = read_figure(yaml_quoted(value));
	else if (key == "tolerance"sv)
		c.tolerance = read_figure(yaml_quoted(value));
	else if (key == "difference"sv)
		c.has_difference = true, c.difference = read_figure(yaml_quoted(value));
	else if (key == "margin"sv)
		c.has_margin = true, c.margin = read_figure(yaml_quoted(value));
	else if (key == "cpu"sv)
		c.has_cpu = true, c.cpu = read_figure(yaml_quoted(value));
	else if (key == "cpu_delta"sv)
		c.cpu_delta = read_figure(yaml_quoted(value));
	else if (key == "rule"sv)
		c.rule = yaml_plain(value);
	else if (key == "verdict"sv) {
		if (value != "pass"sv && value != "fail"sv)
			throw Malformed("verdict " + value);
		// tap_point set c.pass from "ok" or "not ok" before the block was read, so the two
		// statements of the verdict can be compared here.
		if ((value == "pass"sv) != c.pass)
			throw Malformed("the YAML verdict is not that of the test point");
	} else if (key == "near_miss"sv) {
		// The key stands for true by being there, so a written false is refused.
		if (value != "true"sv)
			throw Malformed("near_miss " + value);
		c.near_miss = true;
	} else
		throw Malformed("an unknown key in a YAML block: " + key);
}

// A finding's line as the reports write it before what was found:
// "line 7: what", or the finding alone for the log as a whole (0).
unsigned long long finding_line(const std::string &s)
{
	if (!starts(s, "line "))
		return 0;
	size_t colon = s.find(": ", 5);
	if (colon == std::string::npos)
		throw Malformed("a finding's line without what: " + s);
	unsigned long long line = read_count(s.substr(5, colon - 5), "warning line");
	if (line == 0)
		throw Malformed("a finding on line 0: " + s);
	return line;
}

// A test point's description as written: every '#' and '\' of the name
// escaped by a backslash, controls as \xNN. Gives the name.
std::string tap_description(const std::string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		// tap_point has already cut off a SKIP directive, so a bare '#' left here belongs to the
		// name and should have been escaped.
		if (s[i] == '#')
			throw Malformed("a '#' that no backslash escapes in " + s);
		if (s[i] != '\\') {
			out += s[i];
			continue;
		}
		if (++i == s.size())
			throw Malformed("a cut escape in " + s);
		if (s[i] == '\\' || s[i] == '#') {
			out += s[i];
		} else if (s[i] == 'x') {
			put_utf8(out, hex(s, i + 1, 2));
			i += 2;
		} else {
			throw Malformed("an escape the report does not use in " + s);
		}
	}
	// Checked on the unescaped name, so a blank at either end is found even if an escape spelt it.
	if (out.empty() || out.front() == ' ' || out.back() == ' ')
		throw Malformed("a name empty or not trimmed: '" + s + "'");
	return out;
}

// A test point, with what its YAML block said.
struct TapPoint {
	ReadCase c;
	std::string description; // as written
	// The keys in the order read: tap_block refuses one that is already here, and tap_points looks
	// for those that must be.
	std::vector<std::string> keys;
	// Kept beside the case and not in it, since trouble is allowed only in the test point of the
	// log.
	bool has_trouble = false;
	std::string trouble;
};

// Reads the line of test point n, which the caller counts from 1 and which the line must state
// itself. s must start with "ok " or "not ok "; the caller has tested that, so anything without
// "ok " is a failure and 7 characters go.
TapPoint tap_point(const std::string &s, unsigned long long n)
{
	TapPoint t;
	bool ok = starts(s, "ok ");
	std::string rest = s.substr(ok ? 3 : 7);
	std::string num = std::to_string(n) + " - ";
	if (!starts(rest, num))
		throw Malformed("test point out of order, want " + std::to_string(n) + ": " + s);
	rest = rest.substr(num.size());
	ReadCase &c = t.c;
	c.pass = ok;
	c.number = n;
	// The directive's '#' is the one that no backslash escapes.
	const std::string skip = " # SKIP ";
	// A '#' in the name is written with a backslash before it, so " # " can only start the
	// directive.
	size_t k = rest.find(" # ");
	if (k != std::string::npos) {
		// The text compared has a blank after SKIP, so something must follow the word; that reason
		// is checked no further and not kept. A "not ok" point may not be skipped.
		if (rest.compare(k, skip.size(), skip) != 0 || !ok)
			throw Malformed("a directive other than a passing SKIP: " + s);
		c.skip = true;
		rest = rest.substr(0, k);
	}
	// Still escaped: tap_points first looks for "log: " in front and then has tap_description undo
	// the escapes.
	t.description = rest;
	return t;
}

// Takes from a comment line what the report says in comments. A comment of another kind passes
// without effect, as TAP lets comments say anything.
void tap_comment(const std::string &s, ReadReport &r)
{
	unsigned long long k;
	if (starts(s, "# cases ")) {
		std::vector<std::string> p = split(s.substr(2), ", ");
		// Each part's label is tested before its number is read, and the numbers cut off below are
		// the lengths of those labels, such as 12 for "near misses ".
		if (p.size() != 6 || !starts(p[1], "passed ") || !starts(p[2], "failed ") ||
		    !starts(p[3], "skipped ") || !starts(p[4], "near misses ") ||
		    !starts(p[5], "findings "))
			throw Malformed("not a count line: " + s);
		r.n_cases = read_count(p[0].substr(6), "cases");
		r.passed = read_count(p[1].substr(7), "passed");
		r.failed = read_count(p[2].substr(7), "failed");
		r.skipped = read_count(p[3].substr(8), "skipped");
		r.near_misses = read_count(p[4].substr(12), "near misses");
		r.findings = read_count(p[5].substr(9), "findings");
	} else if (starts(s, "# worst margin ")) {
		std::vector<std::string> w = words(s);
		// words drops the spacing, so the line is built again from its two values and compared
		// whole. "# worst margin 0.5 in case 3" has seven words, with 0.5 as w[3] and 3 as w[6].
		if (w.size() != 7 || s != "# worst margin " + w[3] + " in case " + w[6])
			throw Malformed("not a worst margin line: " + s);
		r.has_worst = true;
		r.worst_margin = read_figure(w[3]);
		r.worst_case = read_count(w[6], "worst case");
	} else if (starts(s, "# bytes ")) {
		bytes_line(s.substr(2), "bytes ", r);
	} else if (starts(s, "# warning: ")) {
		r.warnings++;
		r.warning_lines.push_back(finding_line(s.substr(11)));
	} else if (starts(s, "# and ") &&
	           read_counted(s.substr(6), "more warning", "more warnings", k)) {
		r.warnings += k;
	}
}

// --- The text table ------------------------------------------------------

void text_row(const std::string &s, ReadReport &r)
{
	ReadCase c;
	std::string mark = s.substr(0, 4);
	std::vector<std::string> w = words(s.substr(4));
	if (w.size() != 7)
		throw Malformed("not a table row: " + s);
	// The mark fills the first four columns, blank for a case that plainly passed; near misses and
	// skipped cases also count as passed.
	if (mark != "    "sv && mark != "FAIL"sv && mark != "near"sv && mark != "skip"sv)
		throw Malformed("not a mark: " + s);
	c.pass = mark != "FAIL"sv;
	c.near_miss = mark == "near"sv;
	c.skip = mark == "skip"sv;
	c.number = read_count(w[0], "case");
	c.line = read_count(w[1], "line");
	// A figure takes at most 13 characters, so that the table stays narrow.
	for (size_t k : {2, 3, 4, 6})
		if (w[k].size() > 13)
			throw Malformed("a figure wider than its column: " + w[k]);
	c.computed = read_figure(w[2]);
	c.expected = read_figure(w[3]);
	c.tolerance = read_figure(w[4]);
	c.rule = w[5];
	// A dash stands for a case without a margin, so has_margin stays as it was and the dash never
	// reaches read_figure, which would refuse it.
	if (w[6] != "-"sv)
		c.has_margin = true, c.margin = read_figure(w[6]);
	r.cases.push_back(std::move(c));
}

void text_detail(const std::string &s, ReadReport &r)
{
	// A detail belongs to the row above it, the last case stored so far.
	if (r.cases.empty())
		throw Malformed("a detail before the first row: " + s);
	ReadCase &c = r.cases.back();
	std::string d = s.substr(8);
	unsigned long long k;
	if (starts(d, "[FAILED]: ")) {
		// The message keeps its "[FAILED]: " in front.
		c.message = d;
	} else if (starts(d, "warning: line ")) {
		c.warnings++;
		c.warning_lines.push_back(finding_line(d.substr(9)));
	} else if (starts(d, "and ") &&
	           read_counted(d.substr(4), "more warning", "more warnings", k)) {
		c.warnings += k;
	} else {
		throw Malformed("not a detail of a case: " + s);
	}
}

void text_summary(const std::vector<std::string> &lines, size_t i, ReadReport &r)
{
	// "6 cases: 4 passed, 2 failed, 1 skipped, 1 near miss, 3 findings"
	std::string head = i < lines.size() ? lines[i] : "";
	// head is empty if the table ran to the end of the lines without a blank one. The split of an
	// empty text then gives one part, and the test below refuses it.
	size_t colon = head.find(": ");
	std::vector<std::string> p =
	    split(colon == std::string::npos ? "" : head.substr(colon + 2), ", ");
	if (colon == std::string::npos ||
	    !read_counted(head.substr(0, colon), "case", "cases", r.n_cases) || p.size() != 5 ||
	    !ends(p[0], " passed") || !ends(p[1], " failed") || !ends(p[2], " skipped") ||
	    !read_counted(p[3], "near miss", "near misses", r.near_misses) ||
	    !read_counted(p[4], "finding", "findings", r.findings))
		throw Malformed("no count line after the table: " + head);
	// The labels come after the numbers here: 7 is the length of " passed" and of " failed", 8
	// that of " skipped". The ends tests above make sure that they are there to cut off.
	r.passed = read_count(p[0].substr(0, p[0].size() - 7), "passed");
	r.failed = read_count(p[1].substr(0, p[1].size() - 7), "failed");
	r.skipped = read_count(p[2].substr(0, p[2].size() - 8), "skipped");
	unsigned long long k;
	// These lines may come in any order except for the verdict, which must be the last. The
	// branches that go by how a line starts come before those of the byte counts, so a warning or
	// trouble whose text happens to end like one is still taken for what it is.
	for (i++; i < lines.size(); i++) {
		const std::string &s = lines[i];
		std::vector<std::string> w = words(s);
		const std::string bytes_to = " read, to the end of the log",
		                  bytes_not = " read, not to the end of the log";
		if (starts(s, "worst margin ")) {
			// "worst margin 0.9 (case 3)" has five words, of which the last is "3)" and loses its
			// bracket below. A word has at least one character, so back() is good.
			if (w.size() != 5 || w[3] != "(case"sv || w[4].back() != ')')
				throw Malformed("not a worst margin line: " + s);
			r.has_worst = true;
			r.worst_margin = read_figure(w[2]);
			r.worst_case = read_count(w[4].substr(0, w[4].size() - 1), "worst case");
		} else if (starts(s, "warning: ")) {
			r.warnings++;
			r.warning_lines.push_back(finding_line(s.substr(9)));
		} else if (starts(s, "and ") &&
		           read_counted(s.substr(4), "more warning", "more warnings", k)) {
			r.warnings += k;
		} else if (starts(s, "cpu ") && ends(s, " s") && w.size() == 3) {
			r.has_cpu = true;
			r.cpu = read_figure(w[1]);
		} else if (starts(s, "trouble: ") && s.size() > 9) {
			r.has_trouble = true;
			r.trouble = s.substr(9);
		} else if (ends(s, bytes_to) &&
		           read_counted(s.substr(0, s.size() - bytes_to.size()), "byte", "bytes",
		                        r.bytes)) {
			r.complete = true;
		} else if (ends(s, bytes_not) &&
		           read_counted(s.substr(0, s.size() - bytes_not.size()), "byte", "bytes",
		                        r.bytes)) {
			r.complete = false;
		} else if (starts(s, "verdict ") && i + 1 == lines.size()) {
			r.verdict = int(read_count(s.substr(8), "verdict"));
		} else {
			throw Malformed("not a summary line: " + s);
		}
	}
	// A verdict still below 0 counts as none read.
	if (r.verdict < 0)
		throw Malformed("no verdict at the end");
}

// The lines of a report that must end in a line end.
std::vector<std::string> report_lines(const std::string &doc)
{
	// An empty report is refused as well, so the result has at least one line and callers may read
	// lines[0]. The last line end closes a line and does not start another: "a\n" gives one line,
	// "\n" one empty line.
	if (doc.empty() || doc.back() != '\n')
		throw Malformed("the report does not end in a line end");
	std::vector<std::string> lines;
	for (size_t at = 0, lf; at < doc.size(); at = lf + 1) {
		lf = doc.find('\n', at);
		lines.push_back(doc.substr(at, lf - at));
	}
	return lines;
}

// --- JUnit ---------------------------------------------------------------

#ifdef NORMCHECK_LIBXML2

std::string attr(xmlNode *n, const char *name)
{
	// xmlGetProp gives a copy that the caller must free, which is done once the text is in a
	// std::string. Null means that the attribute is missing, which is an error here; an empty one
	// comes back as "".
	xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(name));
	if (!v)
		throw Malformed(std::string("<") + reinterpret_cast<const char *>(n->name) +
		                "> has no " + name);
	std::string s(reinterpret_cast<const char *>(v));
	xmlFree(v);
	return s;
}

// The text of n and of everything inside it. libxml2 allocates the result, so it is freed here,
// and null reads as empty.
std::string content(xmlNode *n)
{
	xmlChar *v = xmlNodeGetContent(n);
	std::string s(v ? reinterpret_cast<const char *>(v) : "");
	xmlFree(v);
	return s;
}

bool named(xmlNode *n, const char *name)
{
	return std::strcmp(reinterpret_cast<const char *>(n->name), name) == 0;
}

// The element children of n; text between them must be white space.
std::vector<xmlNode *> elements(xmlNode *n)
{
	std::vector<xmlNode *> out;
	for (xmlNode *k = n->children; k; k = k->next) {
		if (k->type == XML_ELEMENT_NODE)
			out.push_back(k);
		else if (k->type == XML_TEXT_NODE &&
		         content(k).find_first_not_of(" \n") != std::string::npos)
			throw Malformed("text between elements: " + content(k));
	}
	return out;
}

// A time is an XML Schema decimal without a sign, as JUnit's schema asks.
double seconds(const std::string &s)
{
	// ".5", "5." and "1.2.3" are refused: there must be at most one point, with digits on both
	// sides.
	size_t point = s.find('.');
	if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos ||
	    (point != std::string::npos &&
	     (point == 0 || point + 1 == s.size() || s.find('.', point + 1) != std::string::npos)))
		throw Malformed("a time that is not a decimal without sign or exponent: " + s);
	// To the millisecond at most, as a person reads it: no trailing zeros.
	if (point != std::string::npos && (s.size() - point > 4 || s.back() == '0'))
		throw Malformed("a time beyond the millisecond or with trailing zeros: " + s);
	return read_figure(s);
}

// Findings a line each, "warning: line 7: what" or "warning: what", and
// the count of those beyond: lines [from, to).
void junit_findings(const std::vector<std::string> &lines, size_t from, size_t to,
                    unsigned long long &n, std::vector<unsigned long long> &at)
{
	unsigned long long k;
	// Adds to n and at without clearing them, so that the findings of several places can be
	// gathered in one count. A line for those beyond has no "and " before it in this form.
	for (size_t i = from; i < to; i++) {
		if (starts(lines[i], "warning: ")) {
			n++;
			at.push_back(finding_line(lines[i].substr(9)));
		} else if (read_counted(lines[i], "more warning", "more warnings", k)) {
			n += k;
		} else {
			throw Malformed("not a warning: " + lines[i]);
		}
	}
}

// "computed C, expected E, tolerance T, rule R[, difference D][, margin M]
// [ (near miss)]", then "line L, offset O: TEXT" and the warnings.
void junit_figures(const std::string &s, ReadCase &c)
{
	std::vector<std::string> lines = report_lines(s);
	std::string head = lines[0];
	const std::string near = " (near miss)";
	// Cut off before the split, or it would stay on the last figure, as in "margin 0.95 (near
	// miss)", and read_figure would refuse that.
	if (ends(head, near)) {
		c.near_miss = true;
		head = head.substr(0, head.size() - near.size());
	}
	std::vector<std::string> p = split(head, ", ");
	if (p.size() < 4 || !starts(p[0], "computed ") || !starts(p[1], "expected ") ||
	    !starts(p[2], "tolerance ") || !starts(p[3], "rule "))
		throw Malformed("not a figures line: " + head);
	c.computed = read_figure(p[0].substr(9));
	c.expected = read_figure(p[1].substr(9));
	c.tolerance = read_figure(p[2].substr(10));
	c.rule = p[3].substr(5);
	for (size_t i = 4; i < p.size(); i++) {
		// difference may come once and only before margin, and margin once, each of them optional;
		// the flags tell which has been read.
		if (starts(p[i], "difference ") && !c.has_difference && !c.has_margin)
			c.has_difference = true, c.difference = read_figure(p[i].substr(11));
		else if (starts(p[i], "margin ") && !c.has_margin)
			c.has_margin = true, c.margin = read_figure(p[i].substr(7));
		else
			throw Malformed("not a figure: " + p[i]);
	}
	if (lines.size() < 2)
		throw Malformed("no line and offset in " + s);
	// "line L, offset O: TEXT"
	size_t comma = lines[1].find(", offset ");
	// Searched from the offset on, so the first ": " found ends the offset. The case's text comes
	// after it and may hold further ones.
	size_t colon = lines[1].find(": ", comma == std::string::npos ? 0 : comma);
	if (!starts(lines[1], "line ") || comma == std::string::npos || colon == std::string::npos)
		throw Malformed("not the case's line and offset: " + lines[1]);
	c.line = read_count(lines[1].substr(5, comma - 5), "line");
	c.offset = read_count(lines[1].substr(comma + 9, colon - comma - 9), "offset");
	c.text = lines[1].substr(colon + 2);
	junit_findings(lines, 2, lines.size(), c.warnings, c.warning_lines);
}

// The testcase of the log as a whole: one failure, or one error where it
// could not be read, of type log, with its findings as the text.
bool junit_log_case(xmlNode *n, const std::vector<xmlNode *> &kids, ReadReport &r)
{
	// False means that this is an ordinary testcase, which junit_case goes on to read. The name
	// alone does not decide, since a case may be called log too. The number of children is tested
	// before kids[0] is read.
	if (attr(n, "name") != "log"sv || kids.size() != 1 ||
	    !(named(kids[0], "failure") || named(kids[0], "error")) ||
	    attr(kids[0], "type") != "log"sv)
		return false;
	if (r.log_point)
		throw Malformed("a second testcase of the log");
	r.log_point = true;
	r.log_error = named(kids[0], "error");
	r.log_message = attr(kids[0], "message");
	std::string text = content(kids[0]);
	// A log without findings leaves the element empty, which report_lines would refuse.
	if (!text.empty()) {
		std::vector<std::string> lines = report_lines(text);
		junit_findings(lines, 0, lines.size(), r.warnings, r.warning_lines);
	}
	return true;
}

// Reads one child of the suite, either the log's testcase or a case. r.log must be set before the
// call, as every classname is compared with it.
void junit_case(xmlNode *n, const std::string &log, ReadReport &r)
{
	if (!named(n, "testcase"))
		throw Malformed("not a <testcase> in the suite");
	if (attr(n, "classname") != log)
		throw Malformed("a testcase's classname is not the log");
	std::vector<xmlNode *> kids = elements(n);
	if (junit_log_case(n, kids, r))
		return;
	// The log's testcase must be the last. That also keeps the count below right, as a case has no
	// number of its own in this form and takes it from its place.
	if (r.log_point)
		throw Malformed("a case after the testcase of the log");
	ReadCase c;
	c.number = r.cases.size() + 1;
	c.name = attr(n, "name");
	c.time = attr(n, "time");
	// Called for its check alone; the time is kept as the text that was written.
	seconds(c.time);
	c.pass = true;
	std::string figures;
	size_t i = 0;
	// A failure holds the figures; else the case's output does, after a
	// skip.
	if (i < kids.size() && named(kids[i], "failure")) {
		c.pass = false;
		c.message = attr(kids[i], "message");
		figures = content(kids[i]);
		c.rule = attr(kids[i], "type");
		i++;
	} else {
		if (i < kids.size() && named(kids[i], "skipped")) {
			// Called so that a missing message throws; the reason itself is not kept.
			attr(kids[i], "message");
			c.skip = true;
			i++;
		}
		if (i == kids.size() || !named(kids[i], "system-out"))
			throw Malformed("a passing testcase without its <system-out>: " + c.name);
		figures = content(kids[i]);
		i++;
	}
	// i now stands behind the elements used, so any child left over is refused.
	if (i != kids.size())
		throw Malformed("a testcase with more than its result and figures: " + c.name);
	// Saved because junit_figures puts the rule from the figures line into c.rule. For a failure
	// this is the type attribute, which must be that same rule, or "finding" where a finding made
	// the case fail.
	std::string type = c.rule;
	junit_figures(figures, c);
	if (!c.pass && type != c.rule && type != "finding"sv)
		throw Malformed("a failure's type is neither its rule nor a finding");
	r.cases.push_back(std::move(c));
}

void junit_suite_out(xmlNode *n, ReadReport &r)
{
	// The counts, the findings (where the log has no testcase of its own)
	// and the bytes.
	std::vector<std::string> lines = report_lines(content(n));
	if (lines.size() < 2)
		throw Malformed("a suite's output without its counts and bytes");
	// Only the near misses and the findings are kept from this line; junit_doc counts the rest
	// from the testcases.
	std::vector<std::string> p = split(lines[0], ", ");
	if (p.size() != 6 || !starts(p[0], "cases ") || !starts(p[4], "near misses ") ||
	    !starts(p[5], "findings "))
		throw Malformed("not a count line: " + lines[0]);
	r.near_misses = read_count(p[4].substr(12), "near misses");
	r.findings = read_count(p[5].substr(9), "findings");
	// What r.warnings holds at this point came from the log's testcase. If that testcase exists,
	// its findings belong there, so none may be added by this text.
	unsigned long long listed = r.warnings;
	junit_findings(lines, 1, lines.size() - 1, r.warnings, r.warning_lines);
	if (r.log_point && r.warnings != listed)
		throw Malformed("findings in the suite's output beside the log's testcase");
	bytes_line(lines.back(), "bytes ", r);
}

// The attributes that <testsuites> and <testsuite> both carry.
struct Counts {
	unsigned long long tests, failures, errors, skipped;
	std::string time;
};

Counts counts(xmlNode *n)
{
	Counts c{read_count(attr(n, "tests"), "tests"), read_count(attr(n, "failures"), "failures"),
	         read_count(attr(n, "errors"), "errors"), read_count(attr(n, "skipped"), "skipped"),
	         attr(n, "time")};
	seconds(c.time);
	return c;
}

// Reads the parsed tree. The document stays the property of read_junit, which frees it, also when
// this throws; the result holds copies and nothing that points into the tree.
ReadReport junit_doc(xmlDoc *d)
{
	ReadReport r;
	if (!d->encoding || std::strcmp(reinterpret_cast<const char *>(d->encoding), "UTF-8"))
		throw Malformed("not declared UTF-8");
	xmlNode *root = xmlDocGetRootElement(d);
	if (!root || !named(root, "testsuites"))
		throw Malformed("the root is not <testsuites>");
	Counts all = counts(root);
	std::vector<xmlNode *> suites = elements(root);
	if (suites.size() != 1 || !named(suites[0], "testsuite"))
		throw Malformed("not one <testsuite>");
	xmlNode *suite = suites[0];
	Counts one = counts(suite);
	if (all.tests != one.tests || all.failures != one.failures || all.errors != one.errors ||
	    all.skipped != one.skipped || all.time != one.time)
		throw Malformed("the counts of <testsuites> are not those of its one <testsuite>");
	// Set before the testcases are read, since junit_case compares their classnames with it.
	r.log = attr(suite, "name");
	r.time = one.time;
	std::vector<xmlNode *> kids = elements(suite);
	if (kids.empty() || !named(kids.back(), "system-out"))
		throw Malformed("the suite does not end with its <system-out>");
	// Stops before the last child, the <system-out>, which is read once the testcases are known.
	for (size_t i = 0; i + 1 < kids.size(); i++)
		junit_case(kids[i], r.log, r);
	junit_suite_out(kids.back(), r);
	// The log's testcase counts as a test and as either a failure or an error. Five cases of which
	// two failed, with a log that failed, must state 6 tests, 3 failures and 0 errors; with a log
	// that could not be read, 6, 2 and 1.
	unsigned long long tests = r.cases.size() + r.log_point, failures = 0, skipped = 0;
	for (const ReadCase &c : r.cases)
		failures += !c.pass, skipped += c.skip;
	if (one.tests != tests || one.failures != failures + (r.log_point && !r.log_error) ||
	    one.errors != (r.log_error ? 1u : 0u) || one.skipped != skipped)
		throw Malformed("the suite's counts are not those of its testcases");
	r.n_cases = r.cases.size();
	r.failed = failures;
	r.skipped = skipped;
	// Skipped cases count among the passed.
	r.passed = r.n_cases - failures;
	return r;
}

#endif

} // namespace

// Rounds v to what the report prints for people, by printing it and reading it back: 6 significant
// digits, or 4 for a time. From 10 s on a time gets two decimal places instead, so 123.456 gives
// 123.46 where four digits would give 123.5.
double as_people_read(double v, bool seconds)
{
	char buf[512];
	v += 0.0; // -0 as 0
	// Two places show more digits than four from 10 s on.
	if (seconds && std::fabs(v) >= 10 && std::fabs(v) < 1e17)
		std::snprintf(buf, sizeof buf, "%.2f", v);
	else
		std::snprintf(buf, sizeof buf, "%.*g", seconds ? 4 : 6, v);
	return std::strtod(buf, nullptr);
}

// Reads a figure in any of the report's forms. The three words are handled apart, so that the
// characters allowed below shut out what else strtod would take: hexadecimal numbers, other
// spellings of infinity, white space in front.
double read_figure(const std::string &s)
{
	if (s == "nan"sv)
		return std::numeric_limits<double>::quiet_NaN();
	if (s == "inf"sv || s == "-inf"sv)
		return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
	// strtod, as readers read (MinGW's from_chars misreads a few), on
	// text that can only be a decimal number.
	if (s.empty() || s.find_first_not_of("0123456789+-.e") != std::string::npos)
		throw Malformed("not a figure: '" + s + "'");
	char *end = nullptr;
	double v = std::strtod(s.c_str(), &end);
	// strtod stops at the first character that does not fit, so "1.2.3" ends early and is refused,
	// as is a lone "-".
	if (end != s.c_str() + s.size())
		throw Malformed("not a figure: '" + s + "'");
	return v;
}

// Replaces each byte that starts no well-formed sequence by U+FFFD and moves on by that one byte.
// A sequence cut short, E2 82 at the end, thus gives two replacement characters, one a byte.
std::string as_utf8(const std::string &bytes)
{
	std::string out;
	for (size_t i = 0; i < bytes.size();) {
		size_t n = well_formed(bytes, i);
		if (n) {
			out.append(bytes, i, n);
			i += n;
		} else {
			out += "\xEF\xBF\xBD";
			i++;
		}
	}
	return out;
}

// The characters of a text that must be UTF-8. Some callers want only the throw for bytes that are
// not; the position in the message counts bytes from 0.
std::vector<unsigned> code_points(const std::string &utf8)
{
	std::vector<unsigned> cps;
	// A character takes at least one byte, so this is enough for any text.
	cps.reserve(utf8.size());
	for (size_t i = 0; i < utf8.size();) {
		size_t n = well_formed(utf8, i);
		if (!n)
			throw Malformed("not UTF-8 at byte " + std::to_string(i));
		cps.push_back(decode(utf8, i, n));
		i += n;
	}
	return cps;
}

// as_utf8 goes first, so that code_points has nothing to refuse; then characters XML cannot hold
// become U+FFFD as well. A 0x1B byte and a stray 0xFF both end as that one character.
std::string as_xml_chars(const std::string &bytes)
{
	std::string out;
	for (unsigned cp : code_points(as_utf8(bytes)))
		put_utf8(out, xml_char(cp) ? cp : 0xFFFD);
	return out;
}

ReadReport read_json(const std::string &doc)
{
	JsonRead j;
	JsonSax sax{j};
	// The result is not looked at, because the handler throws on errors instead of returning
	// false.
	json::sax_parse(doc, &sax);
	if (!j.done)
		throw Malformed("the document is not an object");
	// r is a member of a local object, which a return does not move by itself; without the move
	// the whole report would be copied.
	return std::move(j.r);
}

// The YAML block of a test point, lines [i, end of block): its pairs into
// the point; i is left on the block's end.
void tap_block(const std::vector<std::string> &lines, size_t &i, TapPoint &t)
{
	ReadCase &c = t.c;
	std::string list;
	// i comes in on the "  ---" line and is left on "  ...", so the step of the caller's own loop
	// goes past the end of the block.
	for (i++; i < lines.size() && lines[i] != "  ..."sv; i++) {
		const std::string &y = lines[i];
		// list is "warnings" only between that key and the next one; elsewhere an entry of a list
		// falls through and is refused as no line of a block.
		if (list == "warnings"sv && starts(y, "    - ")) {
			// A mapping of the line and what was found; what alone for
			// the log as a whole and for the count of those beyond.
			unsigned long long line = 0, k;
			std::string what_line = y;
			if (starts(y, "    - line: ")) {
				line = read_count(yaml_plain(y.substr(12)), "warning line");
				if (line == 0)
					throw Malformed("a warning on line 0: " + y);
				// An entry with a line takes two lines of the report, so i moves on here to the
				// one with its text.
				if (++i == lines.size())
					throw Malformed("a warning without what: " + y);
				what_line = lines[i];
				if (!starts(what_line, "      what: "))
					throw Malformed("a warning without what: " + y);
				// The three openings of an entry's lines, "    - line: ", "    - what: " and "
				// what: ", are 12 characters each.
				what_line = what_line.substr(12);
			} else if (starts(y, "    - what: ")) {
				what_line = y.substr(12);
			} else {
				throw Malformed("not a warning: " + y);
			}
			std::string what = yaml_quoted(what_line);
			if (line == 0 && more(what, " more", k)) {
				c.warnings += k;
			} else {
				c.warnings++;
				c.warning_lines.push_back(line);
			}
			continue;
		}
		size_t colon = y.find(": ");
		// A key is indented by exactly two blanks. "  warnings:" is the one line that may lack a
		// value, since its list follows.
		if (!starts(y, "  ") || y[2] == ' ' ||
		    (colon == std::string::npos && y != "  warnings:"sv))
			throw Malformed("not a line of a YAML block: " + y);
		// In "  line: 7" the colon is at 6, so the key is the 6 - 2 = 4 characters from 2.
		std::string key = y == "  warnings:"sv ? "warnings" : y.substr(2, colon - 2);
		if (std::find(t.keys.begin(), t.keys.end(), key) != t.keys.end())
			throw Malformed("a key twice in a YAML block: " + key);
		t.keys.push_back(key);
		list.clear();
		if (key == "warnings"sv) {
			list = key;
		} else if (key == "trouble"sv) {
			t.has_trouble = true;
			t.trouble = yaml_quoted(y.substr(colon + 2));
		} else {
			yaml_pair(key, y.substr(colon + 2), c);
		}
	}
	if (i == lines.size())
		throw Malformed("a YAML block without its end");
}

bool has_key(const TapPoint &t, const char *key)
{
	return std::find(t.keys.begin(), t.keys.end(), key) != t.keys.end();
}

// The test points once the count of cases is known: each a case with its
// figures, and after them perhaps the failing test of the log.
void tap_points(std::vector<TapPoint> &points, ReadReport &r)
{
	// One point more than the cases is the log's own. r.n_cases comes from the "# cases" comment,
	// which may stand at the end, so this runs after all lines are read.
	if (points.size() == r.n_cases + 1) {
		TapPoint &t = points.back();
		if (t.c.pass || !starts(t.description, "log: ") || t.c.skip)
			throw Malformed(
			    "a test point beyond the cases that is not the log's failure");
		for (const std::string &k : t.keys)
			if (k != "trouble"sv && k != "warnings"sv)
				throw Malformed("a key in the log's YAML block: " + k);
		r.log_point = true;
		// 5 is the length of "log: ".
		r.log_message = tap_description(t.description.substr(5));
		r.has_trouble = t.has_trouble;
		r.trouble = t.trouble;
		r.warnings += t.c.warnings;
		r.warning_lines.insert(r.warning_lines.end(), t.c.warning_lines.begin(),
		                       t.c.warning_lines.end());
		// Taken off, so that the points left are exactly the cases.
		points.pop_back();
	} else if (points.size() != r.n_cases) {
		throw Malformed("the test points are not the cases");
	}
	for (TapPoint &t : points) {
		// What each case must have; difference, margin, cpu, cpu_delta, near_miss and warnings may
		// be missing.
		for (const char *k : {"line", "offset", "text", "computed", "expected", "tolerance",
		                      "rule", "verdict"})
			if (!has_key(t, k))
				throw Malformed("a case's YAML block without " + std::string(k));
		if (t.has_trouble)
			throw Malformed("trouble in a case's YAML block");
		t.c.name = tap_description(t.description);
		r.cases.push_back(t.c);
	}
}

ReadReport read_tap(const std::string &doc)
{
	// The whole document is checked first, so the rest can cut lines at ASCII marks without
	// splitting a character.
	for (size_t i = 0, n; i < doc.size(); i += n)
		if (!(n = well_formed(doc, i)))
			throw Malformed("not UTF-8 at byte " + std::to_string(i));
	std::vector<std::string> lines = report_lines(doc);
	if (lines[0] != "TAP version 13"sv)
		throw Malformed("no TAP version 13 first");
	// Tabs are refused too; the report writes controls as escapes.
	for (size_t i = 0; i < lines.size(); i++)
		for (char ch : lines[i])
			if ((unsigned char)ch < 0x20 || ch == 0x7F)
				throw Malformed("a control character in line " +
				                std::to_string(i + 1));
	ReadReport r;
	// -1 while no plan has been met, since "1..0" is a plan.
	long long plan = -1;
	std::vector<TapPoint> points;
	// after_point is true just for the line after a test point, the one place where a block may
	// start; plan_first notes that the plan came right after the version line.
	bool after_point = false, plan_first = false, counts = false;
	for (size_t i = 1; i < lines.size(); i++) {
		const std::string &s = lines[i];
		if (s == "  ---"sv) {
			if (!after_point)
				throw Malformed("a YAML block after no test point");
			// Moves i to the block's last line.
			tap_block(lines, i, points.back());
			after_point = false;
			continue;
		}
		after_point = false;
		if (starts(s, "ok ") || starts(s, "not ok ")) {
			// The plan stands before all points or after all of them. One met in between sets plan
			// >= 0 without plan_first, and the next point then throws.
			if (plan >= 0 && !plan_first)
				throw Malformed("a test point after the plan at the end");
			// The points are numbered from 1, so the next number is one more than those stored.
			points.push_back(tap_point(s, points.size() + 1));
			after_point = true;
		} else if (starts(s, "1..")) {
			if (plan >= 0)
				throw Malformed("a second plan");
			plan = (long long)read_count(s.substr(3), "plan");
			plan_first = points.empty() && i == 1;
		} else if (starts(s, "#")) {
			counts = counts || starts(s, "# cases ");
			tap_comment(s, r);
		} else {
			throw Malformed("not a line of TAP: " + s);
		}
	}
	if (plan < 0 || (unsigned long long)plan != points.size())
		throw Malformed("the plan is not the count of test points");
	if (!counts)
		throw Malformed("no count of the cases");
	// Taken before tap_points adds the findings of the log's test point, to see whether the
	// comments listed some as well; they may stand in one of the two places only.
	unsigned long long comments = r.warnings;
	tap_points(points, r);
	if (r.log_point && comments)
		throw Malformed("findings as comments beside the log's test point");
	if (r.verdict < 0)
		throw Malformed("no verdict");
	return r;
}

ReadReport read_text(const std::string &doc)
{
	// Checked by code point, because the controls from 0x80 to 0x9F take two bytes in UTF-8. The
	// line feed is allowed, as it ends the lines.
	for (unsigned cp : code_points(doc))
		if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp < 0xA0))
			throw Malformed("a control character in the text report");
	std::vector<std::string> lines = report_lines(doc);
	ReadReport r;
	if (lines.size() < 3 || !starts(lines[0], "normcheck: "))
		throw Malformed("no title");
	r.log = lines[0].substr(11);
	if (words(lines[1]) != std::vector<std::string>{"case", "line", "computed", "expected",
	                                                "tolerance", "rule", "margin"})
		throw Malformed("no header: " + lines[1]);
	size_t i = 2;
	// The table ends at the first empty line, and i stays on it; the count line comes right after,
	// hence the i + 1 below.
	for (; i < lines.size() && !lines[i].empty(); i++) {
		// A detail is indented by 8 and starts with a word; a row has
		// a case number where its mark is blank.
		const std::string &s = lines[i];
		if (starts(s, "        ") && s.size() > 8 && !(s[8] >= '0' && s[8] <= '9') &&
		    s[8] != ' ')
			text_detail(s, r);
		else
			text_row(lines[i], r);
	}
	text_summary(lines, i + 1, r);
	return r;
}

#ifdef NORMCHECK_LIBXML2

bool can_read_junit()
{
	return true;
}

ReadReport read_junit(const std::string &doc)
{
	xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
	// A runtime_error and not Malformed: the parser could not be made, which says nothing about
	// the report.
	if (!ctxt)
		throw std::runtime_error("no XML parser");
	// The options keep libxml2 off the network and stop it from printing its errors and warnings;
	// the error is taken from the context instead.
	xmlDocPtr d = xmlCtxtReadMemory(ctxt, doc.data(), int(doc.size()), "report.xml", nullptr,
	                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
	// Copied now, because the message belongs to the context and goes when that is freed.
	std::string error = ctxt->lastError.message ? ctxt->lastError.message : "";
	bool well_formed = d && ctxt->wellFormed;
	xmlFreeParserCtxt(ctxt);
	if (!well_formed) {
		// d may be null here, which xmlFreeDoc accepts.
		xmlFreeDoc(d);
		throw Malformed("XML: " + error);
	}
	// The tree is freed on both ways out, and whatever was thrown goes on to the caller unchanged.
	try {
		ReadReport r = junit_doc(d);
		xmlFreeDoc(d);
		return r;
	} catch (...) {
		xmlFreeDoc(d);
		throw;
	}
}

#else

// Without libxml2 read_junit below throws whatever it is given, so the answer has to be false.
bool can_read_junit()
{
	return false;
}

ReadReport read_junit(const std::string &)
{
	throw std::runtime_error("built without libxml2");
}

#endif

// --- GitHub Actions workflow commands --------------------------------------

namespace
{

// A value as the runner takes it from a command: %25, %0D and %0A, and in
// a property also %3A and %2C, each back to its character. A '%' that
// starts none of them, and in a property a ':' or ',' of its own, was not
// escaped as the runner needs it.
std::string unescape_command(const std::string &s, bool property)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		char ch = s[i];
		if (ch == '\r' || ch == '\n')
			throw Malformed("a line end within a command");
		if (property && (ch == ':' || ch == ','))
			throw Malformed("an unescaped '" + std::string(1, ch) + "' in a property");
		if (ch != '%') {
			out += ch;
			continue;
		}
		// Near the end substr gives fewer than two characters, which match no code, so "100%" with
		// a bare '%' is refused. The codes are compared as written, with capital letters.
		std::string code = s.substr(i + 1, 2);
		if (code == "25"sv)
			out += '%';
		else if (code == "0D"sv)
			out += '\r';
		else if (code == "0A"sv)
			out += '\n';
		else if (property && code == "3A"sv)
			out += ':';
		else if (property && code == "2C"sv)
			out += ',';
		else
			throw Malformed("a '%' that escapes nothing: %" + code);
		// Skips the two digits; the loop steps over the '%'.
		i += 2;
	}
	return out;
}

// Text that a person reads in an annotation: no control character (the
// log's are \xNN), valid UTF-8.
void readable(const std::string &s, const std::string &what)
{
	// Works on the unescaped text, where %0A has become a line feed. That is the one control
	// allowed, since a message may have several lines.
	for (unsigned cp : code_points(s))
		if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp < 0xA0))
			throw Malformed("a control character in " + what + ": " + s);
}

// "case N" or "case N 'name'" before the rest of a title: the number, the
// name (empty where the title has none) and what follows.
bool case_title(const std::string &t, unsigned long long &number, std::string &name,
                std::string &rest)
{
	if (!starts(t, "case "))
		return false;
	// In "case 12 'a' failed" the digits start at 5 and end at 7, giving 12 and leaving " 'a'
	// failed" in rest.
	size_t end = t.find_first_not_of("0123456789", 5);
	number = read_count(t.substr(5, end == std::string::npos ? end : end - 5), "case");
	name.clear();
	rest = end == std::string::npos ? "" : t.substr(end);
	if (starts(rest, " '")) {
		// The last quote is taken as the closing one, so a name may hold quotes itself. In " 'a'
		// failed" it is at 3: the name is the 3 - 2 = 1 character from 2, and " failed" is left. A
		// result below 2 is the opening quote found again.
		size_t close = rest.rfind('\'');
		if (close < 2)
			throw Malformed("a case's name not closed: " + t);
		name = rest.substr(2, close - 2);
		rest = rest.substr(close + 1);
	}
	return true;
}

// A finding's message "N more findings" or "1 more finding", else the
// finding listed.
void read_finding(const GithubCommand &c, unsigned long long &count,
                  std::vector<unsigned long long> &lines)
{
	// Adds to the case's or the log's findings, as the caller chooses. A count of further ones
	// adds no line; a listed one adds its line, which is 0 where the command had no line property.
	unsigned long long n;
	if (read_counted(c.message, "more finding", "more findings", n)) {
		count += n;
		return;
	}
	count++;
	lines.push_back(c.line);
}

// The summary of the log's notice, a line each.
void github_notice(const std::string &m, ReadReport &r)
{
	std::vector<std::string> lines = split(m, "\n");
	if (lines.size() < 3 || !starts(lines[0], "log "))
		throw Malformed("a notice without the log and its counts: " + m);
	r.log = lines[0].substr(4);
	std::vector<std::string> p = split(lines[1], ", ");
	const char *keys[] = {"cases ",   "passed ",      "failed ",
	                      "skipped ", "near misses ", "findings "};
	// Goes with keys entry by entry: both must keep the order in which the line names the counts.
	unsigned long long *to[] = {&r.n_cases, &r.passed,      &r.failed,
	                            &r.skipped, &r.near_misses, &r.findings};
	if (p.size() != 6)
		throw Malformed("not the counts: " + lines[1]);
	for (size_t k = 0; k < 6; k++) {
		if (!starts(p[k], keys[k]))
			throw Malformed("not the counts: " + lines[1]);
		*to[k] = read_count(p[k].substr(std::strlen(keys[k])), keys[k]);
	}
	// The lines between the counts and the last, which bytes_line reads. They may be absent, and a
	// second worst margin or cpu line is refused.
	for (size_t i = 2; i + 1 < lines.size(); i++) {
		const std::string &s = lines[i];
		// What the changes line says is not kept.
		if (starts(s, "changes: "))
			continue;
		if (starts(s, "worst margin ")) {
			std::vector<std::string> w = split(s.substr(13), " in case ");
			if (w.size() != 2 || r.has_worst)
				throw Malformed("not a worst margin: " + s);
			r.has_worst = true;
			r.worst_margin = read_figure(w[0]);
			r.worst_case = read_count(w[1], "worst case");
		} else if (starts(s, "cpu ") && ends(s, " s") && !r.has_cpu) {
			r.has_cpu = true;
			// "cpu " and " s" are 6 characters together, so of "cpu 1.5 s", 9 long, 3 are left.
			r.cpu = read_figure(s.substr(4, s.size() - 6));
		} else {
			throw Malformed("a line of no summary: " + s);
		}
	}
	bytes_line(lines.back(), "bytes ", r);
}

} // namespace

std::vector<GithubCommand> read_github_commands(const std::string &doc)
{
	std::vector<GithubCommand> list;
	// Called for its throw alone: the document must be UTF-8 before it is cut up.
	code_points(doc);
	for (const std::string &s : report_lines(doc)) {
		GithubCommand c;
		if (!starts(s, "::"))
			throw Malformed("a line that is no workflow command: " + s);
		// Both are searched from behind the opening "::". The first "::" after it ends the
		// properties, as a ':' inside a property's value must be written %3A; for the same reason
		// the commas can be split on before the values are unescaped.
		size_t blank = s.find(' ', 2), end = s.find("::", 2);
		if (end == std::string::npos || blank == std::string::npos || blank > end)
			throw Malformed("a command without its properties and message: " + s);
		c.name = s.substr(2, blank - 2);
		if (c.name != "error"sv && c.name != "warning"sv && c.name != "notice"sv)
			throw Malformed("not an annotation's command: " + c.name);
		bool title = false;
		for (const std::string &prop : split(s.substr(blank + 1, end - blank - 1), ",")) {
			size_t eq = prop.find('=');
			if (eq == std::string::npos)
				throw Malformed("a property without its value: " + prop);
			std::string key = prop.substr(0, eq),
			            value = unescape_command(prop.substr(eq + 1), true);
			// Each known to the runner, once, in the order written.
			if (key == "file"sv && !c.has_file && !title && !c.line) {
				c.has_file = true;
				c.file = value;
			} else if (key == "line"sv && c.has_file && !c.line && !title) {
				c.line = read_count(value, "line");
				if (!c.line)
					throw Malformed("line 0");
			} else if (key == "title"sv && !title) {
				title = true;
				c.title = value;
			} else {
				throw Malformed("a property out of place: " + prop);
			}
		}
		if (!title)
			throw Malformed("a command without its title: " + s);
		c.message = unescape_command(s.substr(end + 2), false);
		readable(c.title, "a title");
		readable(c.message, "a message");
		if (c.message.empty())
			throw Malformed("a command without a message: " + s);
		list.push_back(c);
	}
	return list;
}

ReadReport read_github(const std::string &doc)
{
	std::vector<GithubCommand> list = read_github_commands(doc);
	// The last command must be the summary's notice, which names no file. It is read first, so
	// that the counts are known when the annotations are compared with them.
	if (list.empty() || list.back().name != "notice"sv || list.back().has_file ||
	    (list.back().title != "normcheck passed"sv &&
	     list.back().title != "normcheck failed"sv))
		throw Malformed("no summary's notice at the end");
	ReadReport r;
	github_notice(list.back().message, r);
	if ((r.verdict == 1) != (list.back().title == "normcheck passed"sv))
		throw Malformed("a notice's title that is not its verdict");
	// Taken off the list, so any notice met below is one too many.
	list.pop_back();
	unsigned long long errors = 0, near = 0;
	for (const GithubCommand &c : list) {
		if (c.name == "notice"sv)
			throw Malformed("a second notice");
		if (!c.has_file)
			throw Malformed("an annotation of no log: " + c.title);
		unsigned long long number;
		std::string name, rest;
		// The titles of a case start with "case ", so the log's and those of findings go on to the
		// branches below.
		if (case_title(c.title, number, name, rest)) {
			if (rest == " failed"sv || rest == " near miss"sv) {
				bool failed = rest == " failed"sv;
				// A failed case is an error and a near miss a warning, and both must name their
				// line.
				if (c.name != (failed ? "error"sv : "warning"sv) || !c.line)
					throw Malformed("a case's annotation of the wrong kind: " +
					                c.title);
				// The numbers must rise strictly. A case's own annotation thus comes before its
				// findings, which join the last case stored.
				if (!r.cases.empty() && r.cases.back().number >= number)
					throw Malformed("cases out of order: " + c.title);
				ReadCase k;
				k.number = number;
				k.line = c.line;
				// A title without a name gives the case the name "case N".
				k.name = name.empty() ? "case " + std::to_string(number) : name;
				k.pass = !failed;
				k.near_miss = !failed;
				std::string first = split(c.message, "\n")[0];
				if (failed) {
					k.message = first;
					errors++;
				} else {
					// "margin M of the tolerance: computed C, expected E,
					// tolerance T"
					std::vector<std::string> f = split(first, ", ");
					// "margin 0.95 of the tolerance: computed 1.2, expected 1.3, tolerance 0.1"
					// gives three parts at the commas, and the first of them splits again into
					// "margin 0.95" and "1.2".
					std::vector<std::string> m =
					    split(f[0], " of the tolerance: computed ");
					if (f.size() != 3 || m.size() != 2 ||
					    !starts(m[0], "margin ") ||
					    !starts(f[1], "expected ") ||
					    !starts(f[2], "tolerance "))
						throw Malformed("not a near miss: " + first);
					k.has_margin = true;
					k.margin = read_figure(m[0].substr(7));
					k.computed = read_figure(m[1]);
					k.expected = read_figure(f[1].substr(9));
					k.tolerance = read_figure(f[2].substr(10));
					near++;
				}
				r.cases.push_back(k);
			} else if (rest == " drifted"sv || rest == " missing"sv) {
				// A drifted or missing case is checked for its kind only: it adds no case to the
				// report and is left out of the check of order.
				if (c.name != "warning"sv)
					throw Malformed("a change that is not a warning: " +
					                c.title);
			} else {
				throw Malformed("a case's annotation of no kind: " + c.title);
			}
		} else if (starts(c.title, "finding in case ")) {
			// 11 characters are "finding in ", which leaves "case N" for case_title; nothing may
			// follow the number and name.
			if (c.name != "warning"sv ||
			    !case_title(c.title.substr(11), number, name, rest) || !rest.empty())
				throw Malformed("not a case's finding: " + c.title);
			// A passing case's findings are its only annotations: the case
			// without its line.
			if (r.cases.empty() || r.cases.back().number != number) {
				if (!r.cases.empty() && r.cases.back().number > number)
					throw Malformed("cases out of order: " + c.title);
				ReadCase k;
				k.number = number;
				k.name = name.empty() ? "case " + std::to_string(number) : name;
				k.pass = true;
				r.cases.push_back(k);
			}
			// The last case is now the finding's own, whether it was there before or has just been
			// added.
			read_finding(c, r.cases.back().warnings, r.cases.back().warning_lines);
		} else if (c.title == "finding in the log"sv) {
			if (c.name != "warning"sv)
				throw Malformed("a finding that is not a warning");
			read_finding(c, r.warnings, r.warning_lines);
		} else if (c.title == "log failed"sv || c.title == "log could not be read"sv) {
			// The log fails at most once, as an error without a line.
			if (c.name != "error"sv || c.line || r.log_point)
				throw Malformed("the log's failure not an error of its own: " +
				                c.title);
			r.log_point = true;
			r.log_message = c.message;
			if (c.title == "log could not be read"sv) {
				r.has_trouble = true;
				r.trouble = c.message;
			}
		} else {
			throw Malformed("an annotation of no kind: " + c.title);
		}
	}
	// Failed cases and near misses each have an annotation, so their numbers must be those of the
	// notice. Cases that passed without a finding do not appear in r.cases.
	if (errors != r.failed || near != r.near_misses)
		throw Malformed("the annotated cases are not those the notice counts");
	// A verdict of 1 goes with no failed case and no failure of the log; any other verdict needs
	// at least one of them.
	if ((r.verdict == 1) == (errors || r.log_point))
		throw Malformed("a verdict that is not the errors'");
	return r;
}

// Gives the log's bytes as an annotation shows them: printable characters as they are, controls
// and bytes that are no UTF-8 as \xNN. A line feed is escaped as well, so the result is one line.
std::string github_shown(const std::string &bytes)
{
	std::string out;
	for (size_t i = 0; i < bytes.size();) {
		size_t n = well_formed(bytes, i);
		// Where n is 0 there is nothing to decode, and the value here is not used: both tests of n
		// below come before cp.
		unsigned cp = n ? decode(bytes, i, n) : 0x100;
		if (n && !(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))) {
			out.append(bytes, i, n);
			i += n;
			continue;
		}
		char hex[8];
		// A control is escaped by its code point, so C2 9B gives one \x9b, and a stray byte by its
		// own value, so FF gives \xff. Both stay below 0x100, two digits, which fits the buffer.
		std::snprintf(hex, sizeof hex, "\\x%02x", n ? cp : (unsigned char)bytes[i]);
		out += hex;
		i += n ? n : 1;
	}
	return out;
}

// Unlike github_shown it keeps control characters and escapes only the bytes that are no UTF-8, so
// a path that is well formed comes back unchanged.
std::string github_path(const std::string &bytes)
{
	std::string out;
	for (size_t i = 0; i < bytes.size();) {
		size_t n = well_formed(bytes, i);
		if (n) {
			out.append(bytes, i, n);
			i += n;
			continue;
		}
		char hex[8];
		std::snprintf(hex, sizeof hex, "\\x%02x", (unsigned char)bytes[i++]);
		out += hex;
	}
	return out;
}
