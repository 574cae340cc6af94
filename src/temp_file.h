#ifndef NORMCHECK_TEMP_FILE_H
#define NORMCHECK_TEMP_FILE_H

// A temporary file of this process alone, which goes when it is closed,
// the folder such files go to, and a file's position beyond 2 GiB.

#include <cstdio>
#include <string>

// Opened for update in binary mode; null, with errno set, when it cannot be
// made. Where the C library's tmpfile() may give two threads or processes
// one file (msvcrt: a name picked, then opened without O_EXCL), the file is
// made here with a name of the process's own, exclusively.
std::FILE *temp_file();

// The folder the temporary files go to: TMPDIR where it is set, else /tmp
// (on Windows, GetTempPath's, from TMP or TEMP).
std::string temp_folder();

// What a fault of a temporary file names, the folder, as messages begin:
// "temporary folder /tmp".
std::string temp_folder_label();

// ftell and fseek to an offset from the start, at 64 bits on every system.
long long file_tell(std::FILE *f);
bool file_seek(std::FILE *f, unsigned long long at);

#endif
