#ifndef NORMCHECK_SUITE_OPERANDS_H
#define NORMCHECK_SUITE_OPERANDS_H

// Which logs a suite judges: its operands, and the paths of the list files
// of --files-from and --files0-from, with each directory among them
// standing for the logs under it.

#include <cstdio>
#include <string>
#include <vector>

// A list of paths: one a line (a CR before the LF dropped, empty lines
// skipped), or with nul, separated by NUL bytes (empty ones skipped). "-"
// is standard input.
struct ListFile {
	std::string name;
	bool nul = false;
};

// The logs, in order: the paths of each list file in turn, then the
// operands. A directory stands for every regular file under it whose name
// ends in ".log", in byte order of their paths; symlinks to directories are
// not followed (symlinks to files are taken), so no symlink makes a loop.
// Anything else, a path that does not exist too, is a log. False when a
// list or a directory could not be read, which is named on err (its control
// bytes shown where err is a terminal); the logs that were found are kept.
bool suite_logs(const std::vector<ListFile> &lists, const std::vector<std::string> &operands,
                std::vector<std::string> &logs, std::FILE *err, bool err_terminal);

#endif
