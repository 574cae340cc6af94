// Loaded with LD_PRELOAD into a dynamically linked normcheck: makes the
// n-th input or output call that the program makes fail, as a full disk, a
// failing device, a file limit or a signal would make it fail.
//
//   NORMCHECK_FAULT_AT=n      the call to fail, counted from 1 (0: none)
//   NORMCHECK_FAULT_ERRNO=e   ENOSPC, EIO, EMFILE or EINTR; "auto": the
//                             first error of the call's kind (an open
//                             EMFILE, a write ENOSPC, a read, close or
//                             rename EIO), "other": its second (an open or
//                             a rename ENOSPC, a write EIO; a read or a
//                             close EIO again)
//   NORMCHECK_FAULT_LOG=file  the call failed ("fault KIND ERROR FD PATH"),
//                             and at the end the number of calls ("calls N")
//   NORMCHECK_FAULT_TRAP=1    stop at the failed call (in a debugger, where
//                             it came from)
//
// The calls: open, openat, creat, fopen, fdopen, tmpfile, mkstemp (open);
// write, fwrite, fputs, fputc, putc, fflush, fsync, fdatasync (write); read,
// fread, fgetc, getc, fgets (read); rename, renameat (rename); close, fclose
// (close). glibc's stdio reaches the system through its own internal calls,
// so a stream's calls are its own functions. Writes to standard error are
// not counted: the messages are what a test of faults reads; nor are
// writes of nothing, which cannot fail.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

enum Kind { OPEN, WRITE, READ, RENAME, CLOSE };
const char *const KIND_NAMES[] = {"open", "write", "read", "rename", "close"};

std::atomic<long> calls{0};
long fault_at = 0;
int fault_errno = 0; // 0: by the call's kind
bool other = false;  // the second error of its kind
bool ready = false;

