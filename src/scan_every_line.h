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

	// The sink said stop: only the end of the search that it awaits is
	// still told.
	bool muted = false;

	// Passes over the bytes before pos, telling of the end of the search
	// for a closing line's fields on the way; where ends, an open search
	// ends at pos. False when the sink said stop, or, muted, when the
	// search ended.
	bool pass_to(size_t pos, const RunState &st, bool ends = false)
	{
		size_t from = watch.pos + origin;
		size_t lfs = pos > from ? count_bits(lf, from, pos) : 0;
		size_t line_from = lfs ? last_bit(lf, from, pos) + 1 - origin : 0;
		size_t ended = watch_pass(watch, buf, pos - origin, len, lfs, line_from, ends);
		if (ended == SIZE_MAX)
			return true;
		Event ev;
		ev.kind = EV_FIELD;
		ev.outside = watch.found;
		if (watch.found)
			ev.findings = F_FIELD_OUTSIDE;
		if (watch.asked & ~watch.found & (1u << FIELD_NRM))
			ev.findings |= F_NO_EXPECTED;
		ev.offset = base + ended;
		ev.line = watch.case_line;
		bool go = sink.take(sink.ctx, ev, st);
		return go && !muted;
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
			// A field it lacks is told once: behind a NUL in it, before
			// it, or after it.
			const unsigned all = (1u << FIELDS) - 1;
			size_t nul = cs + ev.text_len;
			if (nul < ce)
				ev.hidden = fields_behind_nul(buf, nul - origin, ce - origin,
				                              all & ~ev.fields);
			if (ev.hidden)
				ev.findings |= F_FIELD_HIDDEN;
			unsigned before = fields_before(watch, buf, cs - origin);
			ev.outside = before & ~(ev.fields | ev.hidden);
			if (ev.outside)
				ev.findings |= F_FIELD_OUTSIDE;
			unsigned have = ev.fields | ev.hidden | before;
			ev.fields_later = want_fields(watch, buf, ce - origin, have);
			// Where the line ends here, what it lacks is known.
			if (!ev.fields_later && !(have & (1u << FIELD_NRM)))
				ev.findings |= F_NO_EXPECTED;
		}
		return sink.take(sink.ctx, ev, st);
	}
};

// After the sink said stop, the search for a closing line's fields that it
// awaits goes on, the sink told nothing else, to the search's end: where
// all are found, the line's end, or the next closing chunk in the line.
// True when it ended; false when it waits for more bytes.
inline bool finish_search(Window &w, Cursor &at, const RunState &st, LineTeller &lines)
{
	lines.follow(w);
	size_t line_end = first_bit(w.lf, at.next, w.len);
	for (;;) {
		size_t c = anchor_at_hand(w, w.closers, at.next);
		if (c == SIZE_MAX || c > line_end) {
			if (line_end == w.len)
				return false;
			lines.pass_to(line_end + 1, st);
			return true;
		}
		if (!holds_marker(CLOSING_CHECK, w.buf + c, w.buf + at.judged, w.buf + w.len)) {
			at.next = c + 1;
			continue;
		}
		size_t cs, ce, cut;
		Chunk ch;
		if (!cut_chunk(w, at.bound, CLOSING_CHECK, c, false, cs, ce, ch, cut)) {
			at.next = c;
			return false;
		}
		// Cut by the chunk's end, or behind a NUL: no closing chunk.
		if (!ch.first[END_TEST_CASE]) {
			at.next = c + 1;
			continue;
		}
		lines.pass_to(cs, st, true);
		return true;
	}
}

// The sink said stop, where judged bytes were judged: the scan ends, once
// the search for a closing line's fields that the sink awaits has ended.
// True when the scan ends; false when it waits for more bytes.
inline bool scan_stops(Window &w, Cursor &at, const RunState &st, LineTeller &lines,
                       ScanResult &res, size_t judged)
{
	res.stopped = true;
	res.stop = offset_of(w, judged);
	lines.muted = lines.watch.open;
	return !lines.muted || finish_search(w, at, st, lines);
}

// Judges every chunk with a marker that the bytes at hand hold whole, and
// hands it to the sink, which sees every line; true when the sink ended the
// scan.
inline bool judge_every_line(Window &w, Cursor &at, RunState &st, LineTeller &lines,
                             ScanResult &res)
{
	if (lines.muted)
		return finish_search(w, at, st, lines);
	lines.follow(w);
	for (;;) {
		size_t c = anchor_at_hand(w, w.anchors, at.next);
		if (c == SIZE_MAX)
			return false;
		const MarkerCheck *mk =
		    marker_check_at(w.buf + c, w.buf + at.judged, w.buf + w.len);
		if (!mk) {
			at.next = c + 1;
			if (cut_at_edge(w, c, at.judged) &&
			    !lines.tell_cut_marker(c - markers[END_TEST_CASE].at, st))
				return scan_stops(w, at, st, lines, res, at.judged);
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
		// Findings before the chunk see the state before it; a closing
		// chunk ends the search for the fields of the one before.
		Event ev;
		bool go = lines.pass_to(cs, st, ch.first[END_TEST_CASE] != nullptr);
		if (go) {
			judge_chunk(w.buf + cs, ch, st, ev);
			ev.offset = offset_of(w, cs);
			if (ev.kind != EV_NONE || ev.findings)
				go = lines.tell_chunk(cs, ce, ev, st);
			if (go && cut != SIZE_MAX)
				go = lines.tell_cut_marker(cut, st);
		}
		at.judged = at.bound = at.next = ce;
		if (!go)
			return scan_stops(w, at, st, lines, res, ce);
	}
}

// The bytes before to leave the scan, and the window keeps those from drop
// on: the sink hears of the end of a search among them, or at the end of
// the log. False when it said stop, or, muted, when the search ended.
inline bool leave_every_line(LineTeller &lines, size_t to, size_t drop, const RunState &st,
                             bool eof)
{
	if (!lines.pass_to(to, st, eof))
		return false;
	watch_drop(lines.watch, lines.buf, drop - lines.origin);
	return true;
}

#endif
