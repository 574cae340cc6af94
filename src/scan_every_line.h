#ifndef NORMCHECK_SCAN_EVERY_LINE_H
#define NORMCHECK_SCAN_EVERY_LINE_H

#include "cut.h"
#include "judge.h"
#include "line_watch.h"
#include "markers.h"
#include "masks.h"
#include "read_back.h"
#include "sink.h"
#include "window.h"

#include <algorithm>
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

	// The last norm line judged since the last closing line, and whether
	// the sink was told of it: the norm lines of a stretch that ends in a
	// closing line are read back, not judged, so this is the last norm line
	// of the log once it ends.
	bool open_norm = false;
	bool open_told = false;
	Event open_event = {};

	// Notes a chunk just judged, to be told as ev, in the order of the lines.
	void note_line(const Event &ev)
	{
		if (ev.kind == EV_CASE) {
			open_norm = false;
		} else if (ev.kind == EV_NORM) {
			open_norm = true;
			open_told = ev.findings != 0;
			open_event = Event{};
			open_event.kind = EV_NORM;
			open_event.offset = ev.offset;
			open_event.line = watch.lines + 1;
		}
	}

	// At the end of the log: the last norm line, where no closing line
	// follows it and the sink has not heard of it.
	bool tell_open_norm(const RunState &st)
	{
		if (muted || !open_norm || open_told)
			return true;
		open_told = true;
		return sink.take(sink.ctx, open_event, st);
	}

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

	// The closing chunk [cs, ce), which ends its line, after the lines that
	// the watch has passed up to: lfs line ends lie between there and ce,
	// and no search is open. The watch passes over the chunk too.
	bool tell_quiet_chunk(size_t cs, size_t ce, size_t lfs, Event &ev, const RunState &st)
	{
		watch.lines += lfs - 1;
		watch.line_from = watch.pos = cs - origin;
		watch.gone = 0;
		watch.marker_gone = false;
		// What tell_chunk() would find: no NUL, no field of the line
		// before the chunk or after it.
		ev.line = watch.lines + 1;
		if (!(ev.fields & (1u << FIELD_NRM)))
			ev.findings |= F_NO_EXPECTED;
		bool go = sink.take(sink.ctx, ev, st);
		watch.lines++;
		watch.line_from = watch.pos = ce - origin;
		return go;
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
	size_t cs, ce;
	Chunk ch;
	switch (next_closing(w, at, line_end, cs, ce, ch)) {
	case CLOSING_FOUND:
		lines.pass_to(cs, st, true);
		return true;
	case CLOSING_WAIT:
		return false;
	case CLOSING_NONE:
		break;
	}
	if (line_end == w.len)
		return false;
	lines.pass_to(line_end + 1, st);
	return true;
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

// How the judging of chunk after chunk ended: at the place asked, waiting
// for more bytes, or with the scan.
enum EachChunk { EACH_REACHED, EACH_WAITS, EACH_ENDS };

// Judges every chunk with a marker that the bytes at hand hold whole, in
// order, and hands it to the sink, which sees every line, until the chunks
// judged reach until.
inline EachChunk judge_each_chunk(Window &w, Cursor &at, RunState &st, LineTeller &lines,
                                  ScanResult &res, size_t until)
{
	while (at.judged < until) {
		size_t c = anchor_at_hand(w, w.anchors, at.next);
		if (c == SIZE_MAX)
			return EACH_WAITS;
		const MarkerCheck *mk =
		    marker_check_at(w.buf + c, w.buf + at.judged, w.buf + w.len);
		if (!mk) {
			at.next = c + 1;
			if (cut_at_edge(w, c, at.judged) &&
			    !lines.tell_cut_marker(c - markers[END_TEST_CASE].at, st))
				return scan_stops(w, at, st, lines, res, at.judged) ? EACH_ENDS
				                                                    : EACH_WAITS;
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
			return EACH_WAITS;
		}
		// Findings before the chunk see the state before it; a closing
		// chunk ends the search for the fields of the one before.
		Event ev;
		bool go = lines.pass_to(cs, st, ch.first[END_TEST_CASE] != nullptr);
		if (go) {
			judge_chunk(w.buf + cs, ch, st, ev);
			ev.offset = offset_of(w, cs);
			lines.note_line(ev);
			if (ev.kind == EV_CASE || ev.findings)
				go = lines.tell_chunk(cs, ce, ev, st);
			if (go && cut != SIZE_MAX)
				go = lines.tell_cut_marker(cut, st);
		}
		at.judged = at.bound = at.next = ce;
		if (!go)
			return scan_stops(w, at, st, lines, res, ce) ? EACH_ENDS : EACH_WAITS;
	}
	return EACH_REACHED;
}

// The first anchor in [p, lim) that is not the closing marker's, or lim.
inline size_t next_other_anchor(const Window &w, size_t p, size_t lim)
{
	size_t g = p / GROUP;
	std::uint64_t x = (w.anchors[g] & ~w.closers[g]) & (~std::uint64_t(0) << (p % GROUP));
	while (!x) {
		if (++g * GROUP >= lim)
			return lim;
		x = w.anchors[g] & ~w.closers[g];
	}
	return std::min(g * GROUP + size_t(lowest_bit(x)), lim);
}

// The numbers of the last norm line and the last time line of a stretch
// that holds no finding: where each starts and its line ends, or null.
struct LastNumbers {
	const char *norm = nullptr, *norm_end = nullptr;
	const char *time = nullptr, *time_end = nullptr;
};

// Whether the lines [from, cs) before the closing chunk [cs, ce), and that
// chunk, surely hold no finding, told from the masks and the few norm and
// time lines among them: from starts a line and the chunk ends one, no
// search for a closing line's fields is open, no NUL byte lies among them,
// no two groups in a row lack a line end (so every line is shorter than a
// chunk, and is one), and the number of every norm and time line reads
// plainly; those of the last ones go to last, and the count of their line
// ends to lfs. The line ends of the window are marked.
inline bool quiet_stretch(Window &w, const LineTeller &lines, size_t from, size_t cs, size_t ce,
                          LastNumbers &last, size_t &lfs)
{
	if (lines.watch.open || w.buf[ce - 1] != '\n' ||
	    (w.buf[from - 1] != '\n' && offset_of(w, from) != 0))
		return false;
	size_t g0 = from / GROUP, g1 = (ce - 1) / GROUP, n = 0;
	std::uint64_t nul = 0, last_lf = 1, keep = ~low_bits_below64(from % GROUP);
	for (size_t g = g0; g <= g1; g++) {
		std::uint64_t lf = w.lf[g];
		if (!(lf | last_lf))
			return false;
		last_lf = lf;
		nul |= w.nul[g];
		// The line ends from from on; those from ce on go below.
		n += size_t(bit_count(lf & keep));
		keep = ~std::uint64_t(0);
	}
	if (nul && first_bit(w.nul, from, ce) < ce)
		return false;
	lfs = n - size_t(bit_count(w.lf[g1] & ~low_bits((ce - 1) % GROUP + 1)));
	for (size_t a = next_other_anchor(w, from, cs); a < cs;) {
		// A marker may hold its anchor byte more than once, the last of
		// them its anchor: an anchor close after a is tried first, so
		// that one look tells most lines. Where its marker starts after
		// a, or it has none, a is looked at itself.
		std::uint64_t close = near_bits(w.anchors, a + 1) & 0xFF;
		size_t b = close ? a + 1 + size_t(lowest_bit(close)) : a;
		const MarkerCheck *mk = marker_check_at(w.buf + b, w.buf + from, w.buf + cs);
		if (!mk || b - mk->at > a) {
			b = a;
			mk = marker_check_at(w.buf + a, w.buf + from, w.buf + cs);
		}
		if (!mk) {
			a = next_other_anchor(w, a + 1, cs);
			continue;
		}
		a = b;
		// Most lines end near their marker and hold no other anchor: the
		// marker is their first, and their number is all there is to see.
		Marker m = mk->marker;
		const char *after = w.buf + a + mk->tail, *end = nullptr, *num = nullptr;
		std::uint64_t lf = near_bits(w.lf, a) & low_bits_below64(NEAR_BITS);
		size_t lce = a + size_t(lowest_bit(lf | (std::uint64_t(1) << 63))) + 1;
		if (lf && !(near_bits(w.anchors, a + 1) & low_bits_below64(lce - a - 1))) {
			end = w.buf + lce;
			num = plain_number_alone(m, after, end);
		}
		if (!num) {
			size_t lcs, cut;
			Chunk ch;
			if (!cut_chunk(w, from, *mk, a, true, lcs, lce, ch, cut))
				return false;
			// With no NUL byte and no closing marker in view, the top
			// marker is a norm or time marker; the test keeps a wrong
			// turn from reading past the table.
			m = top_marker(ch);
			if (m == NO_MARKER || m == END_TEST_CASE)
				return false;
			after = ch.first[m] + markers[m].len;
			end = w.buf + lcs + ch.view;
			if (!(num = plain_number(m, after, end)))
				return false;
		}
		if (m == CPU_REAL) {
			last.time = num;
			last.time_end = end;
		} else {
			last.norm = num;
			last.norm_end = end;
		}
		a = next_other_anchor(w, lce, cs);
	}
	return true;
}

// Reads the last norm and time lines of a stretch [from, cs) that holds no
// finding into the run state, as read_back() would: a norm of zero leaves
// the earlier lines to it.
inline void read_last(Window &w, size_t from, size_t cs, const LastNumbers &last, RunState &st)
{
	double v;
	if (last.time) {
		read_padded_number(last.time, last.time_end, st.CPUT);
		st.time_seen = true;
	}
	if (!last.norm)
		return;
	read_padded_number(last.norm, last.norm_end, v);
	st.f = v;
	if (v != 0) {
		st.norm = v;
		st.norm_set = true;
	} else {
		read_back(w, from, cs, cs, st);
	}
}

// Judges every chunk with a marker that the bytes at hand hold whole, and
// hands it to the sink, which sees every line; true when the sink ended the
// scan. It goes from closing line to closing line, as the default scan
// does: where the lines before one surely hold no finding, those lines are
// read back as the default scan reads them, and their line ends counted;
// elsewhere, and after the last closing line at hand, every chunk is judged
// in order.
inline bool judge_every_line(Window &w, Cursor &at, RunState &st, LineTeller &lines,
                             ScanResult &res)
{
	if (lines.muted)
		return finish_search(w, at, st, lines);
	lines.follow(w);
	for (;;) {
		at.ahead = std::max(at.ahead, at.next);
		size_t c = anchor_at_hand(w, w.closers, at.ahead);
		if (c == SIZE_MAX)
			break;
		if (!holds_marker(CLOSING_CHECK, w.buf + c, w.buf + at.judged, w.buf + w.len)) {
			at.ahead = c + 1;
			continue;
		}
		size_t cs, ce, cut = SIZE_MAX;
		Chunk ch;
		if (!cut_chunk(w, at.bound, CLOSING_CHECK, c, true, cs, ce, ch, cut))
			break;
		LastNumbers last;
		size_t lfs;
		if (!ch.first[END_TEST_CASE] || cut != SIZE_MAX ||
		    !quiet_stretch(w, lines, at.bound, cs, ce, last, lfs)) {
			EachChunk e = judge_each_chunk(w, at, st, lines, res, ce);
			if (e != EACH_REACHED)
				return e == EACH_ENDS;
			continue;
		}
		lines.pass_to(at.bound, st);
		read_last(w, at.bound, cs, last, st);
		Event ev;
		close_test_case(w.buf + cs, ch.view, ch.first[END_TEST_CASE], st, ev);
		ev.offset = offset_of(w, cs);
		lines.note_line(ev);
		bool go = lines.tell_quiet_chunk(cs, ce, lfs, ev, st);
		at.judged = at.bound = at.next = at.ahead = ce;
		if (!go)
			return scan_stops(w, at, st, lines, res, ce);
	}
	return judge_each_chunk(w, at, st, lines, res, SIZE_MAX) == EACH_ENDS;
}

// The bytes before to leave the scan, and the window keeps those from drop
// on: the sink hears of the end of a search among them, or at the end of
// the log, where the scan's result gets its last line if that is a marker's
// without its line end. False when it said stop, or, muted, when the search
// ended.
inline bool leave_every_line(LineTeller &lines, size_t to, size_t drop, const RunState &st,
                             bool eof, ScanResult &res)
{
	if (!lines.pass_to(to, st, eof))
		return false;
	if (eof && !res.stopped)
		res.open_line = open_marker_line(lines.watch, lines.buf);
	watch_drop(lines.watch, lines.buf, drop - lines.origin);
	return !eof || lines.tell_open_norm(st);
}

#endif
