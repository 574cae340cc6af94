#ifndef NORMCHECK_FILE_LIMIT_H
#define NORMCHECK_FILE_LIMIT_H

// The limit of open files: the threads sized from what may still be opened
// before they start, and an open that meets the limit waiting for a file
// to be closed.

#include <atomic>
#include <string>

// The files the process may open beyond its threads' own: a message's
// catalogue, a stray one of the C library.
constexpr unsigned SPARE_FILES = 1;

// The threads that fit, of want, each holding per_thread files at once.
struct ThreadRoom {
	unsigned threads = 0;         // 0: not one fits
	unsigned free = 0;            // the files that may still be opened (counted up to the need)
	unsigned long long limit = 0; // the limit of open files
};

// Counts the files that may still be opened under the limit (the soft
// RLIMIT_NOFILE less the descriptors open below it; on Windows, the C
// library's streams less the standard three), and fits the threads in them
// with SPARE_FILES left.
ThreadRoom threads_that_fit(unsigned want, unsigned per_thread);

// "--jobs=N: K threads, as the limit of open files (L) allows".
std::string fewer_threads(unsigned jobs, const ThreadRoom &r);

// Where not one thread fits: what is free, and what a thread needs.
std::string no_room(const ThreadRoom &r, unsigned per_thread);

// An open that failed for the limit of open files, of the process
// (EMFILE) or of the system (ENFILE), is tried again after a wait that
// grows, up to OPEN_WAIT_MS in all. Once a wait has run out, the shortage
// is taken as lasting: later opens under the same FileWait fail at once.
constexpr unsigned OPEN_WAIT_MS = 5000;

struct FileWait {
	bool own_limit = true; // false: EMFILE fails at once, where no other thread
	                       // of the process holds a file that it will close
	std::atomic<bool> lasting{false};
};

// After an open failed with error, its tries-th failure: true, after the
// wait, when it is worth opening again; false when not.
bool wait_to_open(FileWait &w, int error, unsigned tries);

// The reason a file is not opened: error's text, and where the limit of
// open files stayed reached through a whole wait, that it did.
std::string open_failure(int error, unsigned tries);

#endif
