#ifndef NORMCHECK_SCAN_H
#define NORMCHECK_SCAN_H

#include "sink.h"

#include <cstddef>

// Block size of the reads: large enough that the per-read cost vanishes,
// small enough to stay in the cache, and about what a pipe holds, so that
// a read from a pipe returns as soon as the writer has filled it.
constexpr size_t BLOCK = size_t(1) << 17;

// Reads the log once and hands every test case in it to the sink, until the
// sink says stop. A read error ends the scan like the end of the log.
ScanResult scan_log(Source src, RunState &st, Sink sink, size_t block = BLOCK);

// The same on bytes in memory, handed over at most block bytes a read.
ScanResult scan_bytes(const char *data, size_t n, RunState &st, Sink sink, size_t block = BLOCK);

#endif
