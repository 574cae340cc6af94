#include "scan.h"

#include "cut.h"
#include "scan_closings.h"
#include "scan_every_line.h"
#include "window.h"

#include <algorithm>
#include <cstring>

// The driver: it opens the window, hands each read to the scan of the
// sink's mode, and moves the window on. Every marker holds an anchor; the
// classifier marks the anchors of each read in one pass, and each mode
// visits only those (scan_every_line.h, scan_closings.h).

// A few bytes before the kept chunk stay in the window, so that a closing
// marker or a field cut by its edge is still seen as one.
constexpr size_t MARGIN = 16;

ScanResult scan_log(Source src, RunState &st, Sink sink, size_t block)
{
	ScanResult res;
	Window w;
	open_window(w, block);
	Cursor at{w.start, w.start, w.start, w.start, w.start};
	LineTeller lines{sink, LineWatch{}};
	bool every = sink.every_line;
	for (;;) {
		if (every ? judge_every_line(w, at, st, lines, res)
		          : judge_closings(w, at, st, sink, res))
			break;
		// The bytes before to leave the scan: all at the end of the log,
		// else those before the chunk that holds the search's place, which
		// is kept: a marker not yet judged that starts before that chunk is
		// cut by its edge and counts for nothing. A margin before it shows
		// what was cut.
		size_t to = w.eof ? w.len : chunk_start(w, at.bound, at.next);
		size_t drop = to - std::min(to - w.start, MARGIN);
		bool go = every ? leave_every_line(lines, to, drop, st, w.eof, res)
		                : leave_closings(w, at, to, st);
		if (!go || w.eof) {
			// A scan that the sink stopped went on only for the end of a
			// search that it awaited.
			if (!res.stopped) {
				res.stopped = !go;
				res.stop = offset_of(w, to);
			}
			break;
		}
		size_t shift = refill(w, src, drop, block, &res.read_error);
		at.judged = std::max(at.judged, to) - shift;
		at.bound = at.time = to - shift;
		at.ahead = std::max(at.ahead, at.next) - shift;
		at.next -= shift;
	}
	return res;
}

namespace
{

struct Memory {
	const char *p;
	size_t left;
};

long long read_memory(void *ctx, char *buf, size_t cap, int *)
{
	Memory *m = static_cast<Memory *>(ctx);
	size_t n = std::min(cap, m->left);
	std::memcpy(buf, m->p, n);
	m->p += n;
	m->left -= n;
	return (long long)n;
}

} // namespace

ScanResult scan_bytes(const char *data, size_t n, RunState &st, Sink sink, size_t block)
{
	Memory m{data, n};
	// A buffer no larger than the bytes keeps small scans cheap.
	return scan_log(Source{read_memory, &m}, st, sink, std::max<size_t>(1, std::min(block, n)));
}
