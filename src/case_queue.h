#ifndef NORMCHECK_CASE_QUEUE_H
#define NORMCHECK_CASE_QUEUE_H

// Judged cases held in order until their partners in the baseline are
// known at the log's end: their bytes in memory up to a block, and beyond
// it in a temporary file, so that a log of millions of cases held costs a
// block of memory. Where no temporary file can be made they wait in memory.

#include "report_record.h"

#include <cstdio>
#include <string>

// The temporary files a queue opens at once.
constexpr unsigned QUEUE_TEMP_FILES = 1;

struct CaseQueue {
	std::string block;         // the cases not yet in the file
	size_t block_at = 0;       // while reading: the next case's bytes in block
	std::FILE *file = nullptr; // the cases before block, or null
	bool reading = false;
	bool no_file = false; // none could be made: all in memory
	int error = 0;        // the temporary file's first fault, or 0

	CaseQueue() = default;
	CaseQueue(const CaseQueue &) = delete;
	CaseQueue &operator=(const CaseQueue &) = delete;
	~CaseQueue();
};

// Adds r at the queue's end.
void queue_put(CaseQueue &q, const CaseRecord &r);

// The queue's first case, taken from it, into r: false where none is left,
// or where the temporary file failed (q.error).
bool queue_get(CaseQueue &q, CaseRecord &r);

#endif
