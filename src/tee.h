#ifndef NORMCHECK_TEE_H
#define NORMCHECK_TEE_H

#include "sink.h"

#include <cstdio>
#include <memory>

// A copy of the log as it is read: each block that a read returns is in the
// file before the scan sees it, so that the copy holds at least what was
// judged, also when the program is stopped or killed. A write that fails is
// remembered with its error number and later writes are dropped; the scan
// goes on.
struct CloseFile {
	void operator()(std::FILE *f) const
	{
		std::fclose(f);
	}
};

struct Tee {
	Source from{nullptr, nullptr};
	std::unique_ptr<std::FILE, CloseFile> to; // closed with the Tee on an early return
	int error = 0;
};

// Creates or empties the file of the copy; false, with errno set, when it
// cannot.
bool tee_open(Tee &tee, const char *path);

// The source that reads from `from` through the copy.
Source tee_source(Tee &tee, Source from);

// Closes the copy; returns the error number of the first failed write or of
// the close, else 0.
int tee_close(Tee &tee);

#endif
