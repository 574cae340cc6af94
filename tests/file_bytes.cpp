/*
 * Moves whole files between disk and strings through binary streams, so line ends stay
 * untranslated.
 */
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

std::string read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes)
{
	std::ofstream f(path, std::ios::binary);
	f << bytes;
	// ASSERT_TRUE returns on failure, so this function must stay void.
	ASSERT_TRUE(f.good()) << path;
}
