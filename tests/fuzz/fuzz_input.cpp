#include "fuzz_input.h"

#include <string_view>

namespace
{

using namespace std::string_view_literals;

// The tokens that take the next byte: that byte as it is, or a run of
// (next byte + 1) copies of a byte, long enough to reach a chunk's edge.
enum Special { LITERAL, RUN_X, RUN_BLANK, RUN_DIGIT, RUN_ZERO, SPECIALS };
constexpr char RUN_OF[SPECIALS] = {0, 'x', ' ', '7', '0'};
constexpr size_t LONGEST_RUN = 256;

// The pieces: markers and pieces of them, fields and look-alikes, the
// bytes that end a line, a chunk or a string, numbers of every shape the
// reading tells apart (Fortran exponents, exponents right before a colon,
// overflow, underflow, long mantissas, not-a-number), and text that the
// reports must quote.
constexpr std::string_view PIECES[] = {
    "END TEST CASE"sv,
    "(NRM,RELC)"sv,
    "Check NRM="sv,
    "(CPU,REAL):"sv,
    "END TEST CAS"sv,
    " TEST CASE"sv,
    "Check NRM"sv,
    "(CPU,REAL)"sv,
    "D"sv,
    "R"sv,
    "NRM="sv,
    "EPS="sv,
    "EPX="sv,
    "NRM"sv,
    "="sv,
    " "sv,
    "\t"sv,
    "\n"sv,
    "\r\n"sv,
    "\r"sv,
    "\0"sv,
    "\x1a"sv,
    "\xff"sv,
    "0"sv,
    "1"sv,
    "2"sv,
    "3"sv,
    "-1"sv,
    "1.0"sv,
    "2.5"sv,
    "1.000004"sv,
    "1e-5"sv,
    "1.0E-05"sv,
    "1.0E-07"sv,
    "-1e-3"sv,
    "1.0D-06"sv,
    "1.0d+3"sv,
    "1.5D0"sv,
    "1.0Dx"sv,
    "2e0:"sv,
    "2e-0:"sv,
    "-0.0"sv,
    ".5"sv,
    "5."sv,
    "+7"sv,
    "nan"sv,
    "-nan"sv,
    "nan(12)"sv,
    "inf"sv,
    "-INFinity"sv,
    "1e999999999"sv,
    "1e-999999999"sv,
    "1e-400"sv,
    "1e308"sv,
    "4.9e-324"sv,
    "2.4703282292062328e-324"sv,
    "1.7976931348623159e308"sv,
    "0x1p3"sv,
    "12345678901234567890"sv,
    "9007199254740993"sv,
    "0.10000000000000e+5"sv,
    "0.10000000000000e-5"sv,
    "1234567.12345678"sv,
    "1.5e+09"sv,
    "e"sv,
    "E"sv,
    "e+"sv,
    "e-"sv,
    "+"sv,
    "-"sv,
    "."sv,
    "**********"sv,
    "0."sv,
    "x"sv,
    "residual"sv,
    "# "sv,
    ": "sv,
    "\""sv,
    "<"sv,
    "&"sv,
    "]]>"sv,
    "\\"sv,
    "\xc2\x85"sv,
    "\xe2\x80\xa8"sv,
    "\xed\xa0\x80"sv,
    "\xef\xbf\xbe"sv,
    "\x1b[1m"sv,
};
constexpr size_t PIECE_COUNT = sizeof PIECES / sizeof PIECES[0];
constexpr size_t TOKENS = SPECIALS + PIECE_COUNT;
static_assert(TOKENS <= 256, "a token is a byte");

} // namespace

std::string log_of_tokens(const std::uint8_t *p, size_t n, size_t max)
{
	std::string log;
	log.reserve(max + LONGEST_RUN);
	for (size_t i = 0; i < n && log.size() < max; i++) {
		size_t t = p[i] % TOKENS;
		if (t >= SPECIALS) {
			log += PIECES[t - SPECIALS];
			continue;
		}
		if (++i == n)
			break;
		if (t == LITERAL)
			log += char(p[i]);
		else
			log.append(size_t(p[i]) + 1, RUN_OF[t]);
	}
	return log;
}

std::string tokens_of_log(const std::string &log)
{
	std::string out;
	for (size_t i = 0; i < log.size();) {
		// A run of four or more of a run's byte.
		size_t run = 0;
		for (int t = RUN_X; t < SPECIALS && !run; t++) {
			size_t j = i;
			while (j < log.size() && j - i < LONGEST_RUN && log[j] == RUN_OF[t])
				j++;
			if (j - i >= 4) {
				run = j - i;
				out += char(t);
				out += char(run - 1);
			}
		}
		if (run) {
			i += run;
			continue;
		}
		// Else the longest piece there, else the byte as it is.
		size_t best = 0, len = 0;
		for (size_t k = 0; k < PIECE_COUNT; k++)
			if (PIECES[k].size() > len &&
			    log.compare(i, PIECES[k].size(), PIECES[k]) == 0)
				best = k, len = PIECES[k].size();
		if (len) {
			out += char(SPECIALS + best);
			i += len;
		} else {
			out += char(LITERAL);
			out += log[i++];
		}
	}
	return out;
}
