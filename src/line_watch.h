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
	unsigned wanted = 0;          // fields the last closing chunk lacked, looked for after it
	size_t wanted_from = 0;       // where that search starts
	unsigned long long case_line = 0; // the line of that closing chunk
	unsigned found = 0;               // the field the last pass found
};

// Passes over buf[w.pos, to) of a window of avail bytes, which hold lfs LF
// bytes, the last of them right before line_from where there are any.
// Returns the position of the first wanted field that starts in it (the
// search then ends), or SIZE_MAX.
size_t watch_pass(LineWatch &w, const char *buf, size_t to, size_t avail, size_t lfs,
                  size_t line_from);

// The fields of the current line that lie before a chunk starting at cs.
unsigned fields_before(const LineWatch &w, const char *buf, size_t cs);

// After the closing chunk [cs, ce) that holds only the fields have: when its
// line goes on, look for the others there.
void want_fields(LineWatch &w, const char *buf, size_t ce, unsigned have);

// The window drops its first drop bytes, which have been passed over.
void watch_drop(LineWatch &w, const char *buf, size_t drop);

#endif
