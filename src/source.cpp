#include "source.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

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

// The size of a regular file; false for anything else.
bool regular_size(int fd, unsigned long long &size)
{
	struct _stat64 s;
	if (_fstat64(fd, &s) != 0 || (s.st_mode & _S_IFMT) != _S_IFREG)
		return false;
	size = (unsigned long long)s.st_size;
	return true;
}
#else
constexpr int STDIN = STDIN_FILENO;

// An open interrupted by a signal (a FIFO's, waiting for its writer) is
// made again, as a read is.
int open_bytes(const char *path)
{
	int fd;
	do
		fd = open(path, O_RDONLY);
	while (fd < 0 && errno == EINTR);
	return fd;
}

long long read_some(int fd, char *buf, size_t cap)
{
	return read(fd, buf, cap < SSIZE_MAX ? cap : SSIZE_MAX);
}

int close_fd(int fd)
{
	return close(fd);
}

// The size of a regular file; false for anything else.
bool regular_size(int fd, unsigned long long &size)
{
	struct stat s;
	if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode))
		return false;
	size = (unsigned long long)s.st_size;
	return true;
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

long long read_log_file(void *ctx, char *buf, size_t cap, int *error)
{
	LogFile &f = *static_cast<LogFile *>(ctx);
	long long n = read_log(&f.fd, buf, cap, error);
	if (n > 0)
		f.read += (unsigned long long)n;
	unsigned long long size;
	// Once, at the end: what the scan judged may be the head of one run
	// and the tail of another, or of none.
	if (n == 0 && regular_size(f.fd, size) && size < f.read) {
		*error = LOG_SHRANK;
		return -1;
	}
	return n;
}

const char *read_error_text(int error)
{
	return error == LOG_SHRANK ? "the log shrank while it was read" : std::strerror(error);
}