template <typename F> F real(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The log, written with the system's calls so that they are not counted.
void note(const std::string &line)
{
	const char *log = std::getenv("NORMCHECK_FAULT_LOG");
	if (!log)
		return;
	auto open_real = real<int (*)(const char *, int, ...)>("open");
	auto write_real = real<ssize_t (*)(int, const void *, size_t)>("write");
	auto close_real = real<int (*)(int)>("close");
	int fd = open_real(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	std::string l = line + "\n";
	(void)!write_real(fd, l.data(), l.size());
	close_real(fd);
}

__attribute__((constructor)) void start()
{
	const char *at = std::getenv("NORMCHECK_FAULT_AT");
	const char *e = std::getenv("NORMCHECK_FAULT_ERRNO");
	fault_at = at ? std::atol(at) : 0;
	if (e && std::strcmp(e, "ENOSPC") == 0)
		fault_errno = ENOSPC;
	else if (e && std::strcmp(e, "EIO") == 0)
		fault_errno = EIO;
	else if (e && std::strcmp(e, "EMFILE") == 0)
		fault_errno = EMFILE;
	else if (e && std::strcmp(e, "EINTR") == 0)
		fault_errno = EINTR;
	other = e && std::strcmp(e, "other") == 0;
	ready = true;
}

__attribute__((destructor)) void finish()
{
	note("calls " + std::to_string(calls.load()));
}

std::string fd_path(int fd)
{
	char link[64], to[4096];
	std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	auto readlink_real = real<ssize_t (*)(const char *, char *, size_t)>("readlink");
	ssize_t n = readlink_real(link, to, sizeof to - 1);
	return n > 0 ? std::string(to, size_t(n)) : std::string("?");
}

// Counts a call: true where it is the one to fail.
bool hit()
{
	return ready && ++calls == fault_at;
}

// Fails the call: noted, and errno set.
void fault(Kind kind, int fd, const std::string &path)
{
	int e = fault_errno;
	if (!e && !other)
		e = kind == OPEN ? EMFILE : kind == WRITE ? ENOSPC : EIO;
	else if (!e)
		e = kind == OPEN || kind == RENAME ? ENOSPC : EIO;
	const char *name = e == ENOSPC   ? "ENOSPC"
	                   : e == EMFILE ? "EMFILE"
	                   : e == EINTR  ? "EINTR"
	                                 : "EIO";
	note(std::string("fault ") + KIND_NAMES[kind] + " " + name + " " + std::to_string(fd) +
	     " " + path);
	if (std::getenv("NORMCHECK_FAULT_TRAP"))
		__builtin_trap(); // to see in a debugger where the call came from
	errno = e;
}

bool fail(Kind kind, int fd, const char *path)
{
	if (!hit())
		return false;
	fault(kind, fd, path ? std::string(path) : fd_path(fd));
	return true;
}

bool fail(Kind kind, std::FILE *f)
{
	return fail(kind, f ? fileno(f) : -1, nullptr);
}

bool is_stderr(int fd)
{
	return fd == 2;
}

bool is_stderr(std::FILE *f)
{
	return f == stderr || (f && fileno(f) == 2);
}

// A stream's error, as a failed write or read leaves it.
void set_error(std::FILE *f)
{
	f->_flags |= _IO_ERR_SEEN;
}

mode_t mode_arg(int flags, va_list ap)
{
	return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(ap, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = mode_arg(flags, ap);
	va_end(ap);
	if (fail(OPEN, -1, path))
		return -1;
	static auto next = real<int (*)(const char *, int, ...)>("open");
	return next(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = mode_arg(flags, ap);
	va_end(ap);
	if (fail(OPEN, -1, path))
		return -1;
	static auto next = real<int (*)(const char *, int, ...)>("open64");
	return next(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = mode_arg(flags, ap);
	va_end(ap);
	if (fail(OPEN, -1, path))
		return -1;
	static auto next = real<int (*)(int, const char *, int, ...)>("openat");
	return next(dir, path, flags, mode);
}

int creat(const char *path, mode_t mode)
{
	if (fail(OPEN, -1, path))
		return -1;
	static auto next = real<int (*)(const char *, mode_t)>("creat");
	return next(path, mode);
}

FILE *fopen(const char *path, const char *mode)
{
	if (fail(OPEN, -1, path))
		return nullptr;
	static auto next = real<FILE *(*)(const char *, const char *)>("fopen");
	return next(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
	if (fail(OPEN, -1, path))
		return nullptr;
	static auto next = real<FILE *(*)(const char *, const char *)>("fopen64");
	return next(path, mode);
}

FILE *fdopen(int fd, const char *mode)
{
	if (fail(OPEN, fd, nullptr))
		return nullptr;
	static auto next = real<FILE *(*)(int, const char *)>("fdopen");
	return next(fd, mode);
}

FILE *tmpfile(void)
{
	if (fail(OPEN, -1, "tmpfile"))
		return nullptr;
	static auto next = real<FILE *(*)()>("tmpfile");
	return next();
}

FILE *tmpfile64(void)
{
	if (fail(OPEN, -1, "tmpfile"))
		return nullptr;
	static auto next = real<FILE *(*)()>("tmpfile64");
	return next();
}

int mkstemp(char *tmpl)
{
	if (fail(OPEN, -1, tmpl))
		return -1;
	static auto next = real<int (*)(char *)>("mkstemp");
	return next(tmpl);
}

int mkstemp64(char *tmpl)
{
	if (fail(OPEN, -1, tmpl))
		return -1;
	static auto next = real<int (*)(char *)>("mkstemp64");
	return next(tmpl);
}

int mkostemp(char *tmpl, int flags)
{
	if (fail(OPEN, -1, tmpl))
		return -1;
	static auto next = real<int (*)(char *, int)>("mkostemp");
	return next(tmpl, flags);
}

ssize_t write(int fd, const void *buf, size_t n)
{
	if (n && !is_stderr(fd) && fail(WRITE, fd, nullptr))
		return -1;
	static auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
	return next(fd, buf, n);
}

size_t fwrite(const void *p, size_t size, size_t n, FILE *f)
{
	if (size && n && !is_stderr(f) && fail(WRITE, f)) {
		set_error(f);
		return 0;
	}
	static auto next = real<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite");
	return next(p, size, n, f);
}

int fputs(const char *s, FILE *f)
{
	if (*s && !is_stderr(f) && fail(WRITE, f)) {
		set_error(f);
		return EOF;
	}
	static auto next = real<int (*)(const char *, FILE *)>("fputs");
	return next(s, f);
}

int fputc(int c, FILE *f)
{
	if (!is_stderr(f) && fail(WRITE, f)) {
		set_error(f);
		return EOF;
	}
	static auto next = real<int (*)(int, FILE *)>("fputc");
	return next(c, f);
}

int putc(int c, FILE *f)
{
	if (!is_stderr(f) && fail(WRITE, f)) {
		set_error(f);
		return EOF;
	}
	static auto next = real<int (*)(int, FILE *)>("putc");
	return next(c, f);
}

int fflush(FILE *f)
{
	if (f && !is_stderr(f) && fail(WRITE, f)) {
		set_error(f);
		return EOF;
	}
	static auto next = real<int (*)(FILE *)>("fflush");
	return next(f);
}

int fsync(int fd)
{
	if (fail(WRITE, fd, nullptr))
		return -1;
	static auto next = real<int (*)(int)>("fsync");
	return next(fd);
}

int fdatasync(int fd)
{
	if (fail(WRITE, fd, nullptr))
		return -1;
	static auto next = real<int (*)(int)>("fdatasync");
	return next(fd);
}

ssize_t read(int fd, void *buf, size_t n)
{
	if (fail(READ, fd, nullptr))
		return -1;
	static auto next = real<ssize_t (*)(int, void *, size_t)>("read");
	return next(fd, buf, n);
}

size_t fread(void *p, size_t size, size_t n, FILE *f)
{
	if (fail(READ, f)) {
		set_error(f);
		return 0;
	}
	static auto next = real<size_t (*)(void *, size_t, size_t, FILE *)>("fread");
	return next(p, size, n, f);
}

int fgetc(FILE *f)
{
	if (fail(READ, f)) {
		set_error(f);
		return EOF;
	}
	static auto next = real<int (*)(FILE *)>("fgetc");
	return next(f);
}

int getc(FILE *f)
{
	if (fail(READ, f)) {
		set_error(f);
		return EOF;
	}
	static auto next = real<int (*)(FILE *)>("getc");
	return next(f);
}

char *fgets(char *s, int n, FILE *f)
{
	if (fail(READ, f)) {
		set_error(f);
		return nullptr;
	}
	static auto next = real<char *(*)(char *, int, FILE *)>("fgets");
	return next(s, n, f);
}

int rename(const char *from, const char *to)
{
	if (fail(RENAME, -1, to))
		return -1;
	static auto next = real<int (*)(const char *, const char *)>("rename");
	return next(from, to);
}

int renameat(int fd_from, const char *from, int fd_to, const char *to)
{
	if (fail(RENAME, -1, to))
		return -1;
	static auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
	return next(fd_from, from, fd_to, to);
}

// A close that fails has closed all the same, as on Linux.
int close(int fd)
{
	bool bad = !is_stderr(fd) && hit();
	std::string path = bad ? fd_path(fd) : std::string();
	static auto next = real<int (*)(int)>("close");
	int r = next(fd);
	if (r == 0 && bad) {
		fault(CLOSE, fd, path);
		return -1;
	}
	return r;
}

int fclose(FILE *f)
{
	bool bad = !is_stderr(f) && hit();
	int fd = fileno(f);
	std::string path = bad ? fd_path(fd) : std::string();
	static auto next = real<int (*)(FILE *)>("fclose");
	int r = next(f);
	if (r == 0 && bad) {
		fault(CLOSE, fd, path);
		return EOF;
	}
	return r;
}

} // extern "C"
