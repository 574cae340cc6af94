#ifndef NORMCHECK_TEMP_FILE_H
#define NORMCHECK_TEMP_FILE_H

// A temporary file of this process alone, which goes when it is closed,
// and its position beyond 2 GiB.

#include <cstdio>

// Opened for update in binary mode; null, with errno set, when it cannot be
// made. Where the C library's tmpfile() may give two threads or processes
// one file (msvcrt: a name picked, then opened without O_EXCL), the file is
// made here with a name of the process's own, exclusively.
std::FILE *temp_file();

// ftell and fseek to an offset from the start, at 64 bits on every system.
long long file_tell(std::FILE *f);
bool file_seek(std::FILE *f, unsigned long long at);

#endif
