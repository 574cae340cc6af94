// normcheck: judge the test cases in the log of a numerical test run.

#include "memory_exhausted.h"
#include "run.h"
#include "status.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{

// A standard descriptor closed by the caller (2>&-) would be the next file
// opened, and what goes to that stream would land in a report or a copy of
// the log. Each closed one is opened to /dev/null the way it cannot be
// used, as coreutils does: reading a closed standard input or writing a
// closed standard output still fails, with "Bad file descriptor".
void keep_standard_descriptors()
{
#ifndef _WIN32
	for (int fd = 0; fd <= 2; fd++) {
		if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
			continue;
		// The lower ones are open by now: this one is the lowest free.
		if (open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd)
			_exit(STATUS_TROUBLE);
	}
#endif
}

} // namespace

int main(int argc, char *argv[])
{
	keep_standard_descriptors();
	catch_memory_exhaustion();
	try {
		return run(argc, argv, stdout, stderr);
	} catch (const std::bad_alloc &) {
		memory_exhausted();
	} catch (const std::length_error &) {
		memory_exhausted();
	}
}
