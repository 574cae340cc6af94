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

#endif
