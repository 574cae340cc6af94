#ifndef NORMCHECK_MARKERS_H
#define NORMCHECK_MARKERS_H

#include "word.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The four line markers, in order of precedence.
enum Marker { END_TEST_CASE, NRM_RELC, CHECK_NRM, CPU_REAL, NO_MARKER };

// Every marker holds an anchor, a byte rare in solver output ('D' or 'R');
// the scan looks for the anchors alone and checks the few that it finds.
struct MarkerFacts {
	const char *text;
	size_t len;
	char anchor;
	size_t at; // the anchor's place in the marker: its last occurrence
};

constexpr size_t text_length(const char *s)
{
	size_t n = 0;
	while (s[n])
		n++;
	return n;
}

// The last occurrence: the read-back walks the anchors backwards, and meets
// a marker's own anchor before any other in it, then goes on from the start
// of the marker's chunk.
constexpr MarkerFacts marker_facts(const char *text, char anchor)
{
	size_t at = text_length(text) - 1;
	while (text[at] != anchor)
		at--;
	return {text, text_length(text), anchor, at};
}

// The one table of the markers; everything below is derived from it.
inline constexpr MarkerFacts markers[NO_MARKER] = {
    marker_facts("END TEST CASE", 'D'),
    marker_facts("(NRM,RELC)", 'R'),
    marker_facts("Check NRM=", 'R'),
    marker_facts("(CPU,REAL):", 'R'),
};

// The distinct anchor bytes, for the classifier to look for.
struct AnchorSet {
	char bytes[NO_MARKER];
	int count;
};

constexpr AnchorSet anchor_set()
{
	AnchorSet s{{}, 0};
	for (const MarkerFacts &m : markers) {
		bool seen = false;
		for (int i = 0; i < s.count; i++)
			seen = seen || s.bytes[i] == m.anchor;
		if (!seen)
			s.bytes[s.count++] = m.anchor;
	}
	return s;
}
inline constexpr AnchorSet ANCHORS = anchor_set();
// The classifiers compare with two bytes; a third anchor needs a compare
// more in each of them.
static_assert(ANCHORS.count == 2, "the classifiers look for two anchor bytes");
// The closing marker's anchor, which the classifiers mark apart: the scan
// of the default mode visits the closing lines alone, and reads back from
// each for the lines before it that count.
inline constexpr char CLOSING_ANCHOR = markers[END_TEST_CASE].anchor;
inline constexpr char OTHER_ANCHOR =
    ANCHORS.bytes[0] == CLOSING_ANCHOR ? ANCHORS.bytes[1] : ANCHORS.bytes[0];

constexpr bool closing_anchor_alone()
{
	for (int k = 0; k < NO_MARKER; k++)
		if (k != END_TEST_CASE && markers[k].anchor == CLOSING_ANCHOR)
			return false;
	return true;
}
static_assert(closing_anchor_alone(), "a marker shares the closing marker's anchor");

constexpr size_t longest_tail()
{
	size_t n = 0;
	for (const MarkerFacts &m : markers)
		n = m.len - m.at > n ? m.len - m.at : n;
	return n;
}
// Whether two markers can overlap: b placed d bytes after a's start, the two
// agreeing on every byte they share.
constexpr bool overlap_at(const MarkerFacts &a, const MarkerFacts &b, long d)
{
	for (long i = 0; i < long(b.len); i++)
		if (d + i >= 0 && d + i < long(a.len) && a.text[d + i] != b.text[i])
			return false;
	return true;
}

constexpr bool markers_overlap()
{
	for (int i = 0; i < NO_MARKER; i++)
		for (int j = 0; j < NO_MARKER; j++)
			for (long d = 1 - long(markers[j].len); i != j && d < long(markers[i].len);
			     d++)
				if (overlap_at(markers[i], markers[j], d))
					return true;
	return false;
}
// So no marker starts or has its anchor within another: the scan looks for
// the next marker after the end of one.
static_assert(!markers_overlap(), "markers that can overlap");

// An anchor with fewer bytes than this from it to the end of the bytes at
// hand may start a marker that the next read completes.
inline constexpr size_t TAIL = longest_tail();

// A check for one marker at an anchor: the marker's text as little-endian
// words with the masks of the bytes they hold, the bytes before the anchor,
// up to eight from the anchor on (the head), and the rest; and how many
// bytes lie before the anchor and from it on. A check is then a few loads.
struct alignas(64) MarkerCheck {
	std::uint64_t pre, pre_mask, head, head_mask, rest, rest_mask;
	std::uint32_t at, tail;
	Marker marker;
};

