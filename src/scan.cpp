#include "scan.h"

#include "lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// The fast path. Every marker holds an anchor, a 'D' or an 'R', so the scan
// jumps from anchor to anchor with memchr, and works out the edges of a chunk
// only for the few that hold a whole marker; handle_chunk() does the rest.

namespace
{

// An anchor needs this many bytes after it to tell whether a marker holds it.
constexpr size_t TAIL = 12;
// At most this much of an unfinished chunk is carried into the next read.
constexpr size_t CARRY = 4 * CHUNK;

const char *find_byte(const char *p, const char *end, char c)
{
	return static_cast<const char *>(std::memchr(p, c, size_t(end - p)));
}

// The start of the chunk that holds position s, given a chunk edge at bound
// or before: the chunks of a line follow its start in steps of CHUNK.
size_t chunk_start(const char *buf, size_t bound, size_t s)
{
	// Lines are short as a rule: look back a little first, then forward
	// from the edge at memchr speed for a long line.
	size_t near = s - std::min(s - bound, CHUNK);
	size_t line = s;
	while (line > near && buf[line - 1] != '\n')
		line--;
	if (line == near) {
		line = bound;
		for (const char *p = buf + bound; (p = find_byte(p, buf + near, '\n')); p++)
			line = size_t(p - buf) + 1;
	}
	return s - line < CHUNK ? line : line + (s - line) / CHUNK * CHUNK;
}

// The next 'D' and the next 'R' at or after where the search stands, or the
// end of the bytes: each is looked for again only once the search passes it.
struct Anchors {
	const char *d = nullptr, *r = nullptr;

	const char *next(const char *p, const char *end)
	{
		if (d < p)
			d = (d = find_byte(p, end, 'D')) ? d : end;
		if (r < p)
			r = (r = find_byte(p, end, 'R')) ? r : end;
		return std::min(d, r);
	}
};

// The first NUL at or after a position, looked for again only once passed.
struct Nul {
	size_t from = SIZE_MAX, at = 0;

	size_t next(const char *buf, size_t p, size_t len)
	{
		if (p < from || p > at) {
			const char *z = find_byte(buf + p, buf + len, '\0');
			from = p;
			at = z ? size_t(z - buf) : len;
		}
		return at;
	}
};

// The end of the chunk that starts at cs and holds no LF before c; false
// when the bytes end first and more may follow.
bool chunk_end(const char *buf, size_t cs, size_t c, size_t len, bool eof, size_t &ce)
{
	size_t limit = cs + CHUNK, stop = std::min(limit, len);
	// c lies beyond the chunk when the chunk's edge cuts the marker.
	const char *lf = c < stop ? find_byte(buf + c, buf + stop, '\n') : nullptr;
	if (lf)
		ce = size_t(lf - buf) + 1;
	else if (limit <= len)
		ce = limit;
	else if (eof)
		ce = len;
	else
		return false;
	return true;
}

} // namespace

namespace
{

// A few bytes before the kept chunk stay in the window, so that a closing
// marker or a field cut by its edge is still seen as one.
constexpr size_t MARGIN = 16;

// The scan's side of a sink that asks for every line: each event gets the
// line of its position, passed over in order.
struct Hand {
	Sink sink;
	LineWatch watch;
	const char *buf;
	std::uint64_t base;
	size_t len; // bytes in the window

	// Passes over the bytes before pos, telling of a field that the last
	// closing line lacked on the way. False when the sink said stop.
	bool pass(size_t pos, const RunState &st)
	{
		size_t field = watch_pass(watch, buf, pos, len);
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
		ev.offset = base + m;
		ev.line = watch.lines + 1;
		return sink.take(sink.ctx, ev, st);
	}

	// The chunk [cs, ce), passed up to, and what handle_chunk made of it.
	bool chunk(size_t cs, size_t ce, Event &ev, const RunState &st)
	{
		ev.line = watch.lines + 1;
		if (ev.kind == EV_CASE) {
			unsigned before = fields_before(watch, buf, cs);
			ev.outside = before & ~ev.fields;
			if (ev.outside)
				ev.findings |= F_FIELD_OUTSIDE;
			want_fields(watch, buf, ce, ev.fields | before);
		}
		return sink.take(sink.ctx, ev, st);
	}
};

// The closing marker that has its anchor at a and starts before lo, where a
// chunk edge lies: one that no chunk holds whole.
bool cut_at_edge(const char *a, const char *lo, const char *buf, const char *end)
{
	return *a == 'D' && size_t(a - lo) < marker_text[END_TEST_CASE].at &&
	       marker_if<END_TEST_CASE>(a, buf, end) == END_TEST_CASE;
}

} // namespace

