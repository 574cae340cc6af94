#ifndef NORMCHECK_SCAN_H
#define NORMCHECK_SCAN_H

#include "chunk.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Where the log's bytes come from: read() fills up to cap bytes and returns
// the count, 0 at the end, or -1 with the system's error number in *error.
struct Source {
	long long (*read)(void *ctx, char *buf, size_t cap, int *error);
	void *ctx;
};

struct ScanResult {
	bool failed = false;    // a test case failed and the scan stopped there
	std::string message;    // its failure message
	int read_error = 0;     // error number of a failed read, else 0
	std::uint64_t stop = 0; // bytes judged: up to the failing chunk, or all
};

// Block size of the reads: large enough that the per-read cost vanishes,
// small enough to stay in the cache, and about what a pipe holds, so that
// a read from a pipe returns as soon as the writer has filled it.
constexpr size_t BLOCK = size_t(1) << 17;

// Reads the log once and judges every test case in it, stopping at the
// first that fails. A read error ends the scan like the end of the log.
ScanResult scan_log(Source src, RunState &st, size_t block = BLOCK);

// The same on bytes in memory, handed over at most block bytes a read.
ScanResult scan_bytes(const char *data, size_t n, RunState &st, size_t block = BLOCK);

#endif
