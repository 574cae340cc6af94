#ifndef NORMCHECK_FUZZ_MEMORY_H
#define NORMCHECK_FUZZ_MEMORY_H

// The bytes a target holds through operator new, counted as they are taken
// and given back: from memory_bound() on, an input that holds more at once
// than its bound aborts at the allocation that passes it.

#include <cstddef>
#include <cstdint>

// At an input's start: what is held from now on may reach limit bytes
// beyond what is held now.
void memory_bound(size_t limit, const char *target);

// At its end: the most held at once since memory_bound(), beyond what was
// held then; the bound is off until the next input.
size_t memory_peak();

// A target's input tested under the bound of limit bytes; with
// FUZZ_MEMORY_LOG set, its size and the most it held, the figures a bound is
// chosen by, to standard error.
int test_bounded(size_t limit, const char *target,
                 int (*test_one)(const std::uint8_t *data, size_t size), const std::uint8_t *data,
                 size_t size);

#endif
