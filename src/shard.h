#ifndef NORMCHECK_SHARD_H
#define NORMCHECK_SHARD_H

// --shard=K/N: which of a suite's logs one of N machines judges. A log
// falls in a shard by its key alone (FNV-1a 64 of the key's bytes, modulo
// N, plus 1), so that every platform and build puts it in the same one and
// adding a log moves no other.

#include <string>

// The most shards: a count that every job array and CI runner stays far
// below, and that keeps K and N exact in any reader of the JSON report.
constexpr unsigned long long SHARDS_MAX = 1000000;

struct ShardOf {
	unsigned long long index = 0, count = 0; // K of N; count 0: the whole suite
};

// "K/N" with 1 <= K <= N <= SHARDS_MAX, both plain decimal; false for
// anything else.
bool parse_shard(const char *text, ShardOf &s);

// "K/N".
std::string shard_text(const ShardOf &s);

// FNV-1a 64 of the bytes.
unsigned long long key_hash(const std::string &key);

// The shard, 1 to count, that the log of the key falls in.
unsigned long long shard_of_key(const std::string &key, unsigned long long count);

#endif
