#include "temp_file.h"

#include <cerrno>

#ifdef _WIN32
#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

#ifdef _WIN32

namespace
{

int errno_of(DWORD error)
{
	switch (error) {
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
		return EACCES;
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
	case ERROR_INVALID_NAME:
		return ENOENT;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	case ERROR_TOO_MANY_OPEN_FILES:
		return EMFILE;
	default:
		return EIO;
	}
}

} // namespace

std::FILE *temp_file()
{
	wchar_t dir[MAX_PATH + 1];
	DWORD len = GetTempPathW(MAX_PATH + 1, dir);
	// A length above MAX_PATH is the size needed, and dir then holds no path.
	if (len == 0 || len > MAX_PATH) {
		errno = ENOENT;
		return nullptr;
	}
	// The process's id and a count: no two live processes, no two threads
	// pick the same name; CREATE_NEW makes sure of it where one is left over.
	static std::atomic<unsigned> count{0};
	// A taken name costs one try and moves on to the next count; another error ends the search at
	// once.
	for (int tries = 0; tries < 100; tries++) {
		std::wstring name = std::wstring(dir, len) + L"normcheck-" +
		                    std::to_wstring(GetCurrentProcessId()) + L"-" +
		                    std::to_wstring(count.fetch_add(1)) + L".tmp";
		HANDLE h =
		    CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
		                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
		if (h == INVALID_HANDLE_VALUE) {
			DWORD error = GetLastError();
			if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
				continue;
			errno = errno_of(error);
			return nullptr;
		}
		int fd = _open_osfhandle(intptr_t(h), _O_BINARY);
		if (fd < 0) {
			CloseHandle(h);
			errno = EMFILE;
			return nullptr;
		}
		std::FILE *f = _fdopen(fd, "w+b");
		if (!f) {
			// Saved first, as _close may change errno; it closes the handle too, which the
			// descriptor has owned since _open_osfhandle.
			int error = errno ? errno : EMFILE;
			_close(fd);
			errno = error;
		}
		return f;
	}
	errno = EEXIST;
	return nullptr;
}

long long file_tell(std::FILE *f)
{
	return _ftelli64(f);
}

bool file_seek(std::FILE *f, unsigned long long at)
{
	return _fseeki64(f, (long long)at, SEEK_SET) == 0;
}

std::string temp_folder()
{
	char dir[MAX_PATH + 1];
	DWORD len = GetTempPathA(MAX_PATH + 1, dir);
	if (len == 0 || len > MAX_PATH)
		return "(GetTempPath)";
	return std::string(dir, len);
}

#else

std::string temp_folder()
{
	const char *dir = std::getenv("TMPDIR");
	return dir && *dir ? dir : "/tmp";
}

std::FILE *temp_file()
{
	// Made exclusively under a name of its own, and unlinked at once: it
	// goes with the process however that ends. tmpfile() would take
	// P_tmpdir whatever TMPDIR says.
	std::string name = temp_folder() + "/normcheck-XXXXXX";
	int fd = mkstemp(&name[0]);
	if (fd < 0)
		return nullptr;
	unlink(name.c_str());
	std::FILE *f = fdopen(fd, "w+b");
	if (!f) {
		int e = errno ? errno : EMFILE;
		close(fd);
		errno = e;
	}
	return f;
}

long long file_tell(std::FILE *f)
{
	return ftello(f);
}

bool file_seek(std::FILE *f, unsigned long long at)
{
	return fseeko(f, off_t(at), SEEK_SET) == 0;
}

#endif

std::string temp_folder_label()
{
	return "temporary folder " + temp_folder();
}
