#include "logs.h"
#include "model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

void expect_same(const std::string &log, size_t block, const std::string &what)
{
	Outcome want = model_scan(log);
	Outcome got = fast_scan(log, block);
	ASSERT_EQ(got.verdict, want.verdict) << what;
	ASSERT_EQ(std::memcmp(&got.CPUT, &want.CPUT, sizeof got.CPUT), 0)
	    << what << ": " << got.CPUT << " vs " << want.CPUT;
	ASSERT_EQ(got.failed, want.failed) << what;
	ASSERT_EQ(got.message, want.message) << what;
	ASSERT_EQ(got.stop, want.stop) << what;
}

TEST(Differential, RandomLogs)
{
	std::mt19937_64 rng(20261221);
	const size_t blocks[] = {1, 2, 5, 64, 255, 1000, size_t(1) << 20};
	for (int i = 0; i < 20000; i++) {
		std::string log = nasty_log(rng);
		size_t block = blocks[size_t(rng() % 7)];
		expect_same(log, block,
		            "log " + std::to_string(i) + ", block " + std::to_string(block));
		if (HasFatalFailure()) {
			std::ofstream("differential-failure.log", std::ios::binary) << log;
			return;
		}
	}
}

// Lines of several KiB, most line ends gone: markers deep inside a line,
// whose chunk the scan finds by counting from a line start far back.
TEST(Differential, LongLines)
{
	std::mt19937_64 rng(77);
	const size_t blocks[] = {1, 7, 255, 256, 1000, 4096, size_t(1) << 17};
	for (int i = 0; i < 3000; i++) {
		std::string log;
		for (int k = 0; k < 4; k++)
			log += nasty_log(rng);
		for (char &c : log)
			if (c == '\n' && rng() % 8)
				c = ' ';
		size_t block = blocks[size_t(rng() % 7)];
		expect_same(log, block,
		            "long-line log " + std::to_string(i) + ", block " +
		                std::to_string(block));
		if (HasFatalFailure())
			return;
	}
}

TEST(Differential, Fixtures)
{
	int seen = 0;
	for (const char *dir : {NORMCHECK_DATA, NORMCHECK_EXAMPLES})
		for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
			if (!e.is_regular_file())
				continue;
			std::ifstream in(e.path(), std::ios::binary);
			std::string log((std::istreambuf_iterator<char>(in)),
			                std::istreambuf_iterator<char>());
			for (size_t block : {size_t(1), size_t(1) << 20})
				expect_same(log, block, e.path().string());
			seen++;
		}
	EXPECT_GT(seen, 0);
}

} // namespace
