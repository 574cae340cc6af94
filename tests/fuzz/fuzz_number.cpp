// The number conversion against strtod on decimal text: the same value bit
// for bit (NaN: its sign), the same length read, or the same "no number".

#include "model.h"
#include "number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	text = text.c_str(); // strtod sees up to the first NUL
	if (text.find_first_of("xX") != std::string::npos)
		return 0; // hexadecimal reads differently on purpose
	const char *s = text.c_str();
	double got = 0, want = 0;
	const char *stop = read_number(s, s + text.size(), got);
	char *end;
	want = std::strtod(s, &end);
	if ((stop != nullptr) != (end != s))
		std::abort();
	if (!stop)
		return 0;
	if (stop != end)
		std::abort();
	if (std::isnan(want) ? !std::isnan(got) || std::signbit(got) != std::signbit(want)
	                     : std::memcmp(&got, &want, sizeof got) != 0)
		std::abort();
	return 0;
}
