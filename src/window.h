#ifndef NORMCHECK_WINDOW_H
#define NORMCHECK_WINDOW_H

#include "classify.h"
#include "sink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The bytes of the log at hand and the classifier's masks over them. Each
// read lands after what is kept of the last one; the anchors of each read
// are marked at once, the line ends and NUL bytes where the scan asks.
//
// Every function that takes the window is defined in a header: the scan
// keeps the window's fields in registers across the sink's calls only
// where it sees all that takes its address.

constexpr size_t GROUP = 64; // bytes a mask word stands for
// At most this much of an unfinished chunk is carried into the next read.
constexpr size_t CARRY = 4 * CHUNK;
// The carried bytes end at HEAD, where every read that follows a move
// lands, on a page boundary: the kernel copies into aligned memory markedly
// faster. A group before them keeps every look back within the buffer.
constexpr size_t HEAD = (CARRY + GROUP - 1) / GROUP * GROUP + GROUP;
constexpr size_t PAGE = 4096;
// Reads of a few bytes still fill this much before the window moves.
constexpr size_t MIN_ROOM = 4096;
// Where markers come close on each other the line ends and NUL bytes are
// marked this many groups ahead at once.
constexpr size_t AHEAD = 16;

// The bytes at hand, buf[start, len), and their masks, a word a group of
// buf; groups below edges_lo or from edges_hi on have stale lf and nul words.
struct Window {
	std::vector<char> store;
	std::vector<std::uint64_t> masks;
	char *buf;
	std::uint64_t *anchors, *closers, *lf, *nul;
	size_t room; // bytes from HEAD on that the reads fill
	size_t start = HEAD, len = HEAD;
	std::uint64_t offset = 0; // of buf[start] in the log
	bool eof = false;
	size_t edges_lo = 0, edges_hi = 0;
};

// Where the scan of the window stands.
struct Cursor {
	size_t judged; // every marker that starts before here is judged
	size_t bound;  // a chunk edge at or before judged; in the closing-lines
	               // mode, the lines from here on are not yet read back
	size_t next;   // the search for anchors goes on from here
	size_t time;   // in the closing-lines mode, a chunk edge from which the
	               // lines are not yet read back for the time
	size_t ahead;  // in the every-line mode, the search for closing anchors
	               // goes on from here, at next or after it
};

// Makes the window for reads of block bytes.
inline void open_window(Window &w, size_t block)
{
	w.room = std::max(block, MIN_ROOM);
	// A group more, as the last group is classified whole and a marker's
	// check reads up to sixteen bytes from its anchor; and a mask word more.
	size_t size = HEAD + w.room + GROUP, groups = size / GROUP + 1;
	w.store.assign(size + PAGE, 0);
	std::uintptr_t head = std::uintptr_t(w.store.data()) + HEAD;
	w.buf = w.store.data() + ((PAGE - head % PAGE) % PAGE);
	w.masks.assign(4 * groups, 0);
	w.anchors = w.masks.data();
	w.closers = w.anchors + groups;
	w.lf = w.closers + groups;
	w.nul = w.lf + groups;
}

// Reads more of the log after buf[keep, len), which stays; it moves down to
// end at HEAD first when the room after it is short. Returns how far it
// moved.
inline size_t refill(Window &w, Source src, size_t keep, size_t block, int *error)
{
	w.offset += keep - w.start;
	w.start = keep;
	size_t shift = 0, from = w.len;
	if (HEAD + w.room - w.len < block) {
		size_t kept = w.len - keep;
		std::memmove(w.buf + HEAD - kept, w.buf + keep, kept);
		shift = keep - (HEAD - kept);
		w.start = from = HEAD - kept;
		w.len = HEAD;
		w.edges_lo = w.edges_hi = 0;
	}
	long long n =
	    src.read(src.ctx, w.buf + w.len, std::min(block, HEAD + w.room - w.len), error);
	if (n > 0)
		w.len += size_t(n);
	else
		w.eof = true;
	size_t g0 = from / GROUP, g1 = (w.len + GROUP - 1) / GROUP;
	find_anchors(w.buf + g0 * GROUP, g1 - g0, w.anchors + g0, w.closers + g0);
	w.edges_hi = std::min(w.edges_hi, g0);
	w.edges_lo = std::min(w.edges_lo, w.edges_hi);
	return shift;
}

// Marks the line ends and NUL bytes of buf[from, to) where they are stale,
// keeping the groups marked one stretch.
[[gnu::noinline]] inline void mark_edges(Window &w, size_t from, size_t to)
{
	size_t ga = from / GROUP, gb = (to + GROUP - 1) / GROUP;
	// A stretch apart from the last one is marked as far as asked alone.
	bool apart = ga > w.edges_hi || gb < w.edges_lo;
	if (apart)
		w.edges_lo = w.edges_hi = ga;
	if (ga < w.edges_lo) {
		find_edges(w.buf + ga * GROUP, w.edges_lo - ga, w.lf + ga, w.nul + ga);
		w.edges_lo = ga;
	}
	if (gb > w.edges_hi) {
		size_t ahead = apart ? gb : std::max(gb, w.edges_hi + AHEAD);
		size_t g = std::min(ahead, (w.len + GROUP - 1) / GROUP);
		find_edges(w.buf + w.edges_hi * GROUP, g - w.edges_hi, w.lf + w.edges_hi,
		           w.nul + w.edges_hi);
		w.edges_hi = g;
	}
}

inline void need_edges(Window &w, size_t from, size_t to)
{
	if (from < w.edges_lo * GROUP || to > w.edges_hi * GROUP)
		mark_edges(w, from, to);
}

// The log offset of a position in the window.
inline std::uint64_t offset_of(const Window &w, size_t pos)
{
	return w.offset + (pos - w.start);
}

#endif
