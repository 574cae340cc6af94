#include "suite_operands.h"

#include "source.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace
{

constexpr std::string_view LOG_SUFFIX = ".log";

#ifdef _WIN32
// A path's bytes are in the ANSI code page, as in the arguments and as the
// C library opens a file by a narrow name; std::filesystem would take them
// as Latin-1 and give them back in UTF-8, which names another file.
fs::path to_path(const std::string &s)
{
	if (s.empty())
		return fs::path();
	int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
	std::wstring w(size_t(n > 0 ? n : 0), L'\0');
	if (n > 0)
		MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
	return fs::path(w);
}

std::string bytes_of(const fs::path &p)
{
	const std::wstring &w = p.native();
	if (w.empty())
		return std::string();
	int n =
	    WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
	std::string s(size_t(n > 0 ? n : 0), '\0');
	if (n > 0)
		WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), s.data(), n, nullptr,
		                    nullptr);
	return s;
}
#else
fs::path to_path(const std::string &s)
{
	return fs::path(s);
}

std::string bytes_of(const fs::path &p)
{
	return p.string();
}
#endif

// Where the messages go: a name in them may hold control bytes, shown on a
// terminal as the log's messages are.
struct Messages {
	std::FILE *f;
	bool terminal;
};

void trouble(const Messages &err, const std::string &what, const std::string &reason)
{
	put_message(err.f, err.terminal, "normcheck: " + what + ": " + reason, "\n");
}

bool is_log_name(const std::string &name)
{
	return name.size() >= LOG_SUFFIX.size() &&
	       name.compare(name.size() - LOG_SUFFIX.size(), LOG_SUFFIX.size(), LOG_SUFFIX) == 0;
}

// The logs under dir, in the order met; false when a folder in it could
// not be read.
bool walk(const fs::path &dir, std::vector<std::string> &found, const Messages &err)
{
	std::error_code ec;
	fs::directory_iterator it(dir, ec), end;
	if (ec) {
		trouble(err, bytes_of(dir), ec.message());
		return false;
	}
	bool ok = true;
	for (; it != end; it.increment(ec)) {
		if (ec)
			break;
		const fs::directory_entry &e = *it;
		std::error_code kind;
		if (fs::is_directory(e.symlink_status(kind)))
			ok = walk(e.path(), found, err) && ok;
		else if (is_log_name(bytes_of(e.path().filename())) && e.is_regular_file(kind))
			found.push_back(bytes_of(e.path()));
	}
	if (ec) {
		trouble(err, bytes_of(dir), ec.message());
		ok = false;
	}
	return ok;
}

bool add_operand(const std::string &op, std::vector<std::string> &logs, const Messages &err)
{
	std::error_code ec;
	if (op == "-" || !fs::is_directory(to_path(op), ec)) {
		logs.push_back(op);
		return true;
	}
	std::vector<std::string> found;
	bool ok = walk(to_path(op), found, err);
	// Byte order: std::string compares its chars as unsigned.
	std::sort(found.begin(), found.end());
	logs.insert(logs.end(), found.begin(), found.end());
	return ok;
}

// All of a list file's bytes; false, with the message, when it cannot be read.
bool read_list(const std::string &name, std::string &bytes, const Messages &err)
{
	errno = 0;
	int fd = open_log(name.c_str());
	if (fd < 0) {
		trouble(err, name, std::strerror(errno ? errno : ENOENT));
		return false;
	}
	char buf[1 << 16];
	long long n;
	int error = 0;
	while ((n = read_log(&fd, buf, sizeof buf, &error)) > 0)
		bytes.append(buf, size_t(n));
	close_log(fd);
	if (n < 0) {
		trouble(err, name, std::strerror(error));
		return false;
	}
	return true;
}

// The paths of a list, each an operand.
bool add_list(const ListFile &list, std::vector<std::string> &logs, const Messages &err)
{
	std::string bytes;
	if (!read_list(list.name, bytes, err))
		return false;
	bool ok = true;
	char sep = list.nul ? '\0' : '\n';
	unsigned long long line = 0;
	for (size_t at = 0; at < bytes.size();) {
		size_t end = bytes.find(sep, at);
		if (end == std::string::npos)
			end = bytes.size();
		std::string path = bytes.substr(at, end - at);
		at = end + 1;
		line++;
		if (!list.nul && !path.empty() && path.back() == '\r')
			path.pop_back();
		if (path.empty())
			continue;
		if (path.find('\0') != std::string::npos) {
			trouble(err, list.name + ":" + std::to_string(line),
			        "a path with a NUL byte: not judged");
			ok = false;
			continue;
		}
		ok = add_operand(path, logs, err) && ok;
	}
	return ok;
}

} // namespace

bool suite_logs(const std::vector<ListFile> &lists, const std::vector<std::string> &operands,
                std::vector<std::string> &logs, std::FILE *f, bool terminal)
{
	const Messages err{f, terminal};
	bool ok = true;
	for (const ListFile &l : lists)
		ok = add_list(l, logs, err) && ok;
	for (const std::string &op : operands)
		ok = add_operand(op, logs, err) && ok;
	return ok;
}
