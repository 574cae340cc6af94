#ifndef NORMCHECK_LOG_KEY_H
#define NORMCHECK_LOG_KEY_H

// A log's key: what a baseline, a merge and a trend know the log by,
// whatever the spelling of its path. The path lexically normalised (no
// "./", no "//", ".." folded where a folder precedes it), made relative to
// the root folder (the current one, or --root's) where it lies beneath it;
// "-", standard input, stays "-". Nothing is asked of the file system:
// symbolic links are not followed, and a log that does not exist has a key.
//
// On Windows "\" separates as "/" does and keys are written with "/", a
// drive's letter in capitals, and the root's part of a path is compared
// without regard to case, as the file system does; the rest keeps its
// spelling.

#include <string>

// The folders a key is made from, absolute and normalised: the current
// folder, which relative paths start from (empty where it cannot be read:
// relative paths are then keyed as they are, normalised), and the root that
// keys are relative to (the current folder, unless --root names another).
struct KeyFolders {
	std::string here;
	std::string root;
};

// The current folder, read once a call: the shell's $PWD where it names
// this folder (so that "$PWD/h" is keyed as "h" under a folder reached
// through a symbolic link), else the system's; empty where it cannot be read.
std::string current_folder();

// The folders for a run from here, with the root of --root (null: here):
// a relative root starts from here. The root is normalised as a log is.
KeyFolders key_folders(const std::string &here, const char *root);

// The path lexically normalised: "." where nothing is left of a relative one.
std::string normal_path(const std::string &path);

// The key of the log at path.
std::string log_key(const std::string &path, const KeyFolders &folders);

#endif
