#ifndef NORMCHECK_RUN_IN_PROCESS_H
#define NORMCHECK_RUN_IN_PROCESS_H

// The whole program in-process: run() on a command line, with its standard
// output and standard error in temporary files.

#include "run.h"

#include <cstdio>
#include <string>
#include <vector>

struct Ran {
	int status;
	std::string out, err;
};

// Runs normcheck with the arguments after its name; terminal stands in for
// the system's test of whether a stream is a terminal, which the temporary
// files that it writes to are not.
Ran run_in_process(const std::vector<std::string> &args, IsTerminal terminal = is_terminal);

// What was written to f, which it closes.
std::string read_back(std::FILE *f);

// A fixture: its path below tests/data.
std::string fixture(const std::string &name);

#endif
