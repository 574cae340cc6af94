#include "classify.h"
#include "each_classifier.h"
#include "markers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

// Bytes that are hard on a classifier: anchors, line ends and NUL in runs
// and alone, bytes one off them, and bytes of 128 and above, whose high bit
// is what a SIMD compare's mask is made of.
std::vector<char> hard_bytes(std::mt19937_64 &rng, size_t groups)
{
	const char pick[] = {CLOSING_ANCHOR,
	                     OTHER_ANCHOR,
	                     '\n',
	                     '\0',
	                     char(CLOSING_ANCHOR + 1),
	                     char(OTHER_ANCHOR - 1),
	                     '\v',
	                     '\x01',
	                     '\x80',
	                     '\xff',
	                     char(CLOSING_ANCHOR | 0x80),
	                     char('\n' | 0x80),
	                     'x'};
	std::vector<char> b(groups * 64);
	for (char &c : b)
		c = rng() % 3 ? pick[rng() % sizeof pick] : char(rng());
	return b;
}

// The masks by definition: bit i of group g for byte 64 g + i.
std::uint64_t want_mask(const std::vector<char> &b, size_t g, bool (*is)(char))
{
	std::uint64_t m = 0;
	for (int i = 0; i < 64; i++)
		m |= std::uint64_t(is(b[64 * g + size_t(i)])) << i;
	return m;
}

bool is_anchor(char c)
{
	return c == CLOSING_ANCHOR || c == OTHER_ANCHOR;
}

bool is_closer(char c)
{
	return c == CLOSING_ANCHOR;
}

bool is_lf(char c)
{
	return c == '\n';
}

bool is_nul(char c)
{
	return c == '\0';
}

TEST(Classify, EveryPathMarksTheBytes)
{
	std::mt19937_64 rng(64);
	int ran = each_classifier([&](const char *path) {
		for (int round = 0; round < 200; round++) {
			size_t groups = 1 + rng() % 40;
			std::vector<char> b = hard_bytes(rng, groups);
			// An offset into the buffer, as the scan's groups need not
			// start on an aligned address in every build.
			size_t skew = rng() % 2 ? 0 : 64 * (rng() % groups);
			size_t n = groups - skew / 64;
			std::vector<std::uint64_t> a(n), d(n), lf(n), nul(n);
			find_anchors(b.data() + skew, n, a.data(), d.data());
			find_edges(b.data() + skew, n, lf.data(), nul.data());
			for (size_t g = 0; g < n; g++) {
				size_t at = g + skew / 64;
				ASSERT_EQ(a[g], want_mask(b, at, is_anchor))
				    << path << ", group " << g;
				ASSERT_EQ(d[g], want_mask(b, at, is_closer))
				    << path << ", group " << g;
				ASSERT_EQ(lf[g], want_mask(b, at, is_lf))
				    << path << ", group " << g;
				ASSERT_EQ(nul[g], want_mask(b, at, is_nul))
				    << path << ", group " << g;
			}
		}
	});
	EXPECT_GE(ran, 1);
}

// An x86 processor runs SSE2 at least, and the build has it, so the tests
// of every path there reach SIMD code.
TEST(Classify, SimdRunsOnX86)
{
#if defined(__x86_64__) || defined(__i386__)
	EXPECT_TRUE(use_classifier(SSE2));
	EXPECT_GE(each_classifier([](const char *) {}), 2);
#endif
	EXPECT_TRUE(use_classifier(SCALAR));
	use_best_classifier();
}

// Every aarch64 processor has NEON, and the build picks it there, so the
// tests of every path run it beside the scalar one.
TEST(Classify, NeonRunsOnAarch64)
{
#ifdef __aarch64__
	EXPECT_EQ(use_best_classifier(), NEON);
	EXPECT_EQ(each_classifier([](const char *) {}), 2);
#else
	EXPECT_FALSE(use_classifier(NEON));
	use_best_classifier();
#endif
}

} // namespace
