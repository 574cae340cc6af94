#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <cctype>
#include <cstdlib>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace
{

// The temporary files not yet renamed, where a signal handler finds them:
// a fixed table of names, each slot free, being filled or armed. A name is
// written only while its slot is being filled, never while a handler may
// read it.
constexpr int SLOTS = 8;
constexpr size_t NAME_ROOM = 4096; // the longest path the system takes, with its NUL
enum SlotState { FREE, FILLING, ARMED };
std::atomic<int> slot_state[SLOTS];
char slot_name[SLOTS][NAME_ROOM];

int arm_slot(const std::string &name)
{
	if (name.size() >= NAME_ROOM) {
		errno = ENAMETOOLONG;
		return -1;
	}
	for (int i = 0; i < SLOTS; i++) {
		int expected = FREE;
		if (slot_state[i].compare_exchange_strong(expected, FILLING)) {
			std::memcpy(slot_name[i], name.c_str(), name.size() + 1);
			slot_state[i].store(ARMED);
			return i;
		}
	}
	errno = EMFILE;
	return -1;
}

void free_slot(int &i)
{
	if (i >= 0)
		slot_state[i].store(FREE);
	i = -1;
}

// The signals that end the program: each, where it would have ended the
// program anyway, first removes the temporary files, then ends it as it
// would have.
#ifdef _WIN32
const int SIGNALS[] = {SIGINT, SIGTERM};
#else
const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif

extern "C" void on_signal(int sig)
{
	discard_pending_outputs();
	std::signal(sig, SIG_DFL);
	std::raise(sig);
}

// At each temporary file, where a signal has its default disposition: one
// ignored (SIGINT in a background job, SIGPIPE by the caller) or caught by
// whoever runs the program in-process stays so.
void catch_signals()
{
	for (int sig : SIGNALS) {
#ifdef _WIN32
		void (*old)(int) = std::signal(sig, on_signal);
		if (old != SIG_DFL && old != on_signal && old != SIG_ERR)
			std::signal(sig, old);
#else
		struct sigaction old;
		if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
		    old.sa_handler != SIG_DFL)
			continue;
		struct sigaction sa;
		std::memset(&sa, 0, sizeof sa);
		sa.sa_handler = on_signal;
		sigemptyset(&sa.sa_mask);
		for (int other : SIGNALS)
			sigaddset(&sa.sa_mask, other);
		sigaction(sig, &sa, nullptr);
#endif
	}
}

// The folder part of a path, with its last '/' (or '\' on Windows), or ""
// for a name alone.
size_t name_start(const std::string &p)
{
#ifdef _WIN32
	size_t k = p.find_last_of("/\\:");
#else
	size_t k = p.rfind('/');
#endif
	return k == std::string::npos ? 0 : k + 1;
}

unsigned long process_id()
{
#ifdef _WIN32
	return GetCurrentProcessId();
#else
	return (unsigned long)getpid();
#endif
}

// A name for the temporary file beside target: hidden, after the target's
// name (cut so that the whole stays within a name's 255 bytes), and a
// random part that no other process or thread picks.
std::string temp_name(const std::string &target)
{
	static std::atomic<uint64_t> count{0};
	uint64_t x = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
	             uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) << 7 ^
	             uint64_t(process_id()) << 40 ^ count.fetch_add(1) * 0x9e3779b97f4a7c15u;
	// splitmix64's finish: every input bit moves every output bit.
	x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
	x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
	x ^= x >> 31;
	size_t at = name_start(target);
	std::string name = target.substr(0, at) + ".";
	name.append(target, at, 200);
	name += ".normcheck-";
	const char digits[] = "0123456789abcdefghijklmnopqrstuv";
	for (int i = 0; i < 10; i++, x >>= 5)
		name += digits[x & 31];
	return name;
}

#ifdef _WIN32

