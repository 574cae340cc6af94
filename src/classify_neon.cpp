#include "classify.h"

#include "markers.h"

#include <arm_neon.h>

// The classifier on NEON, which every aarch64 processor has: 16 bytes a
// compare. NEON has no movemask; a group is loaded de-interleaved, so that
// lane j of vector k holds byte 4 j + k, and the four compares are folded by
// shift-and-insert into a nibble a lane, then narrowed to one 64-bit word.

namespace
{

// c[k] has lane j all ones where byte 4 j + k matched.
std::uint64_t bits(uint8x16_t c0, uint8x16_t c1, uint8x16_t c2, uint8x16_t c3)
{
	uint8x16_t t0 = vsriq_n_u8(c1, c0, 1); // bit 7: byte 4j+1; bits 6-0: 4j
	uint8x16_t t1 = vsriq_n_u8(c3, c2, 1); // bit 7: 4j+3; bits 6-0: 4j+2
	uint8x16_t t2 = vsriq_n_u8(t1, t0, 2); // bits 7-4: 4j+3, +2, +1, +0
	uint8x16_t t3 = vsriq_n_u8(t2, t2, 4); // the same nibble in both halves
	// Lanes 2i and 2i+1 narrowed to byte i: the high nibble of the first,
	// the low one of the second, so that bit n is byte n.
	uint8x8_t m = vshrn_n_u16(vreinterpretq_u16_u8(t3), 4);
	return vget_lane_u64(vreinterpret_u64_u8(m), 0);
}

} // namespace

void anchors_neon(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers)
{
	const uint8x16_t a = vdupq_n_u8(std::uint8_t(CLOSING_ANCHOR));
	const uint8x16_t b = vdupq_n_u8(std::uint8_t(OTHER_ANCHOR));
	for (size_t g = 0; g < groups; g++, p += 64) {
		uint8x16x4_t v = vld4q_u8(reinterpret_cast<const std::uint8_t *>(p));
		uint8x16_t x[4], y[4];
		for (int i = 0; i < 4; i++) {
			x[i] = vceqq_u8(v.val[i], a);
			y[i] = vorrq_u8(x[i], vceqq_u8(v.val[i], b));
		}
		anchors[g] = bits(y[0], y[1], y[2], y[3]);
		closers[g] = bits(x[0], x[1], x[2], x[3]);
	}
}

void edges_neon(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul)
{
	const uint8x16_t n = vdupq_n_u8('\n');
	for (size_t g = 0; g < groups; g++, p += 64) {
		uint8x16x4_t v = vld4q_u8(reinterpret_cast<const std::uint8_t *>(p));
		uint8x16_t l[4], z[4];
		for (int i = 0; i < 4; i++) {
			l[i] = vceqq_u8(v.val[i], n);
			z[i] = vceqzq_u8(v.val[i]);
		}
		lf[g] = bits(l[0], l[1], l[2], l[3]);
		nul[g] = bits(z[0], z[1], z[2], z[3]);
	}
}
