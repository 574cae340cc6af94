#ifndef NORMCHECK_SCAN_CLOSINGS_H
#define NORMCHECK_SCAN_CLOSINGS_H

#include "cut.h"
#include "judge.h"
#include "markers.h"
#include "masks.h"
#include "read_back.h"
#include "sink.h"
#include "window.h"

#include <cstddef>

// The scan for a sink that sees closing lines alone, the default: it
// visits the closing marker's anchors alone, and before each closing line
// reads the lines since the last one back, as far as they count.

// Judges every closing chunk that the bytes at hand hold whole, with the
// lines before it read back first for the norm, and hands it to the sink,
// which sees closing lines alone; true when the sink ended the scan. The
// time is read back only where the scan ends or the bytes go: no closing
// line needs it.
inline bool judge_closings(Window &w, Cursor &at, RunState &st, Sink &sink, ScanResult &res)
{
	for (;;) {
		// A marker that makes no closing line is read back with the lines
		// around it.
		size_t cs, ce;
		Chunk ch;
		if (next_closing(w, at, SIZE_MAX, cs, ce, ch) != CLOSING_FOUND)
			return false;
		read_back(w, at.bound, cs, cs, st);
		Event ev;
		close_test_case(w.buf + cs, ch.view, ch.first[END_TEST_CASE], st, ev);
		ev.offset = offset_of(w, cs);
		if (!sink.take(sink.ctx, ev, st)) {
			read_back_cold(w, cs, at.time, cs, st);
			res.stopped = true;
			res.stop = offset_of(w, ce);
			return true;
		}
		at.judged = at.bound = at.next = ce;
	}
}

// The bytes before to leave the scan: the lines among them not yet read
// back for the time are read back now. The sink hears nothing of them, so
// the scan goes on: true.
inline bool leave_closings(Window &w, const Cursor &at, size_t to, RunState &st)
{
	read_back_cold(w, at.bound, at.time, to, st);
	return true;
}

#endif
