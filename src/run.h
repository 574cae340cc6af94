#ifndef NORMCHECK_RUN_H
#define NORMCHECK_RUN_H

#include "status.h"
#include "terminal.h"

#include <cstdio>

// Whether a stream is a terminal: the messages on one show the control
// bytes that they quote.
using IsTerminal = bool (*)(std::FILE *f);

// The whole program on a command line: writes the report line (or the
// report) to out and the messages to err, and returns the exit status.
int run(int argc, const char *const argv[], std::FILE *out, std::FILE *err,
        IsTerminal terminal = is_terminal);

#endif
