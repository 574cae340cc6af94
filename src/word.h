#ifndef NORMCHECK_WORD_H
#define NORMCHECK_WORD_H

#include <cstdint>
#include <cstring>

// Eight bytes as one little-endian word, whatever the machine's byte order:
// byte i of p is bits 8i to 8i+7.
inline std::uint64_t load_le64(const char *p)
{
	std::uint64_t w;
	std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	w = __builtin_bswap64(w);
#endif
	return w;
}

// The index of the lowest and the highest set bit of a word that is not 0.
inline int lowest_bit(std::uint64_t w)
{
	return __builtin_ctzll(w);
}

inline int highest_bit(std::uint64_t w)
{
	return 63 - __builtin_clzll(w);
}

// The count of set bits, in a few word operations: the x86-64 baseline has
// no instruction for it, and the compiler's builtin would call a library.
inline int bit_count(std::uint64_t w)
{
	w -= (w >> 1) & 0x5555555555555555;
	w = (w & 0x3333333333333333) + ((w >> 2) & 0x3333333333333333);
	w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0F;
	return int((w * 0x0101010101010101) >> 56);
}

#endif
