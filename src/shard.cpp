/*
 * Parses and prints K/N, and turns a log's key into its shard by hashing.
 */
#include "shard.h"

namespace
{

constexpr unsigned long long FNV_OFFSET = 14695981039346656037ull;
constexpr unsigned long long FNV_PRIME = 1099511628211ull;

// A count of plain decimal digits, at most SHARDS_MAX; end where it stops.
bool read_count(const char *&s, unsigned long long &n)
{
	n = 0;
	const char *start = s;
	// Testing after each digit stops n long before it could overflow.
	for (; *s >= '0' && *s <= '9'; s++)
		if ((n = n * 10 + unsigned(*s - '0')) > SHARDS_MAX)
			return false;
	return s != start;
}

} // namespace

bool parse_shard(const char *text, ShardOf &s)
{
	ShardOf got;
	const char *p = text;
	if (!read_count(p, got.index) || *p++ != '/' || !read_count(p, got.count) || *p)
		return false;
	if (got.index < 1 || got.index > got.count)
		return false;
	// A refused text leaves s untouched.
	s = got;
	return true;
}

std::string shard_text(const ShardOf &s)
{
	return std::to_string(s.index) + "/" + std::to_string(s.count);
}

unsigned long long key_hash(const std::string &key)
{
	unsigned long long h = FNV_OFFSET;
	for (char c : key) {
		// Without the cast, a negative char would sign-extend and change h's upper bits.
		h ^= (unsigned char)c;
		h *= FNV_PRIME;
	}
	return h;
}

unsigned long long shard_of_key(const std::string &key, unsigned long long count)
{
	// count must not be 0; hash 10 with count 4 gives 3.
	return key_hash(key) % count + 1;
}
