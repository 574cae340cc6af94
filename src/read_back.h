#ifndef NORMCHECK_READ_BACK_H
#define NORMCHECK_READ_BACK_H

#include "cut.h"
#include "judge.h"
#include "markers.h"
#include "masks.h"
#include "number.h"
#include "window.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The rule that the latest norm line counts, for the scan that sees closing
// lines alone: before it judges a closing line it reads the lines since the
// last one back, the latest first, as far as they count, and never looks at
// the lines before those. This file alone sets the run state from them.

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
inline void read_back_chunk(const char *p, const Chunk &ch, RunState &st, ReadBack &b)
{
	Marker top = top_marker(ch);
	if (top == NO_MARKER || top == END_TEST_CASE)
		return;
	const char *after = ch.first[top] + markers[top].len, *end = p + ch.view;
	double v;
	if (top == CPU_REAL) {
		st.time_seen = true;
		if (!b.time_known && read_padded_number(after, end, v)) {
			st.CPUT = v;
			b.time_known = true;
		}
		return;
	}
	if (b.norm_known || !read_padded_number(norm_number(after, end), end, v))
		return;
	if (!b.f_known) {
		st.f = v;
		b.f_known = true;
	}
	// Zero never replaces the norm: an earlier line may still.
	if (v != 0) {
		st.norm = v;
		st.norm_set = true;
		b.norm_known = true;
	}
}

// Reads the lines of the chunks before hi back, the latest first, as far
// as they count: from norm_lo on for the norm, from time_lo on for the
// time. The three are chunk edges, and no chunk between the lower one and
// hi has a closing marker in its view. Only a norm or a time marker can
// make its chunk count, so only those are followed to their chunks. Built
// into the judging of each closing line, where it runs for the norm alone.
[[gnu::always_inline]] inline void read_back(Window &w, size_t norm_lo, size_t time_lo, size_t hi,
                                             RunState &st)
{
	ReadBack back;
	back.norm_known = norm_lo >= hi;
	back.time_known = time_lo >= hi;
	size_t lo = std::min(norm_lo, time_lo);
	const char *blo = w.buf + lo, *bhi = w.buf + hi;
	for (size_t pos = hi; !read_back_done(back);) {
		size_t a = prev_anchor(w.anchors, lo, pos);
		if (a == SIZE_MAX)
			return;
		back.norm_known = back.norm_known || a < norm_lo;
		const MarkerCheck *mk = marker_check_at(w.buf + a, blo, bhi);
		bool wanted = mk && mk->marker != END_TEST_CASE &&
		              (mk->marker == CPU_REAL ? !back.time_known : !back.norm_known);
		if (!wanted) {
			pos = a;
			continue;
		}
		// The chunk of the marker's start, with every marker in it that
		// counts: the marker may yet be cut by its end, or give way to
		// another one. A near chunk has no room for a marker before it.
		// The bytes up to hi, a chunk edge after the marker, are there.
		size_t cs, ce, cut;
		Chunk ch;
		if (!cut_chunk(w, lo, *mk, a, true, cs, ce, ch, cut))
			return;
		back.norm_known = back.norm_known || cs < norm_lo;
		read_back_chunk(w.buf + cs, ch, st, back);
		pos = cs;
	}
}

// The same where the scan ends or the bytes go, out of the way of the
// closing lines' loop.
[[gnu::noinline]] inline void read_back_cold(Window &w, size_t norm_lo, size_t time_lo, size_t hi,
                                             RunState &st)
{
	read_back(w, norm_lo, time_lo, hi, st);
}

#endif
