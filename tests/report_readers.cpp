/*
 * Reads a finished report, in JSON, TAP, a text table or JUnit XML, back into a ReadReport, and
 * throws Malformed where the document breaks the form it checks. The document is cut into lines,
 * JSON values or XML nodes, and small helpers turn the pieces into cases, appended in document
 * order, and into totals. Some checks wait for the end: TAP's test points are matched to the case
 * count after the last line, and JUnit's counts are compared with its testcases once these are
 * read. Warnings that a report merely counts as further ones raise the totals but add no entry to
 * the line lists. Without NORMCHECK_LIBXML2 the JUnit reader is a stub that throws.
 */
#include "report_readers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#ifdef NORMCHECK_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace
{

// --- Text and numbers -------------------------------------------------

// The length of the well-formed UTF-8 sequence at s[i], by Unicode's table
// of well-formed byte sequences, or 0.
size_t well_formed(const std::string &s, size_t i)
{
	// The size test comes first, so a sequence cut off by the end of s gives false instead of a
	// read past it.
	auto in = [&](size_t k, unsigned lo, unsigned hi) {
		return i + k < s.size() && (unsigned char)s[i + k] >= lo &&
		       (unsigned char)s[i + k] <= hi;
	};
	unsigned b = (unsigned char)s[i];
	if (b <= 0x7F)
		return 1;
	// 0xC0 and 0xC1 are left out: as lead bytes they could only spell code points below 0x80,
	// which take one byte.
	if (b >= 0xC2 && b <= 0xDF)
		return in(1, 0x80, 0xBF) ? 2 : 0;
	// A second byte below 0xA0 would be an overlong form; E0 A0 80 is U+0800, the first code point
	// that needs three bytes.
	if (b == 0xE0)
		return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
	if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
		return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
	// The second byte stops at 0x9F because ED A0 80 would be U+D800, the first surrogate.
	if (b == 0xED)
		return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
	// F0 90 80 80 is U+10000; a smaller second byte would again be overlong.
	if (b == 0xF0)
		return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
	if (b >= 0xF1 && b <= 0xF3)
		return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
	// F4 8F BF BF is U+10FFFF, the last code point, hence the lower ceiling for the second byte.
	if (b == 0xF4)
		return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
	// Here end stray continuation bytes, 0xC0, 0xC1 and lead bytes from 0xF5 up.
	return 0;
}

// Gives the code point of the n bytes at s[i]. Nothing is checked here: n must be the nonzero
// length that well_formed gave for the same place. For E2 82 AC, n is 3: 0xE2 & 0x0F is 2, then 2
// << 6 | 0x02 is 0x82, then 0x82 << 6 | 0x2C is 0x20AC.
unsigned decode(const std::string &s, size_t i, size_t n)
{
	static const unsigned lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
	unsigned cp = (unsigned char)s[i] & lead_mask[n];
	for (size_t k = 1; k < n; k++)
		cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
	return cp;
}

// The inverse of decode: 0x20AC is below 0x10000, so it is appended as the three bytes E2 82 AC.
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

// The Char production of XML 1.0: of the controls below 0x20 just tab, LF and CR, and neither
// surrogates nor U+FFFE and U+FFFF.
bool xml_char(unsigned cp)
{
	return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
	       (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The number must fill the whole string: from_chars skips no blanks and takes no sign for an
// unsigned type, so "", " 7", "-1" and "7x" throw, as does a value too large for the type. what
// names the field in the message.
unsigned long long read_count(const std::string &s, const std::string &what)
{
	unsigned long long v = 0;
	auto r = std::from_chars(s.data(), s.data() + s.size(), v);
	if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
		throw Malformed(what + ": not a count: '" + s + "'");
	return v;
}

// compare() clips the range to the length of s, so an s shorter than prefix gives false and does
// not throw.
bool starts(const std::string &s, const std::string &prefix)
{
	return s.compare(0, prefix.size(), prefix) == 0;
}

// The sizes are compared first, as the subtraction would wrap round for an s shorter than suffix.
bool ends(const std::string &s, const std::string &suffix)
{
	return s.size() >= suffix.size() &&
	       s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Empty parts are kept: n separators give n + 1 parts, and an empty s gives one empty part, so
// p[0] exists for the callers. sep must not be empty, or at would never advance.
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
	// The white space of the C locale, spelled out so that the result does not hang on the locale
	// in force.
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
	// Equal sizes would leave no digits to read. On false n is untouched and the caller takes the
	// text for an ordinary finding; "12 more" with the suffix " more" gives 12.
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
	size_t blank = s.find(' ');
	// The first character that is not a digit must be the first blank: in "3 cases" both are at 1,
	// while in "x3 cases" they are at 0 and 2.
	if (blank == 0 || blank == std::string::npos || s.find_first_not_of("0123456789") != blank)
		return false;
	std::string noun = s.substr(blank + 1);
	if (noun != one && noun != many)
		return false;
	n = read_count(s.substr(0, blank), "count");
	// Once the noun is known the text is surely meant as a count, so a wrong number throws instead
	// of giving false: "1 cases" and "2 case" are refused, and 0 takes the plural.
	if ((n == 1) != (noun == one))
		throw Malformed("a count whose noun does not agree: " + s);
	return true;
}

// "bytes B, read to the end" or "..., not read to the end", as TAP and
// JUnit end, then ", verdict V".
void bytes_line(const std::string &s, const std::string &prefix, ReadReport &r)
{
	// "bytes 1200, read to the end, verdict 0" gives three parts; the count of parts is tested
	// before p[2] is touched.
	std::vector<std::string> p = split(s, ", ");
	if (p.size() != 3 || !starts(p[0], prefix) || !starts(p[2], "verdict "))
		throw Malformed("not a bytes line: " + s);
	r.bytes = read_count(p[0].substr(prefix.size()), "bytes");
	if (p[1] != "read to the end" && p[1] != "not read to the end")
		throw Malformed("not a bytes line: " + s);
	r.complete = p[1] == "read to the end";
	r.verdict = int(read_count(p[2].substr(8), "verdict"));
}

// --- JSON --------------------------------------------------------------

using nlohmann::json;

// Every wanted key present and the sizes equal means exactly those keys, provided want repeats
// none. It has to run before the callers index the object with [], which nlohmann/json leaves
// undefined for a missing key of a const object.
void keys(const json &o, std::initializer_list<const char *> want, const std::string &what)
{
	if (!o.is_object())
		throw Malformed(what + " is not an object");
	for (const char *k : want)
		if (!o.contains(k))
			throw Malformed(what + " has no \"" + k + "\"");
	if (o.size() != want.size())
		throw Malformed(what + " has keys beyond those known: " + o.dump());
}

// JSON has no literal for NaN or the infinities, so these three come as strings; another string,
// even "1.5", throws.
double json_figure(const json &v, const std::string &what)
{
	if (v.is_string()) {
		std::string s = v.get<std::string>();
		if (s == "nan" || s == "inf" || s == "-inf")
			return read_figure(s);
		throw Malformed(what + ": a string that is no figure: " + s);
	}
	if (!v.is_number())
		throw Malformed(what + ": not a number: " + v.dump());
	return v.get<double>();
}

// Null stands for an absent figure: the result is false and out keeps its value. Anything else
// must be a figure.
bool json_optional(const json &v, double &out, const std::string &what)
{
	if (v.is_null())
		return false;
	out = json_figure(v, what);
	return true;
}

// The parser marks an integer without a minus sign as unsigned, so -1 and 1.0 are both refused.
unsigned long long json_count(const json &v, const std::string &what)
{
	if (!v.is_number_unsigned())
		throw Malformed(what + ": not a count: " + v.dump());
	return v.get<unsigned long long>();
}

// Each {"line": N, "what": ...}: a finding about the log as a whole, or
// the count of those beyond the listed, has the line null, never 0.
void json_warnings(const json &list, unsigned long long &n, std::vector<unsigned long long> &lines)
{
	if (!list.is_array())
		throw Malformed("warnings are not a list");
	for (const json &w : list) {
		keys(w, {"line", "what"}, "a warning");
		if (!w["what"].is_string())
			throw Malformed("a warning's what is not a string");
		// A null line leaves line at 0, which from here on means the log as a whole. That is why a
		// written 0 has to throw: it could not be told apart.
		unsigned long long line = 0, k;
		if (!w["line"].is_null() && (line = json_count(w["line"], "warning line")) == 0)
			throw Malformed("a warning on line 0: " + w.dump());
		// A count of further warnings is looked for only where the line is null: {"line": null,
		// "what": "5 more"} adds 5 to n and nothing to lines, so n may exceed lines.size().
		if (line == 0 && more(w["what"].get<std::string>(), " more", k)) {
			n += k;
		} else {
			n++;
			lines.push_back(line);
		}
	}
}

bool json_bool(const json &v, const std::string &what)
{
	if (!v.is_boolean())
		throw Malformed(what + " is not true or false");
	return v.get<bool>();
}

// --- TAP's YAML blocks -------------------------------------------------

unsigned hex(const std::string &s, size_t at, size_t n)
{
	// In a quoted scalar the closing quote still counts in s.size(), so an escape cut short by it,
	// such as "\x4", passes here and fails below because the quote is no hex digit.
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
		// Most significant digit first: "41" gives 4, then 4 * 16 + 1, which is 0x41.
		v = v * 16 + unsigned(d);
	}
	return v;
}

// What YAML takes as printable and not as a line break, so that it may
// stand unescaped in a scalar on one line.
bool yaml_printable(unsigned cp)
{
	// The gap from 0x7F to 0x9F shuts out DEL and the C1 controls, among them the line break
	// U+0085; 0xFEFF is the byte order mark.
	return cp == 0x9 || (cp >= 0x20 && cp <= 0x7E) ||
	       (cp >= 0xA0 && cp <= 0xD7FF && cp != 0x2028 && cp != 0x2029) ||
	       (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// A YAML double-quoted scalar on one line, with the escapes the report
// uses; anything else in it is malformed.
std::string yaml_quoted(const std::string &s)
{
	// The size test refuses a lone quote, which would be front and back at once.
	if (s.size() < 2 || s.front() != '"' || s.back() != '"')
		throw Malformed("not a quoted scalar: " + s);
	std::string out;
	// Stops before the closing quote, so a quote met inside the loop is a bare one.
	for (size_t i = 1; i + 1 < s.size(); i++) {
		char c = s[i];
		if (c == '"')
			throw Malformed("a bare quote inside " + s);
		if (c != '\\') {
			size_t n = well_formed(s, i);
			if (!n || !yaml_printable(decode(s, i, n)))
				throw Malformed("a character YAML does not print, unescaped, in " +
				                s);
			out.append(s, i, n);
			// The loop's own i++ adds the last byte of the sequence.
			i += n - 1;
			continue;
		}
		// The escaped character must come before the closing quote. In a scalar that ends in a
		// backslash and a quote, that quote would be the escaped one and the scalar would have no
		// end.
		if (++i + 1 >= s.size())
			throw Malformed("a cut escape in " + s);
		switch (s[i]) {
		case '\\':
		case '"':
			out += s[i];
			break;
		case 'x':
			// The two digits name a code point, not a byte: \x85 becomes U+0085, which is the two
			// bytes C2 85 in the result.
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
	// The empty string needs its own test, since find_first_not_of finds nothing wrong in it.
	if (s.empty() ||
	    s.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
		throw Malformed("not a plain scalar the report writes: " + s);
	return s;
}

// Stores one pair of a YAML block in c. The key settles the style: text and figures must be
// quoted, while line, offset and rule must be plain. c.pass must already hold the result from the
// "ok" or "not ok" line, as the verdict is compared with it. An unknown key throws, so a key added
// to the report has to be added here too.
void yaml_pair(const std::string &key, const std::string &value, ReadCase &c)
{
	if (key == "line")
		c.line = read_count(yaml_plain(value), "line");
	else if (key == "offset")
		c.offset = read_count(yaml_plain(value), "offset");
	else if (key == "text")
		c.text = yaml_quoted(value);
	else if (key == "message")
		c.message = yaml_quoted(value);
	else if (key == "computed")
		c.computed = read_figure(yaml_quoted(value));
	else if (key == "expected")
		c.expected = read_figure(yaml_quoted(value));
	else if (key == "tolerance")
		c.tolerance = read_figure(yaml_quoted(value));
	else if (key == "difference")
		c.has_difference = true, c.difference = read_figure(yaml_quoted(value));
	else if (key == "margin")
		c.has_margin = true, c.margin = read_figure(yaml_quoted(value));
	else if (key == "cpu")
		c.has_cpu = true, c.cpu = read_figure(yaml_quoted(value));
	else if (key == "cpu_delta")
		c.cpu_delta = read_figure(yaml_quoted(value));
	else if (key == "rule")
		c.rule = yaml_plain(value);
	else if (key == "verdict") {
		if (value != "pass" && value != "fail")
			throw Malformed("verdict " + value);
		if ((value == "pass") != c.pass)
			throw Malformed("the YAML verdict is not that of the test point");
	} else if (key == "near_miss") {
		// The key appears only for a near miss; leaving it out is how the report says no, so
		// "false" is refused as well.
		if (value != "true")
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
	// 0 is the answer for a finding without a line, so it may not be written out.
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
		// tap_point has already cut off a directive, so a '#' still bare here belongs to the name
		// and should have been escaped: the name a#1 is written a\#1.
		if (s[i] == '#')
			throw Malformed("a '#' that no backslash escapes in " + s);
		if (s[i] != '\\') {
			out += s[i];
			continue;
		}
		// A backslash at the very end has nothing to escape.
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
	// Tested on the decoded name, so a blank written as \x20 at either end is refused too.
	if (out.empty() || out.front() == ' ' || out.back() == ' ')
		throw Malformed("a name empty or not trimmed: '" + s + "'");
	return out;
}

// A test point, with what its YAML block said.
struct TapPoint {
	ReadCase c;
	std::string description; // as written
	// The keys seen so far in the block, to refuse a repeated one and, once the block is read, to
	// see whether a required one is absent.
	std::vector<std::string> keys;
	// Kept apart from the case, because only the log's own test point may have it; tap_points
	// moves it to the report or throws.
	bool has_trouble = false;
	std::string trouble;
};

// Reads one "ok" or "not ok" line; the caller has made sure that s starts with one of the two, so
// the rest begins at 3 or 7. n is the number the point must carry, which makes the points run 1,
// 2, 3 without gaps. The description stays escaped until tap_points decodes it.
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
	// A name "a # b" is written "a \# b", which holds no " # ", so the first hit starts the
	// directive.
	size_t k = rest.find(" # ");
	if (k != std::string::npos) {
		if (rest.compare(k, skip.size(), skip) != 0 || !ok)
			throw Malformed("a directive other than a passing SKIP: " + s);
		c.skip = true;
		// The reason after SKIP is dropped along with the directive.
		rest = rest.substr(0, k);
	}
	t.description = rest;
	return t;
}

// Takes the totals and findings of the log from a comment line. A comment that starts like none of
// these is passed over, as TAP allows free comments, but one with a known start and the wrong
// shape throws.
void tap_comment(const std::string &s, ReadReport &r)
{
	unsigned long long k;
	if (starts(s, "# cases ")) {
		std::vector<std::string> p = split(s.substr(2), ", ");
		// The number of parts and the prefixes are tested first; the fixed offsets below are the
		// lengths of those prefixes, 7 for "passed " and 12 for "near misses ".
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
		// Building the line anew from its two values checks the wording and the single blanks at
		// one stroke: "# worst margin 0.5 in case 3" has seven words, with the figure at 3 and the
		// case at 6.
		if (w.size() != 7 || s != "# worst margin " + w[3] + " in case " + w[6])
			throw Malformed("not a worst margin line: " + s);
		r.has_worst = true;
		r.worst_margin = read_figure(w[3]);
		r.worst_case = read_count(w[6], "worst case");
	} else if (starts(s, "# bytes ")) {
		// Dropping "# " leaves the form that JUnit's output has too, so both share bytes_line.
		bytes_line(s.substr(2), "bytes ", r);
	} else if (starts(s, "# warning: ")) {
		r.warnings++;
		r.warning_lines.push_back(finding_line(s.substr(11)));
	} else if (starts(s, "# and ") &&
	           read_counted(s.substr(6), "more warning", "more warnings", k)) {
		// These further warnings have no line numbers, so warnings may exceed
		// warning_lines.size().
		r.warnings += k;
	}
}

// --- The text table ------------------------------------------------------

void text_row(const std::string &s, ReadReport &r)
{
	ReadCase c;
	// The mark fills the first four columns, and four blanks are a mark too. Cutting it off first
	// keeps the word count at seven for marked and unmarked rows alike.
	std::string mark = s.substr(0, 4);
	std::vector<std::string> w = words(s.substr(4));
	if (w.size() != 7)
		throw Malformed("not a table row: " + s);
	if (mark != "    " && mark != "FAIL" && mark != "near" && mark != "skip")
		throw Malformed("not a mark: " + s);
	// Near misses and skipped cases count as passed; FAIL alone is a failure.
	c.pass = mark != "FAIL";
	c.near_miss = mark == "near";
	c.skip = mark == "skip";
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
	// A dash stands for a case without a margin, which leaves has_margin unset.
	if (w[6] != "-")
		c.has_margin = true, c.margin = read_figure(w[6]);
	r.cases.push_back(std::move(c));
}

// Adds an indented line to the case read last, so details must follow their row. The caller passes
// lines longer than 8 characters whose first 8 are blanks.
void text_detail(const std::string &s, ReadReport &r)
{
	if (r.cases.empty())
		throw Malformed("a detail before the first row: " + s);
	ReadCase &c = r.cases.back();
	std::string d = s.substr(8);
	unsigned long long k;
	if (starts(d, "[FAILED]: ")) {
		// The message keeps its "[FAILED]: " prefix.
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

// Reads the count line at lines[i] and the lines after it to the end. An i past the end reads as
// an empty line and so throws. Of the lines after the counts only the verdict has a fixed place,
// the last.
void text_summary(const std::vector<std::string> &lines, size_t i, ReadReport &r)
{
	// "6 cases: 4 passed, 2 failed, 1 skipped, 1 near miss, 3 findings"
	std::string head = i < lines.size() ? lines[i] : "";
	size_t colon = head.find(": ");
	std::vector<std::string> p =
	    split(colon == std::string::npos ? "" : head.substr(colon + 2), ", ");
	// The order of the tests matters: the missing colon rules out the substr, and p.size() is
	// settled before p is indexed. The three read_counted calls also store their counts.
	if (colon == std::string::npos ||
	    !read_counted(head.substr(0, colon), "case", "cases", r.n_cases) || p.size() != 5 ||
	    !ends(p[0], " passed") || !ends(p[1], " failed") || !ends(p[2], " skipped") ||
	    !read_counted(p[3], "near miss", "near misses", r.near_misses) ||
	    !read_counted(p[4], "finding", "findings", r.findings))
		throw Malformed("no count line after the table: " + head);
	// "4 passed" has 8 characters; less the 7 of " passed" that leaves "4".
	r.passed = read_count(p[0].substr(0, p[0].size() - 7), "passed");
	r.failed = read_count(p[1].substr(0, p[1].size() - 7), "failed");
	r.skipped = read_count(p[2].substr(0, p[2].size() - 8), "skipped");
	unsigned long long k;
	for (i++; i < lines.size(); i++) {
		const std::string &s = lines[i];
		std::vector<std::string> w = words(s);
		// Neither text is a suffix of the other, so it does not matter which is tried first.
		const std::string bytes_to = " read, to the end of the log",
		                  bytes_not = " read, not to the end of the log";
		if (starts(s, "worst margin ")) {
			// "worst margin 0.5 (case 3)" splits into five words, the last being "3)", whose
			// bracket is cut off before the number is read.
			if (w.size() != 5 || w[3] != "(case" || w[4].back() != ')')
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
			// A verdict line before the end fails this test and is refused below as no summary
			// line.
			r.verdict = int(read_count(s.substr(8), "verdict"));
		} else {
			throw Malformed("not a summary line: " + s);
		}
	}
	if (r.verdict < 0)
		throw Malformed("no verdict at the end");
}

// The lines of a report that must end in a line end.
std::vector<std::string> report_lines(const std::string &doc)
{
	// The last byte being LF means that find() below always hits and that at least one line comes
	// back, so callers may use lines[0]. Blank lines stay as empty strings.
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
	// Gives a required attribute and throws without it. xmlGetProp returns a copy that belongs to
	// the caller, hence the xmlFree once the text is in s.
	xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(name));
	if (!v)
		throw Malformed(std::string("<") + reinterpret_cast<const char *>(n->name) +
		                "> has no " + name);
	std::string s(reinterpret_cast<const char *>(v));
	xmlFree(v);
	return s;
}

// The text of n and of what is nested in it, or "" where libxml2 gives null. The buffer is the
// caller's to free.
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
	// Comments between elements are passed over. Only blanks and LF pass as white space, so a tab
	// there throws.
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
	// "12" and "0.25" pass; ".5", "5." and "1.2.3" do not. Below, "1.234" has 4 characters from
	// the point on and passes, "1.2345" has 5 and throws, and so does "1.50" for its last zero.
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
	for (size_t i = from; i < to; i++) {
		if (starts(lines[i], "warning: ")) {
			n++;
			at.push_back(finding_line(lines[i].substr(9)));
		} else if (read_counted(lines[i], "more warning", "more warnings", k)) {
			// Here the count stands without the "and " that the text and TAP reports put before
			// it.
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
	// The suffix goes first, as it would otherwise stick to the last figure of the line and make
	// it unreadable.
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
		// The conditions allow each of the two once, and the difference only ahead of the margin.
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
	// False means an ordinary case, even one named "log". The child's name is tested before its
	// type is asked for, because attr throws where a <system-out> or <skipped> has no type.
	if (attr(n, "name") != "log" || kids.size() != 1 ||
	    !(named(kids[0], "failure") || named(kids[0], "error")) ||
	    attr(kids[0], "type") != "log")
		return false;
	if (r.log_point)
		throw Malformed("a second testcase of the log");
	r.log_point = true;
	r.log_error = named(kids[0], "error");
	r.log_message = attr(kids[0], "message");
	std::string text = content(kids[0]);
	// Findings may be absent, but report_lines would throw on an empty text. Those found go to the
	// report's own list, not to a case.
	if (!text.empty()) {
		std::vector<std::string> lines = report_lines(text);
		junit_findings(lines, 0, lines.size(), r.warnings, r.warning_lines);
	}
	return true;
}

void junit_case(xmlNode *n, const std::string &log, ReadReport &r)
{
	if (!named(n, "testcase"))
		throw Malformed("not a <testcase> in the suite");
	if (attr(n, "classname") != log)
		throw Malformed("a testcase's classname is not the log");
	std::vector<xmlNode *> kids = elements(n);
	// The log's testcase has to be picked out first, as it has no figures and would fail the
	// checks below.
	if (junit_log_case(n, kids, r))
		return;
	if (r.log_point)
		throw Malformed("a case after the testcase of the log");
	ReadCase c;
	// The XML does not number its cases; their order does, from 1.
	c.number = r.cases.size() + 1;
	c.name = attr(n, "name");
	c.time = attr(n, "time");
	// Called for its check alone; the time is kept as written.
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
		// Held in rule just until junit_figures overwrites it with the rule from the figures line;
		// type saves it for the comparison after that.
		c.rule = attr(kids[i], "type");
		i++;
	} else {
		if (i < kids.size() && named(kids[i], "skipped")) {
			// The message is not kept; attr throws if it is absent.
			attr(kids[i], "message");
			c.skip = true;
			i++;
		}
		if (i == kids.size() || !named(kids[i], "system-out"))
			throw Malformed("a passing testcase without its <system-out>: " + c.name);
		figures = content(kids[i]);
		i++;
	}
	if (i != kids.size())
		throw Malformed("a testcase with more than its result and figures: " + c.name);
	std::string type = c.rule;
	junit_figures(figures, c);
	// A case can fail for a finding although its figures pass, so "finding" is allowed beside the
	// rule's own name.
	if (!c.pass && type != c.rule && type != "finding")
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
	std::vector<std::string> p = split(lines[0], ", ");
	if (p.size() != 6 || !starts(p[0], "cases ") || !starts(p[4], "near misses ") ||
	    !starts(p[5], "findings "))
		throw Malformed("not a count line: " + lines[0]);
	// Just these two totals are taken from the line; junit_doc works out the others from the
	// testcases.
	r.near_misses = read_count(p[4].substr(12), "near misses");
	r.findings = read_count(p[5].substr(9), "findings");
	// r.warnings already holds those of the log's testcase, so growth past this value means that
	// findings stand in both places.
	unsigned long long listed = r.warnings;
	junit_findings(lines, 1, lines.size() - 1, r.warnings, r.warning_lines);
	if (r.log_point && r.warnings != listed)
		throw Malformed("findings in the suite's output beside the log's testcase");
	bytes_line(lines.back(), "bytes ", r);
}

// What <testsuites> and <testsuite> both state. The time stays text, so the two must agree to the
// letter.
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

// Turns the parsed tree into a report. The tree still belongs to read_junit, which frees it when
// this returns or throws; the strings in the result are copies.
ReadReport junit_doc(xmlDoc *d)
{
	ReadReport r;
	// encoding is null where the XML declaration names none, and that is refused too.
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
	r.log = attr(suite, "name");
	r.time = one.time;
	std::vector<xmlNode *> kids = elements(suite);
	if (kids.empty() || !named(kids.back(), "system-out"))
		throw Malformed("the suite does not end with its <system-out>");
	for (size_t i = 0; i + 1 < kids.size(); i++)
		junit_case(kids[i], r.log, r);
	// Must follow the testcases: it compares its findings with what the log's testcase left in r.
	junit_suite_out(kids.back(), r);
	unsigned long long tests = r.cases.size() + r.log_point, failures = 0, skipped = 0;
	for (const ReadCase &c : r.cases)
		failures += !c.pass, skipped += c.skip;
	// The log's testcase counts as a failure or as an error, not both. With three cases, one of
	// them failed, and a log that could not be read, the suite must say 4 tests, 1 failure and 1
	// error.
	if (one.tests != tests || one.failures != failures + (r.log_point && !r.log_error) ||
	    one.errors != (r.log_error ? 1u : 0u) || one.skipped != skipped)
		throw Malformed("the suite's counts are not those of its testcases");
	r.n_cases = r.cases.size();
	r.failed = failures;
	r.skipped = skipped;
	// Skipped cases have pass set, so they are among the passed as well as the skipped.
	r.passed = r.n_cases - failures;
	return r;
}

#endif

} // namespace

// Reads a figure as the reports write it. "nan", "inf" and "-inf" are matched by hand, as strtod
// would also take spellings such as "NAN" or "infinity"; "-nan" throws.
double read_figure(const std::string &s)
{
	if (s == "nan")
		return std::numeric_limits<double>::quiet_NaN();
	if (s == "inf" || s == "-inf")
		return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
	// strtod, as readers read (MinGW's from_chars misreads a few), on
	// text that can only be a decimal number.
	if (s.empty() || s.find_first_not_of("0123456789+-.e") != std::string::npos)
		throw Malformed("not a figure: '" + s + "'");
	char *end = nullptr;
	double v = std::strtod(s.c_str(), &end);
	// The characters may be right and the order wrong: in "1-2" strtod stops after the 1. It also
	// takes its decimal point from the locale in force, so under one with a comma "0.5" would fail
	// here.
	if (end != s.c_str() + s.size())
		throw Malformed("not a figure: '" + s + "'");
	return v;
}

// Replaces what is not UTF-8 by U+FFFD, one for each bad byte and not one for a broken sequence:
// E2 82 followed by x gives two replacement characters and the x.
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

// The strict counterpart of as_utf8: it throws at the first bad byte. The TAP and text readers use
// it to refuse a document that is not UTF-8.
std::vector<unsigned> code_points(const std::string &utf8)
{
	std::vector<unsigned> cps;
	// A code point takes at least one byte, so this is enough for all of them.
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

// as_utf8 runs first, so code_points has nothing to refuse. Characters that XML cannot hold, such
// as NUL or ESC, become U+FFFD too.
std::string as_xml_chars(const std::string &bytes)
{
	std::string out;
	for (unsigned cp : code_points(as_utf8(bytes)))
		put_utf8(out, xml_char(cp) ? cp : 0xFFFD);
	return out;
}

// Reads the JSON report. Each object must have exactly the keys listed, so a key added to the
// report or taken from it fails here until the list follows. The totals are stored as written and
// not recounted from the cases.
ReadReport read_json(const std::string &doc)
{
	json j;
	try {
		j = json::parse(doc);
	} catch (const json::exception &e) {
		// Turns the library's exception into Malformed, so that a syntax error and a wrong
		// structure reach the caller as the same type.
		throw Malformed(std::string("JSON: ") + e.what());
	}
	ReadReport r;
	keys(j, {"log", "cases", "summary"}, "the document");
	if (!j["log"].is_string() || !j["cases"].is_array())
		throw Malformed("log is not a string or cases not a list");
	r.log = j["log"].get<std::string>();
	for (const json &o : j["cases"]) {
		keys(o,
		     {"case", "name", "line", "offset", "text", "computed", "expected", "tolerance",
		      "rule", "difference", "margin", "verdict", "near_miss", "cpu", "cpu_delta",
		      "warnings"},
		     "a case");
		ReadCase c;
		c.number = json_count(o["case"], "case");
		if (!o["name"].is_string())
			throw Malformed("a name that is not a string");
		c.name = o["name"].get<std::string>();
		c.line = json_count(o["line"], "line");
		c.offset = json_count(o["offset"], "offset");
		if (!o["text"].is_string() || !o["rule"].is_string() || !o["verdict"].is_string())
			throw Malformed("text, rule or verdict is not a string");
		c.text = o["text"].get<std::string>();
		c.computed = json_figure(o["computed"], "computed");
		c.expected = json_figure(o["expected"], "expected");
		c.tolerance = json_figure(o["tolerance"], "tolerance");
		c.rule = o["rule"].get<std::string>();
		c.has_difference = json_optional(o["difference"], c.difference, "difference");
		c.has_margin = json_optional(o["margin"], c.margin, "margin");
		std::string verdict = o["verdict"].get<std::string>();
		if (verdict != "pass" && verdict != "fail")
			throw Malformed("verdict " + verdict);
		c.pass = verdict == "pass";
		c.near_miss = json_bool(o["near_miss"], "near_miss");
		c.has_cpu = json_optional(o["cpu"], c.cpu, "cpu");
		// The call stores the delta as well as testing it; cpu and cpu_delta must be both null or
		// both figures.
		if (json_optional(o["cpu_delta"], c.cpu_delta, "cpu_delta") != c.has_cpu)
			throw Malformed("cpu and cpu_delta not both there");
		json_warnings(o["warnings"], c.warnings, c.warning_lines);
		r.cases.push_back(std::move(c));
	}
	const json &s = j["summary"];
	keys(s,
	     {"cases", "passed", "failed", "skipped", "near_misses", "findings", "worst_margin",
	      "worst_case", "bytes", "complete", "trouble", "verdict", "cpu", "warnings"},
	     "the summary");
	r.findings = json_count(s["findings"], "findings");
	if (!s["trouble"].is_null()) {
		// Null says that there was no trouble, so an empty string would be ambiguous and is
		// refused.
		if (!s["trouble"].is_string() || s["trouble"].get<std::string>().empty())
			throw Malformed("trouble that is no reason: " + s["trouble"].dump());
		r.has_trouble = true;
		r.trouble = s["trouble"].get<std::string>();
	}
	r.n_cases = json_count(s["cases"], "cases");
	r.passed = json_count(s["passed"], "passed");
	r.failed = json_count(s["failed"], "failed");
	r.skipped = json_count(s["skipped"], "skipped");
	r.near_misses = json_count(s["near_misses"], "near_misses");
	r.has_worst = json_optional(s["worst_margin"], r.worst_margin, "worst_margin");
	// The worst margin and its case come together: both given or both null.
	if (r.has_worst)
		r.worst_case = json_count(s["worst_case"], "worst_case");
	else if (!s["worst_case"].is_null())
		throw Malformed("a worst case without a worst margin");
	r.bytes = json_count(s["bytes"], "bytes");
	r.complete = json_bool(s["complete"], "complete");
	r.verdict = int(json_count(s["verdict"], "verdict"));
	r.has_cpu = json_optional(s["cpu"], r.cpu, "cpu");
	json_warnings(s["warnings"], r.warnings, r.warning_lines);
	return r;
}

// The YAML block of a test point, lines [i, end of block): its pairs into
// the point; i is left on the block's end.
void tap_block(const std::vector<std::string> &lines, size_t &i, TapPoint &t)
{
	ReadCase &c = t.c;
	// The key whose list is open. Items are read as warnings only while it is "warnings".
	std::string list;
	// The first i++ steps over the "  ---" line.
	for (i++; i < lines.size() && lines[i] != "  ..."; i++) {
		const std::string &y = lines[i];
		if (list == "warnings" && starts(y, "    - ")) {
			// A mapping of the line and what was found; what alone for
			// the log as a whole and for the count of those beyond.
			unsigned long long line = 0, k;
			std::string what_line = y;
			if (starts(y, "    - line: ")) {
				line = read_count(yaml_plain(y.substr(12)), "warning line");
				if (line == 0)
					throw Malformed("a warning on line 0: " + y);
				// A warning with a line takes two lines of the block, so i moves on here as well
				// as in the loop.
				if (++i == lines.size())
					throw Malformed("a warning without what: " + y);
				what_line = lines[i];
				if (!starts(what_line, "      what: "))
					throw Malformed("a warning without what: " + y);
				// The prefixes "    - line: ", "      what: " and "    - what: " are 12 characters
				// long alike.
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
		// A key is indented by exactly two blanks. For a line of just two blanks y[2] is the
		// string's terminating NUL, and the missing colon makes it throw.
		if (!starts(y, "  ") || y[2] == ' ' ||
		    (colon == std::string::npos && y != "  warnings:"))
			throw Malformed("not a line of a YAML block: " + y);
		// In "  line: 7" the colon is at 6, so the 4 characters from 2 are the key.
		std::string key = y == "  warnings:" ? "warnings" : y.substr(2, colon - 2);
		if (std::find(t.keys.begin(), t.keys.end(), key) != t.keys.end())
			throw Malformed("a key twice in a YAML block: " + key);
		t.keys.push_back(key);
		// Another key closes the list; a "    - " line after that fails the indent test above.
		list.clear();
		if (key == "warnings") {
			list = key;
		} else if (key == "trouble") {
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
	// Can run only after the whole document is read, as n_cases comes from the "# cases" comment.
	// With 3 cases, 4 points mean that the last is the log's; 5 throw.
	if (points.size() == r.n_cases + 1) {
		TapPoint &t = points.back();
		if (t.c.pass || !starts(t.description, "log: ") || t.c.skip)
			throw Malformed(
			    "a test point beyond the cases that is not the log's failure");
		for (const std::string &k : t.keys)
			if (k != "trouble" && k != "warnings")
				throw Malformed("a key in the log's YAML block: " + k);
		r.log_point = true;
		r.log_message = tap_description(t.description.substr(5));
		r.has_trouble = t.has_trouble;
		r.trouble = t.trouble;
		// Added to the findings already taken from comments; read_tap refuses a report that has
		// both.
		r.warnings += t.c.warnings;
		r.warning_lines.insert(r.warning_lines.end(), t.c.warning_lines.begin(),
		                       t.c.warning_lines.end());
		// Taken off before the loop below, which would ask it for a case's keys.
		points.pop_back();
	} else if (points.size() != r.n_cases) {
		throw Malformed("the test points are not the cases");
	}
	for (TapPoint &t : points) {
		// The keys that a case must have. The others, such as message, margin or cpu, may be
		// absent.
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
	// The result is not needed: the call throws where the document is not UTF-8.
	code_points(doc);
	std::vector<std::string> lines = report_lines(doc);
	if (lines[0] != "TAP version 13")
		throw Malformed("no TAP version 13 first");
	// The line ends are gone by now, so a control character left, tab included, is one that should
	// have been escaped.
	for (size_t i = 0; i < lines.size(); i++)
		for (char ch : lines[i])
			if ((unsigned char)ch < 0x20 || ch == 0x7F)
				throw Malformed("a control character in line " +
				                std::to_string(i + 1));
	ReadReport r;
	// -1 means that no plan has been seen, as "1..0" is a plan of 0.
	long long plan = -1;
	std::vector<TapPoint> points;
	bool after_point = false, plan_first = false, counts = false;
	for (size_t i = 1; i < lines.size(); i++) {
		const std::string &s = lines[i];
		if (s == "  ---") {
			if (!after_point)
				throw Malformed("a YAML block after no test point");
			// tap_block leaves i on the "  ..." line, and the loop's i++ goes on from there.
			// Clearing after_point keeps a second block from joining the same point.
			tap_block(lines, i, points.back());
			after_point = false;
			continue;
		}
		after_point = false;
		if (starts(s, "ok ") || starts(s, "not ok ")) {
			// The plan stands either on the second line or after the last point.
			if (plan >= 0 && !plan_first)
				throw Malformed("a test point after the plan at the end");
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
	// Noted before tap_points adds the findings of the log's own test point to the same total.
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
	// Looks at code points, not bytes: 0x80 to 0x9F are ordinary continuation bytes in UTF-8 but
	// controls as code points.
	for (unsigned cp : code_points(doc))
		if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp < 0xA0))
			throw Malformed("a control character in the text report");
	std::vector<std::string> lines = report_lines(doc);
	ReadReport r;
	if (lines.size() < 3 || !starts(lines[0], "normcheck: "))
		throw Malformed("no title");
	r.log = lines[0].substr(11);
	// Compared word by word, so the widths of the columns are free.
	if (words(lines[1]) != std::vector<std::string>{"case", "line", "computed", "expected",
	                                                "tolerance", "rule", "margin"})
		throw Malformed("no header: " + lines[1]);
	size_t i = 2;
	for (; i < lines.size() && !lines[i].empty(); i++) {
		// A detail is indented by 8 and starts with a word; a row has
		// a case number where its mark is blank.
		const std::string &s = lines[i];
		// A row with a blank mark and a padded case number also starts with 8 blanks; s[8] is then
		// a digit or more padding, which sends it to text_row.
		if (starts(s, "        ") && s.size() > 8 && !(s[8] >= '0' && s[8] <= '9') &&
		    s[8] != ' ')
			text_detail(s, r);
		else
			text_row(lines[i], r);
	}
	// i is on the blank line that ends the table, or at the end if there is none; text_summary
	// copes with an index past the end.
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
	if (!ctxt)
		throw std::runtime_error("no XML parser");
	// No network access, and nothing printed on errors; the message is taken from the context
	// instead.
	xmlDocPtr d = xmlCtxtReadMemory(ctxt, doc.data(), int(doc.size()), "report.xml", nullptr,
	                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
	// Copied before the context that owns the message is freed.
	std::string error = ctxt->lastError.message ? ctxt->lastError.message : "";
	bool well_formed = d && ctxt->wellFormed;
	xmlFreeParserCtxt(ctxt);
	if (!well_formed) {
		// d may be null here, which xmlFreeDoc accepts.
		xmlFreeDoc(d);
		throw Malformed("XML: " + error);
	}
	try {
		ReadReport r = junit_doc(d);
		xmlFreeDoc(d);
		return r;
	} catch (...) {
		// junit_doc throws on a bad structure, so the tree is freed on this path too before the
		// same exception goes on.
		xmlFreeDoc(d);
		throw;
	}
}

#else

bool can_read_junit()
{
	return false;
}

// Throws whatever the document is; can_read_junit tells beforehand that it will.
ReadReport read_junit(const std::string &)
{
	throw std::runtime_error("built without libxml2");
}

#endif
