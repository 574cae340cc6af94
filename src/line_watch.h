#ifndef NORMCHECK_LINE_WATCH_H
#define NORMCHECK_LINE_WATCH_H

#include "sink.h"

#include <cstddef>

// Follows the log's lines over the scan's window for a sink that asks for
// every line: their numbers, and the fields that a closing line longer than
// a chunk holds outside its chunk. The scan passes it every byte in order.
struct LineWatch {
	unsigned long long lines = 0; // LFs before pos
	size_t pos = 0;               // window bytes passed over
	size_t line_from = 0;         // the current line's bytes in the window start here
	unsigned gone = 0;            // fields in the part of the current line that left the window
	bool marker_gone = false;     // a marker in that part
	// The search for the fields that the last closing chunk lacked, in the
	// rest of its line: open from the chunk's end until all are found, the
	// line ends, or the next closing chunk starts.
	bool open = false;
	unsigned asked = 0;               // the fields it looks for
	unsigned found = 0;               // those found so far
	size_t search_from = 0;           // where it starts
	unsigned long long case_line = 0; // the line of that closing chunk
};

// The open search's part of watch_pass(), out of the way of the lines.
size_t watch_search(LineWatch &w, const char *buf, size_t to, size_t avail, bool ends);

// Passes over buf[w.pos, to) of a window of avail bytes, which hold lfs LF
// bytes, the last of them right before line_from where there are any.
// Returns the position where the search ended in it (the last field found,
// the line's LF, or, where ends, to: the next closing chunk or the log's end
// starts there), or SIZE_MAX when it goes on or none is open.
inline size_t watch_pass(LineWatch &w, const char *buf, size_t to, size_t avail, size_t lfs,
                         size_t line_from, bool ends)
{
	if (to < w.pos)
		return SIZE_MAX;
	size_t ended = w.open ? watch_search(w, buf, to, avail, ends) : SIZE_MAX;
	if (lfs) {
		w.line_from = line_from;
		w.gone = 0;
		w.marker_gone = false;
		w.lines += lfs;
	}
	w.pos = to;
	return ended;
}

// The fields in mask that lie wholly in a chunk after its first NUL, at
// nul, up to its end at ce: no string routine sees them.
unsigned fields_behind_nul(const char *buf, size_t nul, size_t ce, unsigned mask);

// The fields of the current line that lie before a chunk starting at cs.
unsigned fields_before(const LineWatch &w, const char *buf, size_t cs);

// After the closing chunk that ends at ce and holds, with the bytes before
// it in its line, only the fields have: when its line goes on, the search
// for the others opens there. Returns whether it did.
bool want_fields(LineWatch &w, const char *buf, size_t ce, unsigned have);

// The window drops its first drop bytes, which have been passed over.
void watch_drop(LineWatch &w, const char *buf, size_t drop);

// At the end of the log, passed over to its end: the number of its last
// line when no line end ends it and it holds a marker, else 0.
unsigned long long open_marker_line(const LineWatch &w, const char *buf);

#endif
