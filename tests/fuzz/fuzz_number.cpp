// The number conversion against strtod on decimal text: the same value bit
// for bit (NaN: its sign), the same length read, or the same "no number";
// the conversion over padded bytes agrees with it, whatever the bytes
// after the text.

#include "number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

bool same(double a, double b)
{
	return std::isnan(a) ? std::isnan(b) && std::signbit(a) == std::signbit(b)
	                     : std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	text = text.c_str(); // strtod sees up to the first NUL
	if (text.find_first_of("xX") != std::string::npos)
		return 0; // hexadecimal reads differently on purpose
	const char *s = text.c_str();
	const char *end = s + text.size();
	double got = 0, want = 0;
	const char *stop = read_number(s, end, got);
	char *e;
	want = std::strtod(s, &e);
	if ((stop != nullptr) != (e != s))
		std::abort();
	if (stop && (stop != e || !same(want, got)))
		std::abort();

	// The same text with bytes after its end that must not count: digits,
	// which would lengthen it, and an exponent's start.
	for (const char *pad : {"1234567890123456", "5e+1x23456789012", "e-12 34567890123"}) {
		std::string padded = text + pad;
		const char *p = padded.data(), *pend = p + text.size();
		double fast = 0;
		const char *fstop = read_padded_number(p, pend, fast);
		if ((fstop != nullptr) != (stop != nullptr) ||
		    (stop && (fstop - p != stop - s || !same(fast, got))))
			std::abort();
	}
	return 0;
}
