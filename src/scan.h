#ifndef NORMCHECK_SCAN_H
#define NORMCHECK_SCAN_H

#include "chunk.h"

#include <cstddef>
#include <cstdint>

// Where the log's bytes come from: read() fills up to cap bytes and returns
// the count, 0 at the end, or -1 with the system's error number in *error.
struct Source {
	long long (*read)(void *ctx, char *buf, size_t cap, int *error);
	void *ctx;
};

// Where the scan hands what it finds: take() gets every closing line, and
// with every_line also the norm and time lines and the findings between
// them, each with its line number. It returns false to end the scan.
// Without every_line, the run state's CPUT is the log's only once the scan
// has ended: no closing line needs it, and reading it as the scan goes
// would cost the lines between them.
struct Sink {
	bool (*take)(void *ctx, const Event &ev, const RunState &st);
	void *ctx;
	bool every_line;
};

struct ScanResult {
	bool stopped = false;   // the sink ended the scan
	int read_error = 0;     // error number of a failed read, else 0
	std::uint64_t stop = 0; // bytes judged: through the chunk that ended the scan, or all
};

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
