#ifndef NORMCHECK_CUT_H
#define NORMCHECK_CUT_H

#include "judge.h"
#include "markers.h"
#include "masks.h"
#include "window.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Cutting the chunk of a marker out of the window: its edges from the line
// ends and NUL bytes around the marker, and the markers it holds, as a
// 255-byte fgets() would read them. Both scan modes cut their chunks here.
// Most chunks are short and near their marker, and are cut inline; the long
// way stays out of line, off that path.

// The start of the chunk that holds position s, given a chunk edge at bound
// or before: the chunks of a line follow its start in steps of CHUNK.
[[gnu::noinline]] inline size_t chunk_start(Window &w, size_t bound, size_t s)
{
	// The line's start lies after its last LF before s, or at bound or
	// before. Lines are short as a rule: look a group back first.
	size_t near = s - std::min(s - bound, GROUP);
	need_edges(w, near, s);
	size_t lf = last_bit(w.lf, near, s);
	if (lf == s && near > bound) {
		need_edges(w, bound, near);
		lf = last_bit(w.lf, bound, near);
		lf = lf < near ? lf : s;
	}
	size_t line = lf < s ? lf + 1 : bound;
	return s - line < CHUNK ? line : line + (s - line) / CHUNK * CHUNK;
}

// The end of the chunk that starts at cs and holds no LF before c; false
// when the bytes end first and more may follow.
[[gnu::noinline]] inline bool chunk_end(Window &w, size_t cs, size_t c, size_t &ce)
{
	size_t limit = cs + CHUNK, stop = std::min(limit, w.len);
	// c lies beyond the chunk when the chunk's edge cuts the marker.
	size_t lf = c < stop ? first_bit(w.lf, c, stop) : stop;
	if (lf < stop)
		ce = lf + 1;
	else if (limit <= w.len)
		ce = limit;
	else if (w.eof)
		ce = w.len;
	else
		return false;
	return true;
}

// The closing marker that has its anchor at a and starts before lo, where a
// chunk edge lies: one that no chunk holds whole.
inline bool cut_at_edge(const Window &w, size_t a, size_t lo)
{
	return a - lo < markers[END_TEST_CASE].at &&
	       marker_at(w.buf + a, w.buf + w.start, w.buf + w.len) == END_TEST_CASE;
}

// Notes marker m, which starts at a, in the chunk ch whose view ends at
// view: as the first of its kind where the view holds it, else as a closing
// marker that the view hides.
inline void note_marker(Chunk &ch, Marker m, const char *a, const char *view)
{
	if (a >= view)
		ch.hidden_end = ch.hidden_end || m == END_TEST_CASE;
	else if (!ch.first[m])
		ch.first[m] = a;
}

// Notes marker k, with its anchor at c, where the chunk holds it whole;
// returns the markers that may still count after it: those that take
// precedence over k, as one of them lies within the view only where k
// does, or any where k does not count.
inline Marker first_marker(Chunk &ch, const char *c, Marker k, const char *ce, const char *view)
{
	if (c + markers[k].len - markers[k].at > ce)
		return NO_MARKER;
	note_marker(ch, k, c - markers[k].at, view);
	return k;
}

// Notes the markers before over with their anchors at x + i for the set
// bits i of more, within [lo, hi).
[[gnu::noinline]] inline void more_markers(Chunk &ch, Marker over, const char *x,
                                           std::uint64_t more, const char *lo, const char *hi,
                                           const char *view)
{
	for (; more; more &= more - 1) {
		const char *a = x + lowest_bit(more);
		Marker m = marker_at(a, lo, hi);
		if (m < over)
			note_marker(ch, m, a - markers[m].at, view);
	}
}

