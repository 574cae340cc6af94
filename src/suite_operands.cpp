#include "suite_operands.h"

#include "source.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace
{

constexpr std::string_view LOG_SUFFIX = ".log";

// The longest path the system opens, without the NUL that ends it.
#ifdef PATH_MAX
constexpr size_t NAME_BYTES = PATH_MAX - 1;
#else
constexpr size_t NAME_BYTES = 4095;
#endif

// The bytes of a name too long that its message quotes.
constexpr size_t QUOTED = 32;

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

// A symlink that leads nowhere, or round in a loop: a log that cannot be
// read, as it is when named itself.
bool broken_link(const fs::directory_entry &e)
{
	std::error_code ec;
	if (!e.is_symlink(ec))
		return false;
	fs::file_status target = fs::status(e.path(), ec);
	return ec || !fs::exists(target);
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
		else if (is_log_name(bytes_of(e.path().filename())) &&
		         (e.is_regular_file(kind) || broken_link(e)))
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
	logs.insert(logs.end(), std::make_move_iterator(found.begin()),
	            std::make_move_iterator(found.end()));
	return ok;
}

// A list read a block at a time, so that its size costs no memory.
struct ListReader {
	int fd = -1;
	char buf[1 << 16];
	size_t at = 0, len = 0;
	bool end = false;
	int error = 0;
};

// The next name of the list, up to sep or the list's end, its bytes kept up
// to keep: false at the end of the list, or where it cannot be read.
bool next_name(ListReader &r, char sep, size_t keep, std::string &name)
{
	name.clear();
	for (bool any = false;;) {
		if (r.at == r.len) {
			long long n = r.end ? 0 : read_log(&r.fd, r.buf, sizeof r.buf, &r.error);
			if (n <= 0) {
				r.end = true;
				return any && n == 0;
			}
			r.at = 0;
			r.len = size_t(n);
		}
		any = true;
		const char *p = r.buf + r.at;
		const char *stop = static_cast<const char *>(std::memchr(p, sep, r.len - r.at));
		size_t n = size_t((stop ? stop : r.buf + r.len) - p);
		name.append(p, std::min(n, keep - std::min(keep, name.size())));
		r.at += n + (stop != nullptr);
		if (stop || name.size() >= keep)
			return true;
	}
}

// Why a list's name cannot be a log, or nothing where it can.
std::string bad_name(const std::string &path, bool nul)
{
	if (nul && path.empty())
		return "invalid zero-length file name";
	if (path.find('\0') != std::string::npos)
		return "a path with a NUL byte";
	if (path.size() > NAME_BYTES)
		return "file name longer than the system's limit of " + std::to_string(NAME_BYTES) +
		       " bytes: '" + path.substr(0, QUOTED) + "...'";
	return std::string();
}

// The paths of a list, each an operand, read a name at a time. At the
// first name that cannot be a log the list is read no further: what
// follows a broken list is not to be trusted, and an endless one (such as
// /dev/zero) must end.
bool add_list(const ListFile &list, std::vector<std::string> &logs, const Messages &err)
{
	ListReader r;
	errno = 0;
	r.fd = open_log(list.name.c_str());
	if (r.fd < 0) {
		trouble(err, list.name, std::strerror(errno ? errno : ENOENT));
		return false;
	}
	bool ok = true;
	char sep = list.nul ? '\0' : '\n';
	std::string path;
	// One byte beyond the limit tells a name too long, and one more the CR
	// that a line's end may hold.
	for (unsigned long long number = 1; next_name(r, sep, NAME_BYTES + 2, path); number++) {
		if (!list.nul && !path.empty() && path.back() == '\r')
			path.pop_back();
		if (!list.nul && path.empty())
			continue;
		std::string why = bad_name(path, list.nul);
		if (!why.empty()) {
			trouble(err, list.name + ":" + std::to_string(number),
			        why + " (the rest of the list is not read)");
			ok = false;
			break;
		}
		ok = add_operand(path, logs, err) && ok;
	}
	close_log(r.fd);
	if (r.error) {
		trouble(err, list.name, std::strerror(r.error));
		return false;
	}
	return ok;
}

// Each log once, at the first place the suite names it: a path named again
// (the same bytes, once folders stand for their logs) is named on err.
// Standard input is left to the caller, which refuses it twice.
void drop_repeats(std::vector<std::string> &logs, const Messages &err)
{
	std::vector<size_t> order(logs.size());
	for (size_t i = 0; i < order.size(); i++)
		order[i] = i;
	std::stable_sort(order.begin(), order.end(),
	                 [&](size_t a, size_t b) { return logs[a] < logs[b]; });
	std::vector<bool> repeat(logs.size());
	bool any = false;
	for (size_t k = 1; k < order.size(); k++)
		if (logs[order[k]] == logs[order[k - 1]] && logs[order[k]] != "-")
			any = repeat[order[k]] = true;
	std::vector<size_t>().swap(order);
	if (!any)
		return;
	size_t kept = 0;
	for (size_t i = 0; i < logs.size(); i++) {
		if (repeat[i])
			trouble(err, logs[i], "named twice; judged once, at its first place");
		else if (kept++ != i)
			logs[kept - 1] = std::move(logs[i]);
	}
	logs.resize(kept);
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
	drop_repeats(logs, err);
	return ok;
}
