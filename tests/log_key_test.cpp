// Log keys: a table of a path's spellings against the key each must have,
// and the current folder as the shell names it.

#include "log_key.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Checks that the different spellings of a path come out as one key, relative to a root folder.
// The table and the normal_path() rows are plain text in and text out, so the folders they name
// need not exist. The last test makes real folders and a link, moves the process into them,
// collects what current_folder() returns under several values of $PWD, and compares only after
// moving back.
struct KeyRow {
	const char *path;
	const char *here;
	// A relative root is taken from here: "h" from "/w" is /w/h, so h/a.log gets the key a.log.
	const char *root; // --root, or null
	const char *key;
};

// Outside the root the spelling matters: with root h, "g/a.log" becomes "../g/a.log", but
// "/w/g/a.log" stays absolute. "/w2" is not inside "/w", though its text begins the same. With an
// empty here the path is only normalized, and "-" stays "-" under any root.
const KeyRow KEYS[] = {
#ifndef _WIN32
    {"h/a.log", "/w", nullptr, "h/a.log"},
    {"./h/a.log", "/w", nullptr, "h/a.log"},
    {"h//a.log", "/w", nullptr, "h/a.log"},
    {"h/./x/../a.log", "/w", nullptr, "h/a.log"},
    {"/w/h/a.log", "/w", nullptr, "h/a.log"},
    {"//w///h/a.log", "/w", nullptr, "h/a.log"},
    {"/w", "/w", nullptr, "."},
    {".", "/w/h", nullptr, "."},
    {"../h/a.log", "/w/h", nullptr, "a.log"},
    {"/elsewhere/a.log", "/w", nullptr, "/elsewhere/a.log"},
    {"/w2/a.log", "/w", nullptr, "/w2/a.log"},
    {"../x/a.log", "/w/h", nullptr, "../x/a.log"},
    {"../../../../a.log", "/w", nullptr, "../a.log"},
    {"/../../a.log", "/w", nullptr, "/a.log"},
    {"a\\b.log", "/w", nullptr, "a\\b.log"},
    {"-", "/w", nullptr, "-"},
    {"-", "/w", "/elsewhere", "-"},
    {"h/a.log", "/w", "h", "a.log"},
    {"h/a.log", "/w", "./h/", "a.log"},
    {"/w/h/a.log", "/w", "/w/h", "a.log"},
    {"h/a.log", "/w/x", "..", "x/h/a.log"},
    {"g/a.log", "/w", "h", "../g/a.log"},
    {"/w/g/a.log", "/w", "h", "/w/g/a.log"},
    {"h/a.log", "/w", "/", "w/h/a.log"},
    {"h/a.log", "", nullptr, "h/a.log"},
    {"./../a.log", "", nullptr, "../a.log"},
    {"/w/a.log", "", nullptr, "/w/a.log"},
#else
    {"h\\a.log", "C:/w", nullptr, "h/a.log"},
    {".\\h/a.log", "C:/w", nullptr, "h/a.log"},
    {"C:\\w\\h\\a.log", "C:/w", nullptr, "h/a.log"},
    {"c:\\W\\h\\a.log", "C:/w", nullptr, "h/a.log"},
    {"\\w\\h\\a.log", "C:/w", nullptr, "h/a.log"},
    {"C:h\\a.log", "C:/w", nullptr, "h/a.log"},
    {"D:\\w\\a.log", "C:/w", nullptr, "D:/w/a.log"},
    {"D:a.log", "C:/w", nullptr, "D:a.log"},
    {"\\\\srv\\share\\a.log", "C:/w", nullptr, "//srv/share/a.log"},
    {"..\\x\\a.log", "C:/w/h", nullptr, "../x/a.log"},
    {"-", "C:/w", nullptr, "-"},
    {"h\\a.log", "C:/w", "H", "a.log"},
#endif
};

TEST(LogKey, SpellingsOfAPathHaveOneKey)
{
	for (const KeyRow &r : KEYS)
		EXPECT_EQ(log_key(r.path, key_folders(r.here, r.root)), r.key)
		    << r.path << " from " << r.here << " root " << (r.root ? r.root : "(here)");
}

TEST(LogKey, NormalPath)
{
	// A ".." cancels the name before it, is kept at the start of a relative path and is dropped at
	// "/": in "../a/../../b" only a goes, which leaves "../../b".
	const char *const rows[][2] = {
	    {"", "."},     {".", "."},       {"./", "."},
	    {"a/..", "."}, {"..", ".."},     {"/", "/"},
	    {"/..", "/"},  {"a//b/", "a/b"}, {"../a/../../b", "../../b"},
	};
	for (const auto &r : rows)
		EXPECT_EQ(normal_path(r[0]), r[1]) << r[0];
}

// The current folder, as the shell's $PWD names it through a link, and
// as the system does where $PWD names another folder.
TEST(LogKey, CurrentFolderAsTheShellNamesIt)
{
	Scratch s;
	fs::create_directories(s.dir / "real" / "h");
	const fs::path dir = fs::canonical(s.dir); // the system's name of it
	fs::path was = fs::current_path();
	const char *pwd = std::getenv("PWD");
	// Copied because setenv() below may invalidate the pointer from getenv(); pwd itself then only
	// tells an unset variable from an empty one.
	std::string old_pwd = pwd ? pwd : "";
	fs::current_path(dir / "real" / "h");
	std::string system = current_folder();
#ifndef _WIN32
	fs::create_directory_symlink(dir / "real", dir / "link");
	std::string through = (dir / "link" / "h").string();
	// The slash at the end must not show in the result, which is compared with through.
	setenv("PWD", (through + "/").c_str(), 1);
	std::string shell = current_folder();
	// This folder exists but is the parent of the current one, so the system's name is expected.
	setenv("PWD", (dir / "real").c_str(), 1);
	std::string other = current_folder();
	setenv("PWD", (through + "/../link/h").c_str(), 1);
	std::string dotted = current_folder();
	if (pwd)
		setenv("PWD", old_pwd.c_str(), 1);
	else
		unsetenv("PWD");
#endif
	// The folder and $PWD belong to the whole process, so both are put back before the first
	// check.
	fs::current_path(was);
	EXPECT_EQ(log_key((dir / "real" / "h" / "a.log").string(), key_folders(system, nullptr)),
	          "a.log");
#ifndef _WIN32
	EXPECT_EQ(shell, through);
	EXPECT_EQ(other, system);
	EXPECT_EQ(dotted, system);
	EXPECT_EQ(log_key(through + "/a.log", key_folders(shell, nullptr)), "a.log");
#endif
}

} // namespace
