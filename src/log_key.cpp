#include "log_key.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

bool is_separator(char ch)
{
	return ch == '/' || (WINDOWS && ch == '\\');
}

char lower(char ch)
{
	return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
}

// The same name, as the platform's file system compares them.
bool same_name(const std::string &a, const std::string &b)
{
	if (!WINDOWS)
		return a == b;
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
		if (lower(a[i]) != lower(b[i]))
			return false;
	return true;
}

// A path as its root and its names. The root: "" (relative), "/"; on
// Windows also "C:/" (a drive's), "C:" (relative to a drive's current
// folder) and "//" (a share's, its server and share the first names).
struct Parts {
	std::string root;
	std::vector<std::string> names;
};

bool rooted(const Parts &p)
{
	return !p.root.empty() && p.root.back() == '/';
}

bool is_drive(const std::string &p)
{
	return WINDOWS && p.size() >= 2 && p[1] == ':' && lower(p[0]) >= 'a' && lower(p[0]) <= 'z';
}

// The name added at the end: ".." takes the last name back where there is
// one, stays where nothing precedes it in a relative path, and is nothing
// at a root.
void add_name(Parts &p, const std::string &name)
{
	if (name.empty() || name == ".")
		return;
	if (name != "..")
		p.names.push_back(name);
	else if (!p.names.empty() && p.names.back() != "..")
		p.names.pop_back();
	else if (!rooted(p))
		p.names.push_back(name);
}

Parts split(const std::string &path)
{
	Parts p;
	size_t i = 0;
	if (is_drive(path)) {
		p.root = {char(path[0] & ~0x20), ':'};
		i = 2;
		if (i < path.size() && is_separator(path[i]))
			p.root += '/';
	} else if (WINDOWS && path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
		p.root = "//";
	} else if (!path.empty() && is_separator(path[0])) {
		p.root = "/";
	}
	while (i < path.size()) {
		size_t j = i;
		while (j < path.size() && !is_separator(path[j]))
			j++;
		add_name(p, path.substr(i, j - i));
		i = j + 1;
	}
	return p;
}

std::string joined(const std::vector<std::string> &names, size_t from)
{
	std::string s;
	for (size_t i = from; i < names.size(); i++) {
		if (i > from)
			s += '/';
		s += names[i];
	}
	return s;
}

std::string joined(const Parts &p)
{
	std::string s = p.root + joined(p.names, 0);
	return s.empty() ? "." : s;
}

// The path from here where it is relative (and here is known): on
// Windows a path rooted without a drive is on here's drive, and one
// relative to a drive's folder is relative to here where here is on it.
Parts from_here(Parts p, const std::string &here)
{
	if (here.empty())
		return p;
	Parts h = split(here);
	if (WINDOWS && p.root == "/") {
		if (h.root.size() == 3)
			p.root = h.root;
		return p;
	}
	if (rooted(p))
		return p;
	if (!p.root.empty() && !same_name(p.root + "/", h.root))
		return p; // another drive's current folder, unknown here
	for (const std::string &n : p.names)
		add_name(h, n);
	return h;
}

// How many of root's names begin p's, or -1 where their roots differ.
long long common_names(const Parts &p, const Parts &root)
{
	if (!same_name(p.root, root.root))
		return -1;
	size_t n = 0;
	while (n < p.names.size() && n < root.names.size() && same_name(p.names[n], root.names[n]))
		n++;
	return (long long)n;
}

} // namespace

std::string normal_path(const std::string &path)
{
	return joined(split(path));
}

std::string current_folder()
{
#ifdef _WIN32
	char *cwd = _getcwd(nullptr, 0);
	if (!cwd)
		return {};
	std::string here = normal_path(cwd);
	std::free(cwd);
	return here;
#else
	std::vector<char> buf(4096);
	while (!getcwd(buf.data(), buf.size())) {
		if (errno != ERANGE || buf.size() > (size_t(1) << 20))
			return {};
		buf.resize(buf.size() * 2);
	}
	std::string here = buf.data();
	// The shell's name for this folder, as pwd -L takes it: absolute,
	// without "." or "..", and this very folder.
	const char *pwd = std::getenv("PWD");
	struct stat a, b;
	if (pwd && pwd[0] == '/' && stat(pwd, &a) == 0 && stat(".", &b) == 0 &&
	    a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
		bool plain = true;
		std::string s = pwd;
		for (size_t i = 0; i <= s.size();) {
			size_t j = s.find('/', i);
			if (j == std::string::npos)
				j = s.size();
			std::string name = s.substr(i, j - i);
			plain = plain && name != "." && name != "..";
			i = j + 1;
		}
		if (plain)
			return normal_path(pwd);
	}
	return normal_path(here);
#endif
}

KeyFolders key_folders(const std::string &here, const char *root)
{
	KeyFolders f;
	f.here = here;
	f.root = root ? joined(from_here(split(root), here)) : here;
	return f;
}

std::string log_key(const std::string &path, const KeyFolders &folders)
{
	if (path == "-")
		return path;
	Parts given = split(path);
	Parts p = from_here(given, folders.here);
	Parts root = split(folders.root);
	long long n = common_names(p, root);
	if (n == (long long)root.names.size()) {
		std::string key = joined(p.names, size_t(n));
		return key.empty() ? "." : key;
	}
	// A relative operand outside the root stays relative: from the root,
	// up as far as needed, as a checkout laid out alike keys it alike.
	if (given.root.empty() && n >= 0 && rooted(p)) {
		std::string key;
		for (size_t i = size_t(n); i < root.names.size(); i++)
			key += "../";
		return key + joined(p.names, size_t(n));
	}
	return joined(p);
}
