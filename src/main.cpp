// normcheck: judge the test cases in the log of a numerical test run.

#include "format.h"
#include "number.h"
#include "scan.h"
#include "source.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef NORMCHECK_VERSION
#define NORMCHECK_VERSION "unknown"
#endif

namespace
{

const char USAGE[] = "usage: normcheck LOG [SECONDS]\n";

void warn(const char *what, int error)
{
	std::fprintf(stderr, "normcheck: %s: %s\n", what, std::strerror(error));
}

// Scans the log into st; false when it could not be read to its end.
bool check_log(const char *path, RunState &st)
{
	const char *name = std::strcmp(path, "-") == 0 ? "stdin" : path;
	errno = 0;
	int fd = open_log(path);
	if (fd < 0) {
		warn(name, errno ? errno : ENOENT);
		return false;
	}
	ScanResult res = scan_log(Source{read_log, &fd}, st);
	close_log(fd);
	if (res.failed)
		std::fwrite(res.message.data(), 1, res.message.size(), stderr);
	if (res.read_error) {
		warn(name, res.read_error);
		return false;
	}
	return true;
}

// Writes s to standard output; false, with a message, when it cannot.
bool put(const std::string &s)
{
	errno = 0;
	if (std::fwrite(s.data(), 1, s.size(), stdout) == s.size() && std::fflush(stdout) == 0)
		return true;
	warn("stdout", errno ? errno : EIO);
	return false;
}

const char HELP[] =
    "\n"
    "Reads the log of a numerical test run and judges every test case in it:\n"
    "the computed norm of each \"END TEST CASE\" line must match the line's\n"
    "\"NRM=\" within its \"EPS=\". The first failing test case is named on\n"
    "standard error and ends the scan. \"-\" reads the log from standard input.\n"
    "\n"
    "With LOG alone, prints 1 when every test case passed, else 0.\n"
    "With SECONDS, prints SECONDS plus the CPU time that the log reports.\n"
    "\n"
    "Exit status: 0 passed, 1 a test case failed or the log held none,\n"
    "2 trouble (no log, a log that cannot be read, output that cannot be written).\n";

} // namespace

int main(int argc, char *argv[])
{
	if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
		return put(std::string(USAGE) + HELP) ? 0 : 2;
	if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
		return put("normcheck " NORMCHECK_VERSION "\n") ? 0 : 2;
	if (argc < 2) {
		std::fputs(USAGE, stderr);
		return 2;
	}

	RunState st;
	bool read_all = check_log(argv[1], st);
	int verdict = read_all ? st.verdict : 0; // a log not read to its end never passes

	std::string report =
	    argc > 2 ? format_g(parse_argument(argv[2]) + st.CPUT) : std::to_string(verdict);
	if (!put(report + '\n') || !read_all)
		return 2;
	return verdict ? 0 : 1;
}