int errno_of(DWORD error)
{
	switch (error) {
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
	case ERROR_LOCK_VIOLATION:
		return EACCES;
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
	case ERROR_INVALID_NAME:
	case ERROR_BAD_NETPATH:
		return ENOENT;
	case ERROR_FILE_EXISTS:
	case ERROR_ALREADY_EXISTS:
		return EEXIST;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	case ERROR_TOO_MANY_OPEN_FILES:
		return EMFILE;
	case ERROR_NOT_SAME_DEVICE:
		return EXDEV;
	default:
		return EIO;
	}
}

// CON, NUL, COM1 and the other names that are devices in every folder.
bool dos_device(const std::string &p)
{
	std::string n = p.substr(name_start(p));
	n = n.substr(0, n.find('.'));
	for (char &ch : n)
		ch = char(std::toupper((unsigned char)ch));
	if (n == "CON" || n == "NUL" || n == "PRN" || n == "AUX" || n == "CONIN$" || n == "CONOUT$")
		return true;
	return n.size() == 4 && (n.compare(0, 3, "COM") == 0 || n.compare(0, 3, "LPT") == 0) &&
	       n[3] >= '1' && n[3] <= '9';
}

// Made only where nothing is, and shared for deletion, so that a signal's
// handler can remove it while it is open; removed again where it cannot be
// had as a stream.
std::FILE *create_temp(const std::string &name, const struct _stat64 *)
{
	HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
	                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (h == INVALID_HANDLE_VALUE) {
		errno = errno_of(GetLastError());
		return nullptr;
	}
	int fd = _open_osfhandle(intptr_t(h), _O_BINARY | _O_WRONLY);
	if (fd < 0) {
		CloseHandle(h);
		DeleteFileA(name.c_str());
		errno = EMFILE;
		return nullptr;
	}
	std::FILE *f = _fdopen(fd, "wb");
	if (!f) {
		int e = errno ? errno : EMFILE;
		_close(fd);
		DeleteFileA(name.c_str());
		errno = e;
	}
	return f;
}

bool remove_file(const char *name)
{
	return DeleteFileA(name) != 0;
}

int sync_file(std::FILE *f)
{
	return _commit(_fileno(f)) == 0 ? 0 : (errno ? errno : EIO);
}