constexpr std::uint64_t text_word(const MarkerFacts &m, size_t from, size_t to, bool mask)
{
	std::uint64_t w = 0;
	for (size_t i = from; i < to && i < from + 8 && i < m.len; i++)
		w |= std::uint64_t(mask ? 0xff : (unsigned char)m.text[i]) << (8 * (i - from));
	return w;
}

constexpr MarkerCheck marker_check(Marker k)
{
	const MarkerFacts &m = markers[k];
	return {text_word(m, 0, m.at, false),
	        text_word(m, 0, m.at, true),
	        text_word(m, m.at, m.len, false),
	        text_word(m, m.at, m.len, true),
	        text_word(m, m.at + 8, m.len, false),
	        text_word(m, m.at + 8, m.len, true),
	        std::uint32_t(m.at),
	        std::uint32_t(m.len - m.at),
	        k};
}

constexpr bool words_hold_markers()
{
	for (const MarkerFacts &m : markers)
		if (m.at > 8 || m.len > m.at + 16)
			return false;
	return true;
}
static_assert(words_hold_markers(), "a marker too long for its words");

// Which marker an anchor may begin, told by a hash of the bytes from the
// anchor on that every marker has there: one look-up in place of a check
// for each marker. The multiplier is found when the program is compiled.
constexpr size_t key_bytes()
{
	size_t n = 8;
	for (const MarkerFacts &m : markers)
		n = m.len - m.at < n ? m.len - m.at : n;
	return n;
}
inline constexpr std::uint64_t KEY_MASK = ~std::uint64_t(0) >> (64 - 8 * key_bytes());
constexpr int SLOT_BITS = 3;

constexpr size_t slot_of(std::uint64_t head, std::uint64_t mul)
{
	return size_t(((head & KEY_MASK) * mul) >> (64 - SLOT_BITS));
}

constexpr bool sets_apart(std::uint64_t mul)
{
	for (int i = 0; i < NO_MARKER; i++)
		for (int j = 0; j < i; j++)
			if (slot_of(marker_check(Marker(i)).head, mul) ==
			    slot_of(marker_check(Marker(j)).head, mul))
				return false;
	return true;
}

constexpr std::uint64_t slot_multiplier()
{
	// Odd numbers from a simple random sequence, until one fits.
	std::uint64_t mul = 0x9E3779B97F4A7C15;
	while (!sets_apart(mul))
		mul = (mul * 6364136223846793005 + 1442695040888963407) | 1;
	return mul;
}
inline constexpr std::uint64_t SLOT_MUL = slot_multiplier();

struct MarkerSlots {
	MarkerCheck of[1 << SLOT_BITS];
};

constexpr MarkerSlots marker_slots()
{
	MarkerSlots s{};
	// An empty slot's head can never match.
	for (MarkerCheck &c : s.of)
		c = {0, 0, 1, 0, 0, 0, 0, 0, NO_MARKER};
	for (int i = 0; i < NO_MARKER; i++)
		s.of[slot_of(marker_check(Marker(i)).head, SLOT_MUL)] = marker_check(Marker(i));
	return s;
}
inline constexpr MarkerSlots SLOTS = marker_slots();

// Whether the marker of check m has its anchor at a and lies wholly in
// [lo, hi). The eight bytes before a and the sixteen from a must be
// readable, whatever lo and hi are.
inline bool holds_marker(const MarkerCheck &m, const char *a, const char *lo, const char *hi)
{
	std::uint64_t differ = ((load_le64(a) & m.head_mask) ^ m.head) |
	                       ((load_le64(a - m.at) & m.pre_mask) ^ m.pre) |
	                       ((load_le64(a + 8) & m.rest_mask) ^ m.rest);
	return !differ && a - lo >= std::ptrdiff_t(m.at) && hi - a >= std::ptrdiff_t(m.tail);
}

// The check of the closing marker, for a search of its anchor alone.
inline constexpr MarkerCheck CLOSING_CHECK = marker_check(END_TEST_CASE);

// The check of the marker that has its anchor at a and lies wholly in
// [lo, hi), or nullptr; the same bytes must be readable.
inline const MarkerCheck *marker_check_at(const char *a, const char *lo, const char *hi)
{
	const MarkerCheck &m = SLOTS.of[slot_of(load_le64(a), SLOT_MUL)];
	return holds_marker(m, a, lo, hi) ? &m : nullptr;
}

// The marker that has its anchor at a and lies wholly in [lo, hi), or
// NO_MARKER; the same bytes must be readable.
inline Marker marker_at(const char *a, const char *lo, const char *hi)
{
	const MarkerCheck *m = marker_check_at(a, lo, hi);
	return m ? m->marker : NO_MARKER;
}

#endif