// The chunk buf[cs, ce) whose first marker, k, has its anchor at c. Where
// every marker counts, whichever comes first, all are looked at, and cut
// is set to a closing marker that the chunk's end cuts.
[[gnu::noinline]] inline Chunk make_chunk(Window &w, size_t cs, Marker k, size_t c, size_t ce,
                                          bool every, size_t &cut)
{
	need_edges(w, cs, ce);
	size_t view = first_bit(w.nul, cs, ce);
	Chunk ch{ce - cs, view - cs, {}, false};
	const char *lo = w.buf + cs, *hi = w.buf + ce, *v = w.buf + view;
	if (!every) {
		Marker over = first_marker(ch, w.buf + c, k, hi, v);
		for (size_t x = c + 1; over > 0 && x < ce; x += GROUP)
			more_markers(ch, over, w.buf + x, bits_at(w.anchors, x) & low_bits(ce - x),
			             lo, hi, v);
		return ch;
	}
	for (size_t x = first_bit(w.anchors, cs, ce); x < ce; x = first_bit(w.anchors, x + 1, ce)) {
		Marker m = marker_at(w.buf + x, lo, hi);
		if (m != NO_MARKER)
			note_marker(ch, m, w.buf + x - markers[m].at, v);
		else if (w.buf[x] == markers[END_TEST_CASE].anchor &&
		         marker_at(w.buf + x, lo, w.buf + w.len) == END_TEST_CASE)
			cut = x - markers[END_TEST_CASE].at;
	}
	return ch;
}

// How far before a marker a near chunk's line may start.
constexpr size_t BACK = 8;

// The chunk of the marker m with its anchor at c, as near_chunk() below
// cuts it, for a line that starts at cs and goes on past NEAR_BITS bytes
// from base, to end within the next NEAR_BITS: the lines of figures
// written in full. False for the rest, and where cs lies before base:
// near_chunk() leaves that test to it, so that its own way takes one.
// Inline as well: out of line, its call cost 4 % of the instructions on a
// log of such lines, and the short lines gain nothing by it.
[[gnu::always_inline]] inline bool far_chunk(Window &w, size_t base, size_t cs,
                                             const MarkerCheck &m, size_t c, size_t &ce, Chunk &ch)
{
	size_t next = base + NEAR_BITS;
	if (cs < base || next + GROUP > w.len)
		return false;
	need_edges(w, next, next + GROUP);
	std::uint64_t lf = near_bits(w.lf, next) & low_bits_below64(NEAR_BITS);
	if (!lf)
		return false;
	ce = next + size_t(lowest_bit(lf)) + 1;
	std::uint64_t nul =
	    near_bits(w.nul, base) & ~low_bits_below64(cs - base) & low_bits_below64(NEAR_BITS);
	std::uint64_t nul_next = near_bits(w.nul, next) & low_bits_below64(ce - next);
	size_t view = nul        ? base + size_t(lowest_bit(nul))
	              : nul_next ? next + size_t(lowest_bit(nul_next))
	                         : ce;
	ch = Chunk{ce - cs, view - cs, {}, false};
	note_marker(ch, m.marker, w.buf + c - m.at, w.buf + view);
	if (m.marker == 0)
		return true;
	const char *lo = w.buf + cs, *hi = w.buf + ce, *v = w.buf + view;
	std::uint64_t more = near_bits(w.anchors, base) & ~low_bits_below64(c + m.tail - base) &
	                     low_bits_below64(NEAR_BITS);
	if (more)
		more_markers(ch, m.marker, w.buf + base, more, lo, hi, v);
	more = near_bits(w.anchors, next) & low_bits_below64(ce - next);
	if (more)
		more_markers(ch, m.marker, w.buf + next, more, lo, hi, v);
	return true;
}

