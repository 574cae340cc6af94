#ifndef NORMCHECK_MASKS_H
#define NORMCHECK_MASKS_H

#include "markers.h"
#include "window.h"
#include "word.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The questions the scan asks of the window's masks, a bit a byte: the bits
// from a position on, the first, the last and the count of the set bits of
// a stretch, and the walks over the anchors.

// The 64 bits of the masks m from position pos on.
inline std::uint64_t bits_at(const std::uint64_t *m, size_t pos)
{
	size_t g = pos / GROUP, sh = pos % GROUP;
	return (m[g] >> sh) | ((m[g + 1] << 1) << (GROUP - 1 - sh));
}

// At least 56 bits of the masks m from position pos on, fewer loads than
// bits_at() takes where the machine is little-endian: the masks' bytes then
// follow their bits.
constexpr size_t NEAR_BITS = 56;

inline std::uint64_t near_bits(const std::uint64_t *m, size_t pos)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	return load_le64(reinterpret_cast<const char *>(m) + pos / 8) >> (pos % 8);
#else
	return bits_at(m, pos);
#endif
}

// The low n bits of a word, n from 0 to 64.
inline std::uint64_t low_bits(size_t n)
{
	return n < GROUP ? (std::uint64_t(1) << n) - 1 : ~std::uint64_t(0);
}

// The same for n below 64, a step less.
inline std::uint64_t low_bits_below64(size_t n)
{
	return (std::uint64_t(1) << n) - 1;
}

// The first set bit of the masks in [from, to), or to: for short stretches.
inline size_t first_bit(const std::uint64_t *m, size_t from, size_t to)
{
	for (; from < to; from += GROUP) {
		std::uint64_t x = bits_at(m, from) & low_bits(to - from);
		if (x)
			return from + size_t(lowest_bit(x));
	}
	return to;
}

// The last set bit of the masks in [from, to), or to; from is 64 or more.
inline size_t last_bit(const std::uint64_t *m, size_t from, size_t to)
{
	for (size_t hi = to; hi > from; hi -= std::min(hi - from, GROUP)) {
		std::uint64_t x =
		    bits_at(m, hi - GROUP) & ~low_bits(GROUP - std::min(hi - from, GROUP));
		if (x)
			return hi - GROUP + size_t(highest_bit(x));
	}
	return to;
}

// The count of set bits of the masks m in [from, to).
inline size_t count_bits(const std::uint64_t *m, size_t from, size_t to)
{
	size_t n = 0;
	while (from < to) {
		size_t take = std::min(GROUP - from % GROUP, to - from);
		n += size_t(bit_count((m[from / GROUP] >> (from % GROUP)) & low_bits(take)));
		from += take;
	}
	return n;
}

// The next anchor at or after p, or lim; most groups hold none, and are
// passed over four at a time.
inline size_t next_anchor(const std::uint64_t *anchors, size_t p, size_t lim)
{
	size_t g = p / GROUP, end = (lim + GROUP - 1) / GROUP;
	std::uint64_t w = anchors[g] & (~std::uint64_t(0) << (p % GROUP));
	while (!w) {
		if (++g >= end)
			return lim;
		while (g + 4 <= end &&
		       !(anchors[g] | anchors[g + 1] | anchors[g + 2] | anchors[g + 3]))
			g += 4;
		w = anchors[g];
	}
	return std::min(g * GROUP + size_t(lowest_bit(w)), lim);
}

// The last anchor in [lo, p), or SIZE_MAX.
inline size_t prev_anchor(const std::uint64_t *anchors, size_t lo, size_t p)
{
	if (p <= lo)
		return SIZE_MAX;
	size_t g = (p - 1) / GROUP, glo = lo / GROUP;
	std::uint64_t x = anchors[g] & low_bits((p - 1) % GROUP + 1);
	while (!x) {
		if (g == glo)
			return SIZE_MAX;
		x = anchors[--g];
	}
	size_t a = g * GROUP + size_t(highest_bit(x));
	return a >= lo ? a : SIZE_MAX;
}

// Whether a line ends in buf[from, len).
inline bool line_ends(Window &w, size_t from)
{
	need_edges(w, from, w.len);
	return first_bit(w.lf, from, w.len) < w.len;
}

// The next anchor of masks from next on that the bytes at hand can tell,
// or SIZE_MAX, with next there, where it waits for more of them.
inline size_t anchor_at_hand(Window &w, const std::uint64_t *masks, size_t &next)
{
	size_t lim = w.eof ? w.len : w.len + 1 - TAIL;
	size_t c = next_anchor(masks, next, w.len);
	// An anchor too near the end to tell its marker waits for more bytes,
	// unless its line has ended: a pipe's last line is judged as soon as it
	// has arrived.
	if (c >= lim && (c == w.len || !line_ends(w, c))) {
		next = c;
		return SIZE_MAX;
	}
	return c;
}

#endif
