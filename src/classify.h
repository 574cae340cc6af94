#ifndef NORMCHECK_CLASSIFY_H
#define NORMCHECK_CLASSIFY_H

#include <cstddef>
#include <cstdint>

// The byte classifier: which bytes of the log the scan has to look at, as
// bit masks. It works on groups of 64 bytes; bit i of a group's word stands
// for the group's byte i. The bytes of every group handed over must be
// readable in full.

// Marks the anchors (the markers' rare bytes) of groups [0, groups) from p,
// and apart the closing marker's, which no other marker has.
using FindAnchors = void (*)(const char *p, size_t groups, std::uint64_t *anchors,
                             std::uint64_t *closers);
// Marks the line ends and the NUL bytes of groups [0, groups) from p.
using FindEdges = void (*)(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul);

// The classifier in use: at the first call, the fastest that this
// processor runs.
extern FindAnchors find_anchors;
extern FindEdges find_edges;

// The ways to classify; each gives the same masks.
enum ClassifierPath { SCALAR, SSE2, AVX2, AVX512, NEON, CLASSIFIER_PATHS };

const char *classifier_name(ClassifierPath path);

// Makes path the classifier in use; false, changing nothing, when this
// build or processor cannot run it.
bool use_classifier(ClassifierPath path);

// Makes the fastest path that this processor runs the classifier in use.
ClassifierPath use_best_classifier();

// The implementations, each in a file of its own; the build adds the SIMD
// ones, and defines NORMCHECK_X86 or NORMCHECK_ARM64, where the target is
// x86 or aarch64.
void anchors_scalar(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers);
void edges_scalar(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul);
#ifdef NORMCHECK_X86
void anchors_sse2(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers);
void edges_sse2(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul);
void anchors_avx2(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers);
void edges_avx2(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul);
void anchors_avx512(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers);
void edges_avx512(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul);
#endif
#ifdef NORMCHECK_ARM64
void anchors_neon(const char *p, size_t groups, std::uint64_t *anchors, std::uint64_t *closers);
void edges_neon(const char *p, size_t groups, std::uint64_t *lf, std::uint64_t *nul);
#endif

#endif
