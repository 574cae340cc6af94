#ifndef NORMCHECK_JUDGE_H
#define NORMCHECK_JUDGE_H

#include "markers.h"
#include "sink.h"
#include "word.h"

#include <cstddef>

// The judging of one chunk: the marker that takes precedence in it tells
// its line, whose number goes into the run state; a closing line's fields
// are read and its test case judged.

// One chunk of the log, as a 255-byte fgets() would read it: through the
// end of its line, or CHUNK bytes. The scan's window has 16 bytes more after
// any chunk, which the word-wise reads of its numbers may touch.
struct Chunk {
	size_t len;                   // bytes it takes from the log, LF included
	size_t view;                  // what C's string routines see: up to a NUL
	const char *first[NO_MARKER]; // first occurrence of each marker in the view
	bool hidden_end;              // "END TEST CASE" in it beyond the view
};

// Judges a chunk against the run state and says what it was in ev (kind,
// findings, and for a closing line its text and judgement).
void judge_chunk(const char *p, const Chunk &ch, RunState &st, Event &ev);

// The same for a chunk known to be a closing line, len bytes as the string
// routines see it, with its first closing marker at marker.
void close_test_case(const char *p, size_t len, const char *marker, RunState &st, Event &ev);

// The marker that takes precedence in a chunk, or NO_MARKER, told without
// a branch for each: the lines of a log come in any order.
inline Marker top_marker(const Chunk &ch)
{
	unsigned present = 0;
	for (int k = 0; k < NO_MARKER; k++)
		present |= unsigned(ch.first[k] != nullptr) << k;
	return present ? Marker(lowest_bit(present)) : NO_MARKER;
}

// A sign, a point or a digit: the bytes '+' to '9' but ',' and '/'.
inline bool starts_number(char c)
{
	unsigned d = unsigned((unsigned char)c) - '+';
	return d <= '9' - '+' && (0x7FED >> d) & 1;
}

// The number of a norm line: walk from the marker to the first sign, point
// or digit; the number is read there. No byte of the markers stops the
// walk, so it starts right after the marker.
inline const char *norm_number(const char *p, const char *end)
{
	while (p < end && !starts_number(*p))
		p++;
	return p;
}

// Whether the number at p surely reads: a digit, or a sign or a point and
// a digit.
inline bool starts_plainly(const char *p, const char *end)
{
	auto digit = [](char c) { return c >= '0' && c <= '9'; };
	return end - p >= 2 &&
	       (digit(p[0]) || ((p[0] == '+' || p[0] == '-' || p[0] == '.') && digit(p[1])));
}

// The flags (the high bit of each byte) of the 'd' bytes of the 8 bytes
// from p; the lowest is exact, those above it may be false.
inline std::uint64_t d_flags(const char *p)
{
	const std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
	std::uint64_t x = load_le64(p) ^ (ones * 'd');
	return (x - ones) & ~x & high;
}

// Past the blanks from p, but not past end: strtod's white space, as far
// as a time line's number goes plainly.
inline const char *skip_blanks(const char *p, const char *end)
{
	while (p < end && (*p == ' ' || *p == '\t'))
		p++;
	return p;
}

// The number of a norm or time line, of marker m whose text ends at after
// and whose view ends at end, where it surely holds no finding, or null
// where only the line's judging can tell: the number reads plainly, and no
// Fortran exponent follows it. The 16 bytes after end must be readable.
const char *plain_number(Marker m, const char *after, const char *end);

// The same, quicker, for a line with no other anchor than that of its one
// marker and no NUL byte, which ends at end: no 'D' can follow its number
// then, and a 'd' only where the line holds one; an 'x' only as the second
// byte of a hexadecimal form. Both are looked for with
// few branches: the spaces before the number in a step, and a 'd' in 32
// bytes from the number at once, those of the next line too (which only
// sends the line the long way). The 32 bytes from the number, and the 8
// after end, must be readable.
inline const char *plain_number_alone(Marker m, const char *after, const char *end)
{
	std::uint64_t lead = load_le64(after) ^ 0x2020202020202020;
	const char *p = after + (lead ? lowest_bit(lead) / 8 : 8);
	p = m != CPU_REAL ? norm_number(p, end) : lead ? p : skip_blanks(p, end);
	if (!starts_plainly(p, end))
		return nullptr;
	// "0x" after a sign or none: a hexadecimal form goes the long way.
	const char *z = p + (p[0] == '+' || p[0] == '-');
	if (z[0] == '0' && (z[1] | 0x20) == 'x')
		return nullptr;
	std::uint64_t d = d_flags(p) | d_flags(p + 8) | d_flags(p + 16) | d_flags(p + 24);
	for (const char *q = p + 32; q < end; q += 8)
		d |= d_flags(q);
	return d ? nullptr : p;
}

#endif
