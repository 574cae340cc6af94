/*
 * Puts the platform's open, read and close calls behind one set of helpers, so that a descriptor
 * goes the same way everywhere: from open_log(), through read_log() until it returns 0 or less, to
 * close_log().
 */
#include "source.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{

#ifdef _WIN32
constexpr int STDIN = 0;

int open_bytes(const char *path)
{
	return _open(path, _O_RDONLY | _O_BINARY);
}

long long read_some(int fd, char *buf, size_t cap)
{
	// The count is an unsigned but the result an int, so a larger cap is cut to INT_MAX.
	return _read(fd, buf, unsigned(cap < INT_MAX ? cap : INT_MAX));
}

int close_fd(int fd)
{
	return _close(fd);
}
#else
constexpr int STDIN = STDIN_FILENO;

int open_bytes(const char *path)
{
	return open(path, O_RDONLY);
}

long long read_some(int fd, char *buf, size_t cap)
{
	return read(fd, buf, cap < SSIZE_MAX ? cap : SSIZE_MAX);
}

int close_fd(int fd)
{
	return close(fd);
}
#endif

} // namespace

int open_log(const char *path)
{
	if (std::strcmp(path, "-") != 0)
		return open_bytes(path);
#ifdef _WIN32
	// In text mode the C library would turn CR LF into LF and take Ctrl-Z as the end.
	_setmode(STDIN, _O_BINARY);
#endif
	return STDIN;
}

void close_log(int fd)
{
	if (fd != STDIN)
		close_fd(fd);
}

long long read_log(void *ctx, char *buf, size_t cap, int *error)
{
	int fd = *static_cast<int *>(ctx);
	long long n;
	do
		n = read_some(fd, buf, cap);
	while (n < 0 && errno == EINTR);
	if (n < 0)
		*error = errno ? errno : EIO;
	return n;
}
