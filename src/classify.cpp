#include "classify.h"

// The choice of the classifier: the fastest that the processor runs, made
// at the first call through the two pointers. The program is linked
// statically, so the choice is made here rather than by the loader.

namespace
{

struct Path {
	const char *name;
	FindAnchors anchors;
	FindEdges edges;
};

const Path paths[CLASSIFIER_PATHS] = {
    {"scalar", anchors_scalar, edges_scalar},
#ifdef NORMCHECK_X86
    {"SSE2", anchors_sse2, edges_sse2},        {"AVX2", anchors_avx2, edges_avx2},
    {"AVX-512", anchors_avx512, edges_avx512},
#else
    {"SSE2", nullptr, nullptr},
    {"AVX2", nullptr, nullptr},
    {"AVX-512", nullptr, nullptr},
#endif
#ifdef NORMCHECK_ARM64
    {"NEON", anchors_neon, edges_neon}, // every aarch64 processor has it
#else
    {"NEON", nullptr, nullptr},
#endif
};

bool runs_here(ClassifierPath path)
{
	if (!paths[path].anchors)
		return false;
#ifdef NORMCHECK_X86
	__builtin_cpu_init();
	if (path == SSE2)
		return __builtin_cpu_supports("sse2");
	if (path == AVX2)
		return __builtin_cpu_supports("avx2");
	if (path == AVX512)
		return __builtin_cpu_supports("avx512bw");
#endif
	return true;
}

void choose()
{
	use_best_classifier();
}

void first_anchors(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers)
{
	choose();
	find_anchors(p, groups, anchors, closers);
}

void first_edges(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul)
{
	choose();
	find_edges(p, groups, lf, nul);
}

} // namespace

FindAnchors find_anchors = first_anchors;
FindEdges find_edges = first_edges;

const char *classifier_name(ClassifierPath path)
{
	return paths[path].name;
}

bool use_classifier(ClassifierPath path)
{
	if (!runs_here(path))
		return false;
	find_anchors = paths[path].anchors;
	find_edges = paths[path].edges;
	return true;
}

ClassifierPath use_best_classifier()
{
	int p = CLASSIFIER_PATHS - 1;
	while (p > SCALAR && !use_classifier(ClassifierPath(p)))
		p--;
	use_classifier(ClassifierPath(p));
	return ClassifierPath(p);
}
