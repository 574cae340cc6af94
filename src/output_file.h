#ifndef NORMCHECK_OUTPUT_FILE_H
#define NORMCHECK_OUTPUT_FILE_H

// A report's file, written whole or not at all. A regular file (or one not
// there yet) is written to a temporary file in the same folder and renamed
// over it once flushed and synced; until then the earlier file stays as it
// was, and on a failure or a signal the temporary file goes. Anything else
// (a pipe, a terminal, a device, standard output by name) is written
// directly.

#include <cstdio>
#include <string>

struct OutputFile {
	std::FILE *f = nullptr;
	std::string target;   // the file renamed over: a symbolic link's final target
	std::string temp;     // the temporary file, empty where written directly
	int slot = -1;        // its place among those a signal removes
	bool no_temp = false; // output_open() failed making the temporary file
	OutputFile() = default;
	OutputFile(const OutputFile &) = delete;
	OutputFile &operator=(const OutputFile &) = delete;
	~OutputFile(); // a file not committed is discarded
};

// Opens the output named path; false, with errno set, when it cannot.
bool output_open(OutputFile &o, const char *path);

// Why output_open(o, path) failed with error e, for a message after
// "normcheck: ": the path and the reason, and where it was the temporary
// file that could not be made in a folder that is there, that folder (a
// writable report in a folder that takes no new file is not the report's
// own fault).
std::string output_open_failure(const OutputFile &o, const char *path, int e);

// Opens path to be written as it comes, as fopen(path, "wb") does, but
// standard output or error by any name (/dev/stdout, the file it was sent
// to) through a copy of its descriptor: where its own writes go, after
// what `>>` kept there, neither truncated nor written over by them.
std::FILE *output_open_direct(const char *path);

// True when path names the file that the stream f writes to (standard
// output by another name: /dev/stdout, /dev/fd/1, the file it was sent
// to), where f can be written. Never on Windows.
bool output_names_stream(const char *path, std::FILE *f);

// Ends the output: with error 0 flushes, syncs, closes and renames it over
// its target, and returns 0 or the error number of the step that failed;
// with an error (a write that failed earlier) only discards it and returns
// that error. Either way the temporary file is gone afterwards.
int output_commit(OutputFile &o, int error);

// Closes the output and removes its temporary file: the target stays as it
// was.
void output_discard(OutputFile &o);

// Removes every temporary output file not yet renamed. Safe in a signal
// handler, and for a program about to exit on a fault of its own.
void discard_pending_outputs();

// True when --tee's FILE and --output's FILE are one file: by name, by a
// symbolic link or a hard link, or a file not there yet that both name. Not
// where that file is no regular file (a pipe, a device), which either
// writes to as it does alone.
bool same_output(const char *a, const char *b);

#endif
