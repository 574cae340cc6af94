#include "report_name.h"

#include "markers.h"
#include "sink.h"
#include "word.h"

#include <algorithm>
#include <cstring>

namespace
{

bool blank(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// A byte that makes a name a word: a letter, a digit, or part of a
// character beyond ASCII.
bool word_byte(char c)
{
	unsigned char b = (unsigned char)c;
	return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0x80;
}

// A part of the text that the name leaves out.
struct Span {
	size_t from, to;
};

// The first byte at or after p that is a blank or another control, eight
// at a time: the bytes after a field are its number's, mostly.
size_t next_control(std::string_view t, size_t p)
{
	const std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
	for (; p + 8 <= t.size(); p += 8) {
		std::uint64_t x = load_le64(t.data() + p);
		// The lowest byte flagged is the first below 0x21 (those above it
		// may be false).
		std::uint64_t z = (x - ones * 0x21) & ~x & high;
		if (z)
			return p + size_t(lowest_bit(z)) / 8;
	}
	while (p < t.size() && (unsigned char)t[p] > ' ')
		p++;
	return p;
}

// Where a field's word ends: after the blanks behind its '=' at eq and the
// bytes up to the next blank ("EPS=1.0D-06", "NRM= 2.5").
size_t word_end(std::string_view t, size_t eq)
{
	size_t p = eq + 1;
	while (p < t.size() && blank(t[p]))
		p++;
	while ((p = next_control(t, p)) < t.size() && !blank(t[p]))
		p++;
	return p;
}

// The marker and the first of each field, in the order of the text. The
// fields are found by their '=', which is rare in a closing line.
int spans(std::string_view t, Span (&cut)[1 + FIELDS])
{
	const MarkerFacts &mk = markers[END_TEST_CASE];
	int n = 0;
	// The marker starts nearly every closing line.
	size_t m = t.size() >= mk.len && std::memcmp(t.data(), mk.text, mk.len) == 0
	               ? 0
	               : t.find(std::string_view(mk.text, mk.len));
	if (m != std::string_view::npos)
		cut[n++] = {m, m + mk.len};
	unsigned found = 0;
	const char *p = t.data(), *end = t.data() + t.size();
	while (found != (1u << FIELDS) - 1) {
		const char *q = static_cast<const char *>(std::memchr(p, '=', size_t(end - p)));
		if (!q)
			break;
		p = q + 1;
		size_t at = size_t(q - t.data()) + 1 - FIELD_LEN;
		if (q - t.data() < long(FIELD_LEN) - 1)
			continue;
		int k = 0;
		while (k < FIELDS && std::memcmp(t.data() + at, field_text[k], FIELD_LEN) != 0)
			k++;
		if (k == FIELDS || found & (1u << k))
			continue;
		found |= 1u << k;
		// In the order of the text: a field may come before the marker.
		Span s{at, word_end(t, size_t(q - t.data()))};
		int i = n++;
		for (; i > 0 && cut[i - 1].from > s.from; i--)
			cut[i] = cut[i - 1];
		cut[i] = s;
	}
	return n;
}

// Most closing texts are the marker and the two fields alone, apart by
// blanks, each word without an '=' of its own: then every byte is one of
// the spans or a blank, and there is no name. Tells them without the
// spans; false where the spans must tell.
bool nameless(std::string_view t)
{
	const MarkerFacts &mk = markers[END_TEST_CASE];
	if (t.size() < mk.len || std::memcmp(t.data(), mk.text, mk.len) != 0)
		return false;
	unsigned found = 0;
	for (size_t p = mk.len, n = t.size();;) {
		while (p < n && blank(t[p]))
			p++;
		if (p == n)
			return true;
		if (n - p < FIELD_LEN)
			return false;
		int k = 0;
		while (k < FIELDS && std::memcmp(t.data() + p, field_text[k], FIELD_LEN) != 0)
			k++;
		if (k == FIELDS || found & (1u << k))
			return false;
		found |= 1u << k;
		for (p += FIELD_LEN; p < n && blank(t[p]);)
			p++;
		// The word, to the next blank, eight bytes at a time: the first
		// byte below '!' or an '=' stops the search.
		const std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
		for (;; p++) {
			for (; p + 8 <= n; p += 8) {
				std::uint64_t x = load_le64(t.data() + p), y = x ^ (ones * '=');
				if (std::uint64_t z =
				        (((x - ones * 0x21) & ~x) | ((y - ones) & ~y)) & high) {
					p += size_t(lowest_bit(z)) / 8;
					break;
				}
			}
			while (p < n && (unsigned char)t[p] > ' ' && t[p] != '=')
				p++;
			if (p == n || blank(t[p]))
				break;
			if (t[p] == '=')
				return false;
		}
	}
}

} // namespace

PlainName plain_name(std::string_view t, FieldSpan a, FieldSpan b, std::string_view &name)
{
	const MarkerFacts &mk = markers[END_TEST_CASE];
	auto blanks = [&t](size_t from, size_t to) {
		if (from > to)
			return false;
		for (; from < to; from++)
			if (!blank(t[from]))
				return false;
		return true;
	};
	if (t.size() < mk.len || std::memcmp(t.data(), mk.text, mk.len) != 0 || a.from < mk.len ||
	    (a.to < t.size() && !blank(t[a.to])) || !blanks(a.to, b.from) ||
	    !blanks(b.to, t.size()))
		return NAME_ASK;
	size_t i = mk.len, j = a.from;
	while (i < j && blank(t[i]))
		i++;
	while (j > i && blank(t[j - 1]))
		j--;
	// One blank between words, a space: as case_name() squeezes them. Eight
	// bytes at a time, each byte's flag exact: those below '!', and spaces.
	const std::uint64_t ones = 0x0101010101010101, high = ones * 0x80, low7 = ~high;
	size_t k = i;
	for (; k + 8 <= j; k += 8) {
		std::uint64_t x = load_le64(t.data() + k), y = x ^ (ones * ' ');
		std::uint64_t below = ~(((x & low7) + ones * (0x80 - 0x21)) | x) & high;
		std::uint64_t space = ~(((y & low7) + low7) | y) & high;
		if ((below & ~space) || (space & (space << 8)) ||
		    ((space & 0x80) && blank(t[k - 1])))
			return NAME_ASK;
	}
	for (; k < j; k++)
		if (blank(t[k]) && (t[k] != ' ' || blank(t[k - 1])))
			return NAME_ASK;
	bool word = false;
	for (k = i; k < j && !word; k++)
		word = word_byte(t[k]);
	if (!word)
		return NAME_NONE;
	if (j - i > NAME_MAX_BYTES)
		return NAME_ASK;
	name = t.substr(i, j - i);
	return NAME_VIEW;
}

void case_name(std::string &name, std::string_view text)
{
	name.clear();
	if (nameless(text))
		return;
	Span cut[1 + FIELDS];
	int n = spans(text, cut);
	bool word = false, gap = false;
	size_t i = 0;
	// The bytes before each span and after the last, a run of bytes but
	// blanks at a time; a span parts the words on either side of it.
	for (int k = 0; k <= n; k++) {
		size_t end = k < n ? cut[k].from : text.size();
		while (i < end) {
			if (blank(text[i])) {
				gap = !name.empty();
				i++;
				continue;
			}
			size_t from = i;
			for (; i < end && !blank(text[i]); i++)
				word = word || word_byte(text[i]);
			if (gap)
				name += ' ';
			gap = false;
			name.append(text.data() + from, i - from);
		}
		if (k < n) {
			gap = gap || !name.empty();
			i = std::max(i, cut[k].to);
		}
	}
	if (!word) {
		name.clear();
		return;
	}
	if (name.size() > NAME_MAX_BYTES) {
		// Cut before a byte that starts a character, and the blank before it.
		size_t cut_at = NAME_MAX_BYTES - 3;
		while (cut_at > 0 && ((unsigned char)name[cut_at] & 0xC0) == 0x80)
			cut_at--;
		while (cut_at > 0 && name[cut_at - 1] == ' ')
			cut_at--;
		name.resize(cut_at);
		name += "...";
	}
}
