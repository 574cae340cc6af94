#ifndef NORMCHECK_SOURCE_H
#define NORMCHECK_SOURCE_H

#include "sink.h"

// The log as the scan reads it: a file descriptor read with the system's
// read call, which returns what a pipe holds as soon as it holds anything,
// so that a run piped into normcheck is judged as it happens.

// Opens the log as bytes; "-" is standard input. Returns the descriptor, or
// -1 with errno set.
int open_log(const char *path);

// Closes a descriptor that open_log() opened; standard input stays open.
void close_log(int fd);

// The scan's read for a descriptor: ctx points to it. A short read is no
// end of the log, and an interrupted read is tried again.
long long read_log(void *ctx, char *buf, size_t cap, int *error);

// A log being read: its descriptor and the bytes read of it so far.
struct LogFile {
	int fd;
	unsigned long long read = 0;
};

// The read error of a log whose size fell below what was read of it: it was
// cut (truncated, rotated) while it was read, and what was read is no whole
// run's log. No system error has this number.
constexpr int LOG_SHRANK = -1;

// read_log() for the LogFile at ctx; at the end of a regular file that is
// shorter now than what was read, the error LOG_SHRANK, as tar has it.
long long read_log_file(void *ctx, char *buf, size_t cap, int *error);

// The text of a read error: the system's, or that of LOG_SHRANK.
const char *read_error_text(int error);

#endif
