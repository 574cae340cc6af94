#include "scan.h"

#include "cut.h"
#include "judge.h"
#include "lines.h"
#include "masks.h"
#include "read_back.h"
#include "window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The fast path. Every marker holds an anchor; the classifier marks the
// anchors of each read in one pass, and the scan visits only those. Around
// the few that begin a whole marker it works out the chunk's edges from the
// line ends and NUL bytes, which the classifier marks there on demand;
// judge_chunk() does the rest.
//
// A sink that sees closing lines alone needs of the lines between two of
// them only the last few that count: the scan then visits the closing
// marker's anchors alone, and before each closing line reads the lines
// since the last one back, the latest first, as far as they count.

namespace
{

// A few bytes before the kept chunk stay in the window, so that a closing
// marker or a field cut by its edge is still seen as one.
constexpr size_t MARGIN = 16;

// The scan's side of a sink that asks for every line: each event gets the
// line of its position, passed over in order. The line watch counts from
// the window's start, origin; the positions here are the window's, whose
// line ends are all marked.
struct Hand {
	Sink sink;
	LineWatch watch;
	const char *buf;
	const std::uint64_t *lf;
	std::uint64_t base;
	size_t len;    // bytes in the window
	size_t origin; // where the window starts

	void follow(Window &w)
	{
		if (sink.every_line)
			need_edges(w, w.start, w.len);
		buf = w.buf + w.start;
		lf = w.lf;
		base = w.offset;
		len = w.len - w.start;
		origin = w.start;
	}

	// Passes over the bytes before pos, telling of a field that the last
	// closing line lacked on the way. False when the sink said stop.
	bool pass(size_t pos, const RunState &st)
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
	bool cut_marker(size_t m, const RunState &st)
	{
		if (!pass(m, st))
			return false;
		Event ev;
		ev.kind = EV_MARKER;
		ev.findings = F_MARKER_CUT;
		ev.offset = base + (m - origin);
		ev.line = watch.lines + 1;
		return sink.take(sink.ctx, ev, st);
	}

	// The chunk [cs, ce), passed up to, and what judge_chunk made of it.
	bool chunk(size_t cs, size_t ce, Event &ev, const RunState &st)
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
bool judge_window(Window &w, Cursor &at, RunState &st, Hand &hand, ScanResult &res)
{
	for (;;) {
		size_t c = anchor_at_hand(w, w.anchors, at.next);
		if (c == SIZE_MAX)
			return false;
		const MarkerCheck *mk = marker_check_at(w.buf + c, w.buf + at.r, w.buf + w.len);
		if (!mk) {
			if (cut_at_edge(w, c, at.r) &&
			    !hand.cut_marker(c - markers[END_TEST_CASE].at, st)) {
				res.stopped = true;
				res.stop = offset_of(w, at.r);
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
		bool go = hand.pass(cs, st);
		if (go) {
			judge_chunk(w.buf + cs, ch, st, ev);
			ev.offset = offset_of(w, cs);
			if (ev.kind != EV_NONE || ev.findings)
				go = hand.chunk(cs, ce, ev, st);
			if (go && cut != SIZE_MAX)
				go = hand.cut_marker(cut, st);
		}
		if (!go) {
			res.stopped = true;
			res.stop = offset_of(w, ce);
			return true;
		}
		at.r = at.bound = at.next = ce;
	}
}

// Judges every closing chunk that the bytes at hand hold whole, with the
// lines before it read back first for the norm, and hands it to the sink,
// which sees closing lines alone; true when the sink ended the scan. The
// time is read back only where the scan ends or the bytes go: no closing
// line needs it.
bool judge_closings(Window &w, Cursor &at, RunState &st, Sink &sink, ScanResult &res)
{
	for (;;) {
		size_t c = anchor_at_hand(w, w.closers, at.next);
		if (c == SIZE_MAX)
			return false;
		if (!holds_marker(CLOSING_CHECK, w.buf + c, w.buf + at.r, w.buf + w.len)) {
			at.next = c + 1;
			continue;
		}
		// A closing marker: no closing marker lies between it and the
		// chunk edge at bound.
		size_t cs, ce, cut;
		Chunk ch;
		if (!cut_chunk(w, at.bound, CLOSING_CHECK, c, false, cs, ce, ch, cut)) {
			at.next = c;
			return false;
		}
		// Cut by the chunk's end, or behind a NUL: no closing line, and
		// read back with the lines around it.
		if (!ch.first[END_TEST_CASE]) {
			at.next = c + 1;
			continue;
		}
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
		at.r = at.bound = at.next = ce;
	}
}

} // namespace

ScanResult scan_log(Source src, RunState &st, Sink sink, size_t block)
{
	ScanResult res;
	Window w;
	open_window(w, block);
	Cursor at{w.start, w.start, w.start, w.start};
	Hand hand{sink, LineWatch{}, nullptr, nullptr, 0, 0, 0};
	bool every = sink.every_line;
	for (;;) {
		hand.follow(w);
		if (every ? judge_window(w, at, st, hand, res)
		          : judge_closings(w, at, st, sink, res))
			break;
		if (w.eof) {
			if (!every)
				read_back_cold(w, at.bound, at.time, w.len, st);
			else if (!hand.pass(w.len, st))
				res.stopped = true;
			res.stop = offset_of(w, w.len);
			break;
		}
		// Keep the chunk that holds the search's place: a marker not yet
		// judged that starts before that chunk is cut by its edge and
		// counts for nothing. A margin before it shows what was cut.
		size_t keep = chunk_start(w, at.bound, at.next);
		size_t drop = keep - std::min(keep - w.start, MARGIN);
		if (every) {
			if (!hand.pass(keep, st)) {
				res.stopped = true;
				res.stop = offset_of(w, keep);
				break;
			}
			watch_drop(hand.watch, hand.buf, drop - w.start);
		} else {
			// The lines before the kept chunk are about to go.
			read_back_cold(w, at.bound, at.time, keep, st);
		}
		size_t shift = refill(w, src, drop, block, &res.read_error);
		at.r = std::max(at.r, keep) - shift;
		at.bound = at.time = keep - shift;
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