ScanResult scan_log(Source src, RunState &st, Sink sink, size_t block)
{
	ScanResult res;
	std::vector<char> store(block + CARRY + MARGIN);
	char *buf = store.data();
	size_t len = 0;         // bytes in buf
	std::uint64_t base = 0; // offset of buf[0] in the log
	size_t bound = 0;       // a chunk edge at or before r
	size_t r = 0;           // every marker that starts before r is judged
	size_t cpos = 0;        // the search for anchors goes on from here
	bool eof = false;
	Hand hand{sink, LineWatch{}, buf, 0, 0};
	bool every = sink.every_line;
	for (;;) {
		const char *end = buf + len;
		const char *lim = eof ? end : end - std::min(len, TAIL);
		hand.base = base;
		hand.len = len;
		Anchors anchors;
		Nul nul;
		for (;;) {
			const char *c = anchors.next(buf + cpos, end);
			// An anchor too near the end to tell its marker waits for
			// more bytes, unless its line has ended: a pipe's last
			// line is judged as soon as it has arrived.
			if (c >= lim && (c == end || !find_byte(c, end, '\n'))) {
				cpos = size_t(c - buf);
				break;
			}
			Marker k = marker_at(c, buf + r, end);
			if (k == NO_MARKER) {
				if (every && cut_at_edge(c, buf + r, buf, end) &&
				    !hand.cut_marker(
				        size_t(c - buf) - marker_text[END_TEST_CASE].at, st)) {
					res.stopped = true;
					res.stop = base + r;
					return res;
				}
				cpos = size_t(c - buf) + 1;
				continue;
			}
			// A marker: its chunk starts at the line's start or a
			// multiple of CHUNK after it, and holds no marker before
			// this one, as the search came this way.
			size_t cs = chunk_start(buf, bound, size_t(c - buf) - marker_text[k].at);
			size_t ce;
			// A sink that asks for every line also sees a closing
			// marker that the chunk's end cuts: the bytes after it
			// must be there, up to the end of the line at most.
			if (!chunk_end(buf, cs, size_t(c - buf), len, eof, ce) ||
			    (every && !eof && buf[ce - 1] != '\n' && len - ce < TAIL &&
			     !find_byte(buf + ce, end, '\n'))) {
				cpos = size_t(c - buf);
				break;
			}
			Chunk ch{ce - cs, 0, {}};
			size_t cut = SIZE_MAX; // a closing marker that the chunk's edge cuts
			for (const char *x = c; x < buf + ce; x = anchors.next(x + 1, end)) {
				Marker m = marker_at(x, buf + cs, buf + ce);
				if (m != NO_MARKER && !ch.first[m])
					ch.first[m] = x - marker_text[m].at;
				else if (m == NO_MARKER && every && *x == 'D' &&
				         marker_at(x, buf + cs, end) == END_TEST_CASE)
					cut = size_t(x - buf) - marker_text[END_TEST_CASE].at;
			}
			ch.view = std::min(nul.next(buf, cs, len), ce) - cs;
			Event ev;
			ev.offset = base + cs;
			// Findings before the chunk see the state before it.
			bool go = !every || hand.pass(cs, st);
			if (go) {
				handle_chunk(buf + cs, ch, st, ev);
				if (every) {
					if (ev.kind != EV_NONE || ev.findings)
						go = hand.chunk(cs, ce, ev, st);
					if (go && cut != SIZE_MAX)
						go = hand.cut_marker(cut, st);
				} else if (ev.kind == EV_CASE) {
					go = sink.take(sink.ctx, ev, st);
				}
			}
			if (!go) {
				res.stopped = true;
				res.stop = base + ce;
				return res;
			}
			r = bound = cpos = ce;
		}
		if (eof) {
			if (every && !hand.pass(len, st))
				res.stopped = true;
			res.stop = base + len;
			return res;
		}
		// Keep the chunk that holds cpos: a marker not yet judged that
		// starts before that chunk is cut by its edge and counts for
		// nothing. A margin before it shows what was cut.
		size_t keep = chunk_start(buf, bound, cpos);
		size_t drop = keep - std::min(keep, MARGIN);
		if (every) {
			if (!hand.pass(keep, st)) {
				res.stopped = true;
				res.stop = base + keep;
				return res;
			}
			watch_drop(hand.watch, buf, drop);
		}
		std::memmove(buf, buf + drop, len - drop);
		len -= drop;
		base += drop;
		r = std::max(r, keep) - drop;
		cpos -= drop;
		bound = keep - drop;
		long long n = src.read(src.ctx, buf + len, std::min(block, store.size() - len),
		                       &res.read_error);
		if (n > 0)
			len += size_t(n);
		else
			eof = true;
	}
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
