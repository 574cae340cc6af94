/*
 * Turns each 64-byte group into two 64-bit masks, bit i standing for byte i, by four 16-byte
 * compares whose results bits() packs together.
 */
#include "classify.h"

#include "markers.h"

#include <emmintrin.h>

// The classifier on SSE2, the x86 baseline: 16 bytes a compare.

namespace
{

// Byte i of a lands in bit i, of b in bit 16 + i, and so on: a match at byte 37 of a group is byte
// 5 of c and sets bit 37. Each part is widened first, as the shifts go past 32 bits.
std::uint64_t bits(__m128i a, __m128i b, __m128i c, __m128i d)
{
	return std::uint64_t(unsigned(_mm_movemask_epi8(a))) |
	       std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16 |
	       std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32 |
	       std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48;
}

// The unaligned load lets p start at any address.
__m128i load(const char *p)
{
	return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

} // namespace

void anchors_sse2(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers)
{
	const __m128i a = _mm_set1_epi8(CLOSING_ANCHOR), b = _mm_set1_epi8(OTHER_ANCHOR);
	for (size_t g = 0; g < groups; g++, p += 64) {
		__m128i x[4], y[4];
		for (int i = 0; i < 4; i++) {
			__m128i v = load(p + 16 * i);
			x[i] = _mm_cmpeq_epi8(v, a);
			y[i] = _mm_cmpeq_epi8(v, b);
		}
		std::uint64_t c = bits(x[0], x[1], x[2], x[3]);
		anchors[g] = c | bits(y[0], y[1], y[2], y[3]);
		closers[g] = c;
	}
}

void edges_sse2(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul)
{
	const __m128i n = _mm_set1_epi8('\n'), z = _mm_setzero_si128();
	for (size_t g = 0; g < groups; g++, p += 64) {
		__m128i l[4], u[4];
		for (int i = 0; i < 4; i++) {
			__m128i v = load(p + 16 * i);
			l[i] = _mm_cmpeq_epi8(v, n);
			u[i] = _mm_cmpeq_epi8(v, z);
		}
		lf[g] = bits(l[0], l[1], l[2], l[3]);
		nul[g] = bits(u[0], u[1], u[2], u[3]);
	}
}