int rename_over(const std::string &from, const std::string &to)
{
	if (MoveFileExA(from.c_str(), to.c_str(),
	                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
		return 0;
	return errno_of(GetLastError());
}

void sync_folder(const std::string &)
{
	// MOVEFILE_WRITE_THROUGH has the rename on the disk when it returns.
}

// Where the report is written: no links are followed here; a device or
// anything else that is no regular file is written directly.
bool place(std::string &target, bool &direct, struct _stat64 &st, bool &exists)
{
	exists = _stat64(target.c_str(), &st) == 0;
	direct = dos_device(target) || (exists && (st.st_mode & _S_IFMT) != _S_IFREG);
	return true;
}

std::FILE *open_direct(const char *path)
{
	return std::fopen(path, "wb");
}

#else

// Made only where nothing is; removed again where it cannot be had as a
// stream.
std::FILE *create_temp(const std::string &name, const struct stat *old)
{
	// 0666 less the umask, as fopen creates a file.
	int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	if (fd < 0)
		return nullptr;
	if (old) {
		// The earlier report's owner (where the system lets us) and mode.
		if (old->st_uid != geteuid() || old->st_gid != getegid())
			(void)!fchown(fd, old->st_uid, old->st_gid);
		(void)!fchmod(fd, old->st_mode & 07777);
	}
	std::FILE *f = fdopen(fd, "wb");
	if (!f) {
		int e = errno ? errno : EMFILE;
		close(fd);
		unlink(name.c_str());
		errno = e;
	}
	return f;
}

bool remove_file(const char *name)
{
	return unlink(name) == 0;
}

int sync_file(std::FILE *f)
{
	int fd = fileno(f);
	while (fsync(fd) != 0) {
		if (errno != EINTR)
			return errno ? errno : EIO;
	}
	return 0;
}

int rename_over(const std::string &from, const std::string &to)
{
	return rename(from.c_str(), to.c_str()) == 0 ? 0 : (errno ? errno : EIO);
}

// The rename itself on the disk: the folder synced, as rsync and SQLite do.
// A folder that cannot be opened or synced (a file system without it) is
// no fault of the report, which is in place.
void sync_folder(const std::string &target)
{
	size_t at = name_start(target);
	std::string dir = at ? target.substr(0, at) : ".";
	int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	while (fsync(fd) != 0 && errno == EINTR) {
	}
	close(fd);
}

// Whether a link is in /proc, by whatever name (/dev/fd/1 is
// /proc/self/fd/1): one of the system's links to a process's open files,
// which may name a pipe or a file since removed.
bool in_proc(const std::string &link)
{
	size_t at = name_start(link);
	std::string dir = at ? link.substr(0, at) : ".";
	char *real = realpath(dir.c_str(), nullptr);
	bool proc =
	    real && (std::strcmp(real, "/proc") == 0 || std::strncmp(real, "/proc/", 6) == 0);
	std::free(real);
	return proc;
}

// Follows target's symbolic links, a chain or relative ones, to the file
// they end at, which the rename replaces; st is that file's, where it is
// there. Written directly: what is no regular file, and what is reached
// through /proc (/dev/stdout and /dev/fd/N) or is standard output or error
// itself, which a rename would take from under them.
bool place(std::string &target, bool &direct, struct stat &st, bool &exists)
{
	direct = false;
	exists = false;
	if (target.empty() || target.back() == '/') {
		direct = true;
		return true;
	}
	for (int hops = 0;; hops++) {
		if (lstat(target.c_str(), &st) != 0) {
			if (errno != ENOENT)
				return false;
			return true;
		}
		if (!S_ISLNK(st.st_mode))
			break;
		if (hops == 40) {
			errno = ELOOP;
			return false;
		}
		if (in_proc(target))
			direct = true;
		std::string to(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
		ssize_t n;
		while ((n = readlink(target.c_str(), &to[0], to.size())) >= ssize_t(to.size()))
			to.resize(to.size() * 2);
		if (n <= 0)
			return n == 0 ? (errno = ENOENT, false) : false;
		to.resize(size_t(n));
		target = to[0] == '/' ? to : target.substr(0, name_start(target)) + to;
	}
	exists = true;
	if (!S_ISREG(st.st_mode))
		direct = true;
	for (int fd : {1, 2}) {
		struct stat s;
		if (fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino)
			direct = true;
	}
	return true;
}

// Standard output or error by another name (/dev/stdout, /dev/fd/2, the
// file they were sent to): written through a copy of that descriptor, at
// its offset and with its O_APPEND, so that nothing before it is cut off
// (`>>`) and the report line after it does not overwrite it. Opened anew,
// the file would be truncated and written from its start. A descriptor
// that cannot be written (one closed at start) is no such name.
std::FILE *open_direct(const char *path)
{
	struct stat st;
	if (stat(path, &st) == 0)
		for (int fd : {1, 2}) {
			struct stat s;
			int mode = fcntl(fd, F_GETFL);
			if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY || fstat(fd, &s) != 0 ||
			    s.st_dev != st.st_dev || s.st_ino != st.st_ino)
				continue;
			int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
			if (copy < 0)
				return nullptr;
			std::FILE *f = fdopen(copy, "wb");
			if (!f) {
				int e = errno ? errno : EMFILE;
				close(copy);
				errno = e;
			}
			return f;
		}
	return std::fopen(path, "wb");
}

#endif

void close_quietly(OutputFile &o)
{
	if (o.f)
		std::fclose(o.f);
	o.f = nullptr;
}

} // namespace

void discard_pending_outputs()
{
	for (int i = 0; i < SLOTS; i++)
		if (slot_state[i].load() == ARMED)
			remove_file(slot_name[i]);
}

OutputFile::~OutputFile()
{
	output_discard(*this);
}

std::FILE *output_open_direct(const char *path)
{
	return open_direct(path);
}

bool output_names_stream(const char *path, std::FILE *f)
{
#ifdef _WIN32
	(void)path;
	(void)f;
	return false;
#else
	int fd = f ? fileno(f) : -1;
	struct stat st, s;
	int mode = fd < 0 ? -1 : fcntl(fd, F_GETFL);
	return mode >= 0 && (mode & O_ACCMODE) != O_RDONLY && stat(path, &st) == 0 &&
	       fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino;
#endif
}

bool output_open(OutputFile &o, const char *path)
{
	output_discard(o);
	o.no_temp = false;
	o.target = path;
	o.temp.clear();
#ifdef _WIN32
	struct _stat64 st;
#else
	struct stat st;
#endif
	bool direct, exists;
	if (!place(o.target, direct, st, exists))
		return false;
	if (direct) {
		o.f = open_direct(path);
		return o.f != nullptr;
	}
	catch_signals();
	for (int tries = 0; tries < 100; tries++) {
		std::string name = temp_name(o.target);
		// Armed before it is made: a signal in between removes nothing,
		// one after it removes the file.
		if ((o.slot = arm_slot(name)) < 0)
			return false;
		if ((o.f = create_temp(name, exists ? &st : nullptr))) {
			o.temp = name;
			return true;
		}
		int e = errno ? errno : EIO;
		free_slot(o.slot);
		if (e != EEXIST) {
			o.no_temp = true;
			errno = e;
			return false;
		}
	}
	o.no_temp = true;
	errno = EEXIST;
	return false;
}

std::string output_open_failure(const OutputFile &o, const char *path, int e)
{
	std::string why = std::string(path) + ": ";
	// A folder that is not there says so by the path alone.
	if (o.no_temp && e != ENOENT && e != ENOTDIR) {
		size_t at = name_start(o.target);
		why += "cannot create its temporary file in ";
		why += at > 1 ? o.target.substr(0, at - 1) : at ? o.target.substr(0, 1) : ".";
		why += ": ";
	}
	return why + std::strerror(e);
}

int output_commit(OutputFile &o, int error)
{
	if (!o.f && !error)
		error = EBADF;
	if (!error) {
		errno = 0;
		if (std::fflush(o.f) != 0)
			error = errno ? errno : EIO;
	}
	if (!error && !o.temp.empty())
		error = sync_file(o.f);
	if (error) {
		output_discard(o);
		return error;
	}
	std::FILE *f = o.f;
	o.f = nullptr;
	errno = 0;
	if (std::fclose(f) != 0)
		error = errno ? errno : EIO;
	if (!error && !o.temp.empty()) {
		error = rename_over(o.temp, o.target);
		if (!error) {
			free_slot(o.slot);
			o.temp.clear();
			sync_folder(o.target);
		}
	}
	output_discard(o);
	return error;
}

void output_discard(OutputFile &o)
{
	close_quietly(o);
	if (!o.temp.empty())
		remove_file(o.temp.c_str());
	o.temp.clear();
	free_slot(o.slot);
}

bool same_output(const char *a, const char *b)
{
#ifdef _WIN32
	// No inode numbers: the same full path, as Windows compares names.
	char fa[MAX_PATH * 2], fb[MAX_PATH * 2];
	if (!_fullpath(fa, a, sizeof fa) || !_fullpath(fb, b, sizeof fb) || dos_device(fa))
		return false;
	return _stricmp(fa, fb) == 0;
#else
	std::string pa = a, pb = b;
	struct stat sa, sb;
	bool da, db, ea, eb;
	if (!place(pa, da, sa, ea) || !place(pb, db, sb, eb) || ea != eb)
		return false;
	if (ea)
		return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
	// Neither there yet: one name in one folder.
	size_t na = name_start(pa), nb = name_start(pb);
	if (pa.compare(na, std::string::npos, pb, nb, std::string::npos) != 0)
		return false;
	std::string fa = na ? pa.substr(0, na) : ".", fb = nb ? pb.substr(0, nb) : ".";
	return stat(fa.c_str(), &sa) == 0 && stat(fb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
	       sa.st_ino == sb.st_ino;
#endif
}
