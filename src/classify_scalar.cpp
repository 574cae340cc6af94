#include "classify.h"

#include "markers.h"

// The portable classifier, a byte at a time: what every platform builds,
// and what the SIMD ones are held to.

void anchors_scalar(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers)
{
	for (size_t g = 0; g < groups; g++, p += 64) {
		std::uint64_t a = 0, b = 0;
		for (int i = 0; i < 64; i++) {
			a |= std::uint64_t(p[i] == CLOSING_ANCHOR) << i;
			b |= std::uint64_t(p[i] == OTHER_ANCHOR) << i;
		}
		anchors[g] = a | b;
		closers[g] = a;
	}
}

void edges_scalar(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul)
{
	for (size_t g = 0; g < groups; g++, p += 64) {
		std::uint64_t l = 0, z = 0;
		for (int i = 0; i < 64; i++) {
			l |= std::uint64_t(p[i] == '\n') << i;
			z |= std::uint64_t(p[i] == '\0') << i;
		}
		lf[g] = l;
		nul[g] = z;
	}
}
