#ifndef NORMCHECK_RUN_H
#define NORMCHECK_RUN_H

#include "terminal.h"

#include <cstdio>

// The exit statuses, as cmp and diff have them.
enum Status { STATUS_PASS = 0, STATUS_FAIL = 1, STATUS_TROUBLE = 2 };

// Whether a stream is a terminal: the messages on one show the control
// bytes that they quote.
using IsTerminal = bool (*)(std::FILE *f);

// The whole program on a command line: writes the report line (or the
// report) to out and the messages to err, and returns the exit status.
int run(int argc, const char *const argv[], std::FILE *out, std::FILE *err,
        IsTerminal terminal = is_terminal);

#endif
