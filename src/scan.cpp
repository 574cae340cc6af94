#include "scan.h"

#include <algorithm>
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

// The next anchor at or after p, and before end.
struct Anchors {
	const char *d, *r;
};

void find_anchors(Anchors &a, const char *p, const char *end)
{
	if (a.d < p)
		a.d = (a.d = find_byte(p, end, 'D')) ? a.d : end;
	if (a.r < p)
		a.r = (a.r = find_byte(p, end, 'R')) ? a.r : end;
}

} // namespace

ScanResult scan_log(Source src, RunState &st, size_t block)
{
	ScanResult res;
	std::vector<char> store(block + CARRY);
	char *buf = store.data();
	size_t len = 0;         // bytes in buf
	std::uint64_t base = 0; // offset of buf[0] in the log
	size_t bound = 0;       // a chunk edge at or before r
	size_t r = 0;           // every marker that starts before r is judged
	size_t cpos = 0;        // the search for anchors goes on from here
	bool eof = false;
	for (;;) {
		const char *lim = buf + (eof ? len : len - std::min(len, TAIL));
		Anchors a{nullptr, nullptr};
		while (buf + cpos < lim) {
			find_anchors(a, buf + cpos, lim);
			const char *c = std::min(a.d, a.r);
			if (c == lim) {
				cpos = size_t(lim - buf);
				break;
			}
			Marker k = marker_at(c, buf + r, buf + len);
			if (k == NO_MARKER) {
				cpos = size_t(c - buf) + 1;
				continue;
			}
			size_t cs = chunk_start(buf, bound, size_t(c - buf) - marker_text[k].at);
			Chunk ch;
			if (!cut_chunk(buf + cs, len - cs, eof, ch)) {
				cpos = size_t(c - buf);
				break;
			}
			size_t ce = cs + ch.len;
			if (handle_chunk(buf + cs, ch, st, res.message)) {
				res.failed = true;
				res.stop = base + ce;
				return res;
			}
			r = bound = cpos = ce;
		}
		if (eof) {
			res.stop = base + len;
			return res;
		}
		// Keep the chunk that holds cpos: a marker not yet judged that
		// starts before that chunk is cut by its edge and counts for
		// nothing.
		size_t keep = chunk_start(buf, bound, cpos);
		std::memmove(buf, buf + keep, len - keep);
		len -= keep;
		base += keep;
		r = std::max(r, keep) - keep;
		cpos -= keep;
		bound = 0;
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

ScanResult scan_bytes(const char *data, size_t n, RunState &st, size_t block)
{
	Memory m{data, n};
	// A buffer no larger than the bytes keeps small scans cheap.
	return scan_log(Source{read_memory, &m}, st, std::max<size_t>(1, std::min(block, n)));
}
