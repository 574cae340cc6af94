// The fast scanner against the straightforward reference scan on the same
// bytes; the first byte picks the read size and the classifier path. Any
// difference aborts.

#include "classify.h"
#include "scan_outcome.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	static const size_t blocks[] = {1, 2, 5, 64, 254, 255, 1000, size_t(1) << 17};
	// A path the processor lacks stands for the scalar one.
	if (!use_classifier(ClassifierPath((data[0] >> 3) % CLASSIFIER_PATHS)))
		use_classifier(SCALAR);
	std::string log(reinterpret_cast<const char *>(data + 1), size - 1);
	Outcome want = reference_scan(log);
	Outcome got = fast_scan(log, blocks[data[0] & 7]);
	if (got.verdict != want.verdict || got.failed != want.failed ||
	    got.message != want.message || got.stop != want.stop ||
	    std::memcmp(&got.CPUT, &want.CPUT, sizeof got.CPUT) != 0)
		std::abort();
	return 0;
}
