#include "classify.h"

#include "markers.h"

#include <immintrin.h>

// The classifier on AVX-512 (its byte and word instructions, BW): a compare
// of 64 bytes gives a group's mask at once. This file alone is compiled for
// AVX-512, and only runs where the processor has it: it holds nothing that
// another file could share.

namespace
{

__m512i load(const char *p)
{
	return _mm512_loadu_si512(reinterpret_cast<const void *>(p));
}

} // namespace

void anchors_avx512(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers)
{
	const __m512i a = _mm512_set1_epi8(CLOSING_ANCHOR), b = _mm512_set1_epi8(OTHER_ANCHOR);
	for (size_t g = 0; g < groups; g++, p += 64) {
		__m512i x = load(p);
		std::uint64_t c = _mm512_cmpeq_epi8_mask(x, a);
		anchors[g] = c | _mm512_cmpeq_epi8_mask(x, b);
		closers[g] = c;
	}
}

void edges_avx512(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul)
{
	const __m512i n = _mm512_set1_epi8('\n');
	for (size_t g = 0; g < groups; g++, p += 64) {
		__m512i x = load(p);
		lf[g] = _mm512_cmpeq_epi8_mask(x, n);
		nul[g] = _mm512_testn_epi8_mask(x, x);
	}
}
