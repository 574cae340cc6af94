#ifndef NORMCHECK_FILE_BYTES_H
#define NORMCHECK_FILE_BYTES_H

// A test's files as bytes: a fixture or a report read whole, a log written
// whole, each opened by its bytes as the program opens a log.

#include <string>

// The file's bytes; empty where it cannot be read.
std::string read_file(const std::string &path);

// The bytes as the file's whole content; a failed write fails the test.
void write_file(const std::string &path, const std::string &bytes);

#endif
