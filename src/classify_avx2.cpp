#include "classify.h"

#include "markers.h"

#include <immintrin.h>

// The classifier on AVX2, 32 bytes a compare. This file alone is compiled
// for AVX2, and only runs where the processor has it: it holds nothing that
// another file could share.

namespace
{

std::uint64_t bits(__m256i lo, __m256i hi)
{
	return std::uint64_t(unsigned(_mm256_movemask_epi8(lo))) |
	       std::uint64_t(unsigned(_mm256_movemask_epi8(hi))) << 32;
}

__m256i load(const char *p)
{
	return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

} // namespace

void anchors_avx2(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers)
{
	const __m256i a = _mm256_set1_epi8(CLOSING_ANCHOR), b = _mm256_set1_epi8(OTHER_ANCHOR);
	for (size_t g = 0; g < groups; g++, p += 64) {
		__m256i lo = load(p), hi = load(p + 32);
		std::uint64_t c = bits(_mm256_cmpeq_epi8(lo, a), _mm256_cmpeq_epi8(hi, a));
		anchors[g] = c | bits(_mm256_cmpeq_epi8(lo, b), _mm256_cmpeq_epi8(hi, b));
		closers[g] = c;
	}
}

void edges_avx2(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul)
{
	const __m256i n = _mm256_set1_epi8('\n'), z = _mm256_setzero_si256();
	for (size_t g = 0; g < groups; g++, p += 64) {
		__m256i lo = load(p), hi = load(p + 32);
		lf[g] = bits(_mm256_cmpeq_epi8(lo, n), _mm256_cmpeq_epi8(hi, n));
		nul[g] = bits(_mm256_cmpeq_epi8(lo, z), _mm256_cmpeq_epi8(hi, z));
	}
}
