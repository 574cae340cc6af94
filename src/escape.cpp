#include "escape.h"

#include <cstdint>
#include <cstdio>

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

void put_utf8(std::string &out, std::uint32_t cp)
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

// Appends the bytes from i on that plain() lets stand as they are, in one
// piece, and returns where they end: most of a log's text is such bytes.
template <bool (*plain)(unsigned char)>
size_t copy_plain(std::string &out, std::string_view s, size_t i)
{
	size_t j = i;
	while (j < s.size() && plain((unsigned char)s[j]))
		j++;
	out.append(s.data() + i, j - i);
	return j;
}

} // namespace

void json_string(std::string &out, std::string_view s)
{
	out += '"';
	for (size_t i = 0; (i = copy_plain<json_plain>(out, s, i)) < s.size();) {
		std::uint32_t cp = next_code_point(s, i);
		if (cp == '"' || cp == '\\')
			out += '\\', out += char(cp);
		else if (cp == '\n')
			out += "\\n";
		else if (cp == '\t')
			out += "\\t";
		else if (cp == '\r')
			out += "\\r";
		else if (cp < 0x20 || cp == 0x7F)
			put_escape(out, "\\u%04x", cp);
		else
			put_utf8(out, cp);
	}
	out += '"';
}

void xml_text(std::string &out, std::string_view s)
{
	for (size_t i = 0; (i = copy_plain<xml_plain>(out, s, i)) < s.size();) {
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
	for (size_t i = 0; (i = copy_plain<xml_plain>(out, s, i)) < s.size();) {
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
	for (size_t i = 0; (i = copy_plain<json_plain>(out, s, i)) < s.size();) {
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
	for (size_t i = 0; (i = copy_plain<printable>(out, s, i)) < s.size();) {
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
