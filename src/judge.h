#ifndef NORMCHECK_JUDGE_H
#define NORMCHECK_JUDGE_H

#include "markers.h"
#include "sink.h"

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

// The lines between two closing lines, read the latest first: the latest
// norm line whose number reads sets f, the latest whose number reads and
// is not zero sets the norm, and the latest time line whose number reads
// sets CPUT. Each line before those changes nothing.
struct ReadBack {
	bool f_known = false;
	bool norm_known = false;
	bool time_known = false;
};

inline bool read_back_done(const ReadBack &b)
{
	return b.norm_known && b.time_known;
}

// Takes the chunk, with no closing marker in its view, as the latest line
// not yet read back.
void read_back_chunk(const char *p, const Chunk &ch, RunState &st, ReadBack &b);

#endif