// The chunk of the marker m with its anchor at c, where it is short and
// near: its line starts within BACK bytes before the marker, or at bound,
// and ends within NEAR_BITS bytes from there, or within twice that, which
// the bytes at hand hold. False when it is not; then the chunk is cut the
// long way. Such a chunk ends with its line, so its end cuts no marker: it
// serves a sink that sees every line alike.
[[gnu::always_inline]] inline bool near_chunk(Window &w, size_t bound, const MarkerCheck &m,
                                              size_t c, size_t &ce, Chunk &ch)
{
	size_t base = c - m.at - BACK;
	if (base + GROUP > w.len)
		return false;
	need_edges(w, base, base + GROUP);
	std::uint64_t lf = near_bits(w.lf, base) & low_bits_below64(NEAR_BITS);
	// The line starts after its last LF before the marker, or, where that
	// lies before bound, at bound.
	std::uint64_t before = lf & low_bits_below64(BACK);
	size_t cs = std::max(before ? base + size_t(highest_bit(before)) + 1 : 0, bound);
	std::uint64_t after = lf & ~low_bits_below64(c - base);
	if (cs < base || !after)
		return far_chunk(w, base, cs, m, c, ce, ch);
	ce = base + size_t(lowest_bit(after)) + 1;
	// NUL bytes are rare: most groups need no look within the line.
	std::uint64_t nul = near_bits(w.nul, base);
	if (nul)
		nul &= ~low_bits_below64(cs - base) & low_bits_below64(ce - base);
	size_t view = nul ? base + size_t(lowest_bit(nul)) : ce;
	ch = Chunk{ce - cs, view - cs, {}, false};
	note_marker(ch, m.marker, w.buf + c - m.at, w.buf + view);
	// No marker starts within another one; only those before m can count.
	if (m.marker == 0)
		return true;
	std::uint64_t more = near_bits(w.anchors, base) & ~low_bits_below64(c + m.tail - base) &
	                     low_bits_below64(ce - base);
	if (more)
		more_markers(ch, m.marker, w.buf + base, more, w.buf + cs, w.buf + ce,
		             w.buf + view);
	return true;
}

// Cuts the chunk of the marker of check mk with its anchor at c, given a
// chunk edge at bound or before: its edges into cs and ce and its markers
// into ch, as make_chunk() tells them; false when the bytes end first and
// more may follow. Its edges lie mostly within a group before the marker
// and a chunk after it.
[[gnu::always_inline]] inline bool cut_chunk(Window &w, size_t bound, const MarkerCheck &mk,
                                             size_t c, bool every, size_t &cs, size_t &ce,
                                             Chunk &ch, size_t &cut)
{
	if (near_chunk(w, bound, mk, c, ce, ch)) {
		cs = ce - ch.len;
		return true;
	}
	size_t s = c - mk.at;
	need_edges(w, std::max(bound, s - GROUP), std::min(w.len, s + CHUNK));
	cs = chunk_start(w, bound, s);
	if (!chunk_end(w, cs, c, ce))
		return false;
	ch = make_chunk(w, cs, mk.marker, c, ce, every, cut);
	return true;
}

// Where the search for the next closing chunk ended.
enum ClosingAt {
	CLOSING_FOUND, // a closing chunk whole at hand, before the limit
	CLOSING_NONE,  // no closing marker at hand before the limit
	CLOSING_WAIT,  // a closing marker whose chunk runs past the bytes at hand
};

// The next closing chunk from at.next on whose anchor lies at limit or
// before it: its edges cs and ce and its markers ch. A marker cut by its
// chunk's end, or behind a NUL, makes no closing chunk and is passed over.
// Where it waits, at.next is on the anchor that waits.
[[gnu::always_inline]] inline ClosingAt next_closing(Window &w, Cursor &at, size_t limit,
                                                     size_t &cs, size_t &ce, Chunk &ch)
{
	for (;;) {
		size_t c = anchor_at_hand(w, w.closers, at.next);
		if (c == SIZE_MAX || c > limit)
			return CLOSING_NONE;
		if (!holds_marker(CLOSING_CHECK, w.buf + c, w.buf + at.judged, w.buf + w.len)) {
			at.next = c + 1;
			continue;
		}
		// A closing marker: no closing marker lies between it and the
		// chunk edge at bound.
		size_t cut;
		if (!cut_chunk(w, at.bound, CLOSING_CHECK, c, false, cs, ce, ch, cut)) {
			at.next = c;
			return CLOSING_WAIT;
		}
		if (!ch.first[END_TEST_CASE]) {
			at.next = c + 1;
			continue;
		}
		return CLOSING_FOUND;
	}
}

#endif
