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

#endif
