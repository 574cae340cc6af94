#include "scratch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#else
#include <random>
#endif

namespace fs = std::filesystem;

namespace
{

// normcheck-TEST-, the test's name to tell whose folder is whose.
std::string prefix()
{
	const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
	return std::string("normcheck-") + (t ? t->name() : "test") + "-";
}

} // namespace

Scratch::Scratch()
{
	// gtest's temporary directory: TEST_TMPDIR, else TMPDIR (TEMP on
	// Windows), else the system's.
	std::string base = testing::TempDir() + prefix();
#ifndef _WIN32
	std::vector<char> name(base.begin(), base.end());
	name.insert(name.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
	if (!mkdtemp(name.data()))
		throw std::runtime_error("mkdtemp " + base + "XXXXXX: " + std::strerror(errno));
	dir = name.data();
#else
	// No mkdtemp: a random name that create_directory makes only where
	// nothing is.
	std::random_device seed;
	std::mt19937_64 rng(seed());
	for (int tries = 0; dir.empty(); tries++) {
		if (tries == 100)
			throw std::runtime_error("no folder of its own in " + base);
		fs::path d = base + std::to_string(rng() % 1000000000);
		std::error_code ec;
		if (fs::create_directory(d, ec))
			dir = d;
	}
#endif
}

Scratch::~Scratch()
{
	std::error_code ec;
	fs::remove_all(dir, ec);
	if (ec)
		ADD_FAILURE() << "cannot remove " << dir << ": " << ec.message();
}
