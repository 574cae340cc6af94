#include "escape.h"

#include "word.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

constexpr std::uint32_t REPLACEMENT = 0xFFFD;

// The code point that starts at s[i], or U+FFFD for a byte that starts no
// valid sequence (overlong forms, surrogates and beyond U+10FFFF included);
// i moves past what was taken.
std::uint32_t next_code_point(std::string_view s, size_t &i)
{
	unsigned char b = (unsigned char)s[i++];
	if (b < 0x80)
		return b;
	int n;
	std::uint32_t cp, min;
	if (b >= 0xC2 && b <= 0xDF)
		n = 1, cp = b & 0x1F, min = 0x80;
	else if (b >= 0xE0 && b <= 0xEF)
		n = 2, cp = b & 0x0F, min = 0x800;
	else if (b >= 0xF0 && b <= 0xF4)
		n = 3, cp = b & 0x07, min = 0x10000;
	else
		return REPLACEMENT;
	size_t j = i;
	for (int k = 0; k < n; k++, j++) {
		if (j >= s.size() || ((unsigned char)s[j] & 0xC0) != 0x80)
			return REPLACEMENT;
		cp = cp << 6 | ((unsigned char)s[j] & 0x3F);
	}
	if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
		return REPLACEMENT;
	i = j;
	return cp;
}

void put_escape(std::string &out, const char *form, std::uint32_t cp)
{
	char buf[16];
	std::snprintf(buf, sizeof buf, form, unsigned(cp));
	out += buf;
}

// Printable ASCII, which every format takes as it is but for a few
// characters of its own quoting.
bool printable(unsigned char b)
{
	return b >= 0x20 && b < 0x7F;
}

bool json_plain(unsigned char b)
{
	return printable(b) && b != '"' && b != '\\';
}

bool xml_plain(unsigned char b)
{
	return printable(b) && b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
}

// The same eight bytes at a time: the high bit of each byte of a word that
// is not plain. Each test flags the first such byte of the word exactly,
// and may flag bytes after it (a borrow or a carry moves up), which the
// lowest flag leaves out.
constexpr std::uint64_t ONES = 0x0101010101010101, HIGH = 0x8080808080808080;

std::uint64_t has_byte(std::uint64_t x, unsigned char c)
{
	std::uint64_t y = x ^ (ONES * c);
	return (y - ONES) & ~y;
}

std::uint64_t printable_stops(std::uint64_t x)
{
	// below 0x20; 0x80 and above; 0x7F
	return (((x - ONES * 0x20) & ~x) | x | (x + ONES)) & HIGH;
}

std::uint64_t json_stops(std::uint64_t x)
{
	return (printable_stops(x) | has_byte(x, '"') | has_byte(x, '\\')) & HIGH;
}

std::uint64_t xml_stops(std::uint64_t x)
{
	return (printable_stops(x) | has_byte(x, '&') | has_byte(x, '<') | has_byte(x, '>') |
	        has_byte(x, '"') | has_byte(x, '\'')) &
	       HIGH;
}

// Where the bytes from i on that plain() lets stand as they are end: most
// of a log's text is such bytes.
template <bool (*plain)(unsigned char), std::uint64_t (*stops)(std::uint64_t)>
size_t plain_end(std::string_view s, size_t i)
{
	for (; i + 8 <= s.size(); i += 8)
		if (std::uint64_t m = stops(load_le64(s.data() + i)))
			return i + size_t(lowest_bit(m)) / 8;
	while (i < s.size() && plain((unsigned char)s[i]))
		i++;
	return i;
}

// Appends those bytes in one piece, and returns where they end.
template <bool (*plain)(unsigned char), std::uint64_t (*stops)(std::uint64_t)>
size_t copy_plain(std::string &out, std::string_view s, size_t i)
{
	size_t j = plain_end<plain, stops>(s, i);
	out.append(s.data() + i, j - i);
	return j;
}

char *put_utf8_to(char *p, std::uint32_t cp)
{
	if (cp < 0x80) {
		*p++ = char(cp);
	} else if (cp < 0x800) {
		*p++ = char(0xC0 | cp >> 6);
		*p++ = char(0x80 | (cp & 0x3F));
	} else if (cp < 0x10000) {
		*p++ = char(0xE0 | cp >> 12);
		*p++ = char(0x80 | (cp >> 6 & 0x3F));
		*p++ = char(0x80 | (cp & 0x3F));
	} else {
		*p++ = char(0xF0 | cp >> 18);
		*p++ = char(0x80 | (cp >> 12 & 0x3F));
		*p++ = char(0x80 | (cp >> 6 & 0x3F));
		*p++ = char(0x80 | (cp & 0x3F));
	}
	return p;
}

void put_utf8(std::string &out, std::uint32_t cp)
{
	char buf[4];
	out.append(buf, put_utf8_to(buf, cp));
}

} // namespace

