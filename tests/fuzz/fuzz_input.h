#ifndef NORMCHECK_FUZZ_INPUT_H
#define NORMCHECK_FUZZ_INPUT_H

// What an input of the fuzz targets stands for. Its first byte picks the
// options of a target (each says which bits) and the form of the rest: the
// log's bytes as they are, or tokens, each byte a piece from a table of the
// markers, the fields, the numbers of many shapes and the bytes that end
// lines and chunks, or a run of a byte as long as the next byte says.
// Random bytes seldom make a marker line with a field and a number that
// reads; random tokens mostly do, and a mutation of a token changes a whole
// piece of the log.

#include <cstddef>
#include <cstdint>
#include <string>

// The bit of the first byte that says the rest is tokens.
constexpr std::uint8_t TOKEN_FORM = 0x80;

// The log that the tokens at p stand for, which stops growing at about
// max bytes.
std::string log_of_tokens(const std::uint8_t *p, size_t n, size_t max);

// Tokens that stand for the log: the fixtures as seeds of the token form.
std::string tokens_of_log(const std::string &log);

// The rest of an input as a log: its bytes, or the log of its tokens, of
// about max bytes at most. A token form of 4 KiB would stand for logs of a
// megabyte: twice the largest input lets a log of tokens move the scan's
// window (4 KiB), and keeps an input quick to run.
inline std::string input_log(std::uint8_t head, const std::uint8_t *p, size_t n, size_t max = 8192)
{
	return head & TOKEN_FORM ? log_of_tokens(p, n, max)
	                         : std::string(reinterpret_cast<const char *>(p), n);
}

// The read size for a log of n bytes: reads of a few bytes put a read's end
// at every place of a short log, and cost several times more a byte on a
// long one, whose lines the scan then looks back over at each read; there
// the reads are of a group.
inline size_t read_size(size_t block, size_t n)
{
	return block < 64 && n > 1024 ? 64 : block;
}

#endif
