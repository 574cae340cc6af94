#ifndef NORMCHECK_SCAN_EVERY_LINE_H
#define NORMCHECK_SCAN_EVERY_LINE_H

#include "cut.h"
#include "judge.h"
#include "line_watch.h"
#include "markers.h"
#include "masks.h"
#include "sink.h"
#include "window.h"

#include <cstddef>
#include <cstdint>

// The scan for a sink that sees every line (--strict, a report): it visits
// every anchor in order, judges every chunk that holds a marker, and tells
// the sink each with its line number, counted from the line-end masks,
// which it marks over the whole window.

// The scan's side of a sink that asks for every line: each event gets the
// line of its position, passed over in order. The line watch counts from
// the window's start, origin; the positions here are the window's, whose
// line ends are all marked.
struct LineTeller {
	Sink sink;
	LineWatch watch;
	const char *buf = nullptr;
	const std::uint64_t *lf = nullptr;
	std::uint64_t base = 0;
	size_t len = 0;    // bytes in the window
	size_t origin = 0; // where the window starts

	// Takes the window as it stands after a read.
	void follow(Window &w)
	{
		need_edges(w, w.start, w.len);
		buf = w.buf + w.start;
		lf = w.lf;
		base = w.offset;
		len = w.len - w.start;
		origin = w.start;
	}

	// Passes over the bytes before pos, telling of a field that the last
	// closing line lacked on the way. False when the sink said stop.
	bool pass_to(size_t pos, const RunState &st)
	{
		size_t from = watch.pos + origin;
		size_t lfs = pos > from ? count_bits(lf, from, pos) : 0;
		size_t line_from = lfs ? last_bit(lf, from, pos) + 1 - origin : 0;
		size_t field = watch_pass(watch, buf, pos - origin, len, lfs, line_from);
		if (field == SIZE_MAX)
			return true;
		Event ev;
		ev.kind = EV_FIELD;
		ev.findings = F_FIELD_OUTSIDE;
		ev.outside = watch.found;
		ev.offset = base + field;
		ev.line = watch.case_line;
		return sink.take(sink.ctx, ev, st);
	}

	// A closing marker at m that no chunk holds whole.
	bool tell_cut_marker(size_t m, const RunState &st)
	{
		if (!pass_to(m, st))
			return false;
		Event ev;
		ev.kind = EV_MARKER;
		ev.findings = F_MARKER_CUT;
		ev.offset = base + (m - origin);
		ev.line = watch.lines + 1;
		return sink.take(sink.ctx, ev, st);
	}

	// The chunk [cs, ce), passed up to, and what judge_chunk made of it.
	bool tell_chunk(size_t cs, size_t ce, Event &ev, const RunState &st)
	{
		ev.line = watch.lines + 1;
		if (ev.kind == EV_CASE) {
			unsigned before = fields_before(watch, buf, cs - origin);
			ev.outside = before & ~ev.fields;
			if (ev.outside)
				ev.findings |= F_FIELD_OUTSIDE;
			want_fields(watch, buf, ce - origin, ev.fields | before);
		}
		return sink.take(sink.ctx, ev, st);
	}
};

// Judges every chunk with a marker that the bytes at hand hold whole, and
// hands it to the sink, which sees every line; true when the sink ended the
// scan.
inline bool judge_every_line(Window &w, Cursor &at, RunState &st, LineTeller &lines,
                             ScanResult &res)
{
	lines.follow(w);
	for (;;) {
		size_t c = anchor_at_hand(w, w.anchors, at.next);
		if (c == SIZE_MAX)
			return false;
		const MarkerCheck *mk =
		    marker_check_at(w.buf + c, w.buf + at.judged, w.buf + w.len);
		if (!mk) {
			if (cut_at_edge(w, c, at.judged) &&
			    !lines.tell_cut_marker(c - markers[END_TEST_CASE].at, st)) {
				res.stopped = true;
				res.stop = offset_of(w, at.judged);
				return true;
			}
			at.next = c + 1;
			continue;
		}
		// A marker: its chunk starts at the line's start or a multiple of
		// CHUNK after it, and holds no marker before this one, as the
		// search came this way. The sink also sees a closing marker that
		// the chunk's end cuts: the bytes after it must be there, up to
		// the end of the line at most.
		size_t cs, ce;
		size_t cut = SIZE_MAX; // a closing marker that the chunk's edge cuts
		Chunk ch;
		if (!cut_chunk(w, at.bound, *mk, c, true, cs, ce, ch, cut) ||
		    (!w.eof && w.buf[ce - 1] != '\n' && w.len - ce < TAIL && !line_ends(w, ce))) {
			at.next = c;
			return false;
		}
		Event ev;
		// Findings before the chunk see the state before it.
		bool go = lines.pass_to(cs, st);
		if (go) {
			judge_chunk(w.buf + cs, ch, st, ev);
			ev.offset = offset_of(w, cs);
			if (ev.kind != EV_NONE || ev.findings)
				go = lines.tell_chunk(cs, ce, ev, st);
			if (go && cut != SIZE_MAX)
				go = lines.tell_cut_marker(cut, st);
		}
		if (!go) {
			res.stopped = true;
			res.stop = offset_of(w, ce);
			return true;
		}
		at.judged = at.bound = at.next = ce;
	}
}

// The bytes before to leave the scan, and the window keeps those from drop
// on: the sink hears of a field found among them. False when it said stop.
inline bool leave_every_line(LineTeller &lines, size_t to, size_t drop, const RunState &st)
{
	if (!lines.pass_to(to, st))
		return false;
	watch_drop(lines.watch, lines.buf, drop - lines.origin);
	return true;
}

#endif
