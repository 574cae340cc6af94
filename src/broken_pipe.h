#ifndef NORMCHECK_BROKEN_PIPE_H
#define NORMCHECK_BROKEN_PIPE_H

// Standard output whose reader has gone while SIGPIPE is ignored: the first
// write that fails with EPIPE ends the work at once, as the signal would
// have, not after the rest of the log or the suite is judged for no one.

#include <cstdio>

// Where f is standard output and error is EPIPE: says so on standard error,
// removes the temporary outputs not yet renamed and exits with the status of
// trouble. Otherwise returns.
void end_if_broken_pipe(std::FILE *f, int error);

#endif
