#ifndef NORMCHECK_FUZZ_MEMORY_H
#define NORMCHECK_FUZZ_MEMORY_H

// The bytes a target holds through operator new, counted as they are taken
// and given back: from memory_bound() on, an input that holds more at once
// than its bound aborts at the allocation that passes it.

#include <cstddef>

// At an input's start: what is held from now on may reach limit bytes
// beyond what is held now.
void memory_bound(size_t limit, const char *target);

// At its end: the most held at once since memory_bound(), beyond what was
// held then; the bound is off until the next input.
size_t memory_peak();

#endif