bool is_utf8(std::string_view s)
{
	for (size_t i = 0; i < s.size();) {
		if ((unsigned char)s[i] < 0x80) {
			i++;
			continue;
		}
		size_t at = i;
		if (next_code_point(s, i) == REPLACEMENT && s.compare(at, 3, "\xEF\xBF\xBD") != 0)
			return false;
	}
	return true;
}

std::string as_utf8(std::string_view s)
{
	std::string out;
	for (size_t i = 0; i < s.size();)
		put_utf8(out, next_code_point(s, i));
	return out;
}

char *json_string_to(char *p, std::string_view s)
{
	*p++ = '"';
	for (size_t i = 0, n = s.size();;) {
		// The plain bytes eight at a time, stored whole and kept as far as
		// they go: the room behind them takes the rest.
		for (; i + 8 <= n; i += 8, p += 8) {
			std::uint64_t x = load_le64(s.data() + i);
			std::memcpy(p, s.data() + i, 8);
			if (std::uint64_t m = json_stops(x)) {
				size_t k = size_t(lowest_bit(m)) / 8;
				i += k;
				p += k;
				break;
			}
		}
		while (i < n && json_plain((unsigned char)s[i]))
			*p++ = s[i++];
		if (i == n)
			break;
		std::uint32_t cp = next_code_point(s, i);
		if (cp == '"' || cp == '\\') {
			*p++ = '\\';
			*p++ = char(cp);
		} else if (cp == '\n' || cp == '\t' || cp == '\r') {
			*p++ = '\\';
			*p++ = cp == '\n' ? 'n' : cp == '\t' ? 't' : 'r';
		} else if (cp < 0x20 || cp == 0x7F) {
			const char *hex = "0123456789abcdef";
			p = std::copy_n("\\u00", 4, p);
			*p++ = hex[cp >> 4];
			*p++ = hex[cp & 15];
		} else {
			p = put_utf8_to(p, cp);
		}
	}
	*p++ = '"';
	return p;
}

void json_string(std::string &out, std::string_view s)
{
	size_t at = out.size();
	out.resize(at + json_string_room(s.size()));
	char *end = json_string_to(&out[at], s);
	out.resize(size_t(end - out.data()));
}

void xml_text(std::string &out, std::string_view s)
{
	for (size_t i = 0; (i = copy_plain<xml_plain, xml_stops>(out, s, i)) < s.size();) {
		std::uint32_t cp = next_code_point(s, i);
		switch (cp) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		case '\'':
			out += "&apos;";
			break;
		case '\t':
		case '\n':
		case '\r':
			put_escape(out, "&#%u;", cp);
			break;
		default:
			if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF)
				cp = REPLACEMENT;
			put_utf8(out, cp);
		}
	}
}

void html_text(std::string &out, std::string_view s)
{
	for (size_t i = 0; (i = copy_plain<xml_plain, xml_stops>(out, s, i)) < s.size();) {
		std::uint32_t cp = next_code_point(s, i);
		switch (cp) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		case '\'':
			out += "&#39;";
			break;
		case '\t':
		case '\n':
			out += char(cp);
			break;
		default:
			if (cp < 0x20)
				cp += 0x2400; // SYMBOL FOR NULL and on
			else if (cp == 0x7F)
				cp = 0x2421; // SYMBOL FOR DELETE
			else if ((cp >= 0x80 && cp < 0xA0) || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
			         (cp & 0xFFFE) == 0xFFFE)
				cp = REPLACEMENT;
			put_utf8(out, cp);
		}
	}
}

void yaml_string(std::string &out, std::string_view s)
{
	out += '"';
	// YAML's double quotes take the same plain bytes as JSON's.
	for (size_t i = 0; (i = copy_plain<json_plain, json_stops>(out, s, i)) < s.size();) {
		std::uint32_t cp = next_code_point(s, i);
		if (cp == '"' || cp == '\\')
			out += '\\', out += char(cp);
		else if (cp < 0x20 || cp == 0x7F)
			put_escape(out, "\\x%02x", cp);
		else if ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
		         cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF)
			// YAML's line breaks (NEL among the C1 controls), the BOM and
			// the rest that YAML does not take as printable
			put_escape(out, "\\u%04x", cp);
		else
			put_utf8(out, cp);
	}
	out += '"';
}

void terminal_text(std::string &out, std::string_view s)
{
	for (size_t i = 0; (i = copy_plain<printable, printable_stops>(out, s, i)) < s.size();) {
		std::uint32_t cp = next_code_point(s, i);
		if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
			put_escape(out, "\\x%02x", cp);
		else
			put_utf8(out, cp);
	}
}

std::string json_string(std::string_view s)
{
	std::string out;
	json_string(out, s);
	return out;
}

std::string xml_text(std::string_view s)
{
	std::string out;
	xml_text(out, s);
	return out;
}

std::string html_text(std::string_view s)
{
	std::string out;
	html_text(out, s);
	return out;
}

std::string yaml_string(std::string_view s)
{
	std::string out;
	yaml_string(out, s);
	return out;
}

std::string terminal_text(std::string_view s)
{
	std::string out;
	terminal_text(out, s);
	return out;
}
