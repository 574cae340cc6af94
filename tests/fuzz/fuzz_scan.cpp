// The scan on arbitrary logs, in both modes: the first byte picks the read
// size (bits 0-2), the timing mode (bit 3), the sink that sees every line
// (bit 4) and the form of the rest (bit 7: the log, or its tokens); in the
// timing mode the log's bytes up to the first LF are the second argument.

#include "fuzz_input.h"
#include "number.h"
#include "number_text.h"
#include "scan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	static const size_t blocks[] = {1, 2, 7, 64, 253, 256, 4096, BLOCK};
	bool timing = data[0] & 8;
	std::string log = input_log(data[0], data + 1, size - 1);
	const char *p = log.data();
	size_t n = log.size();
	std::string arg;
	if (timing) {
		const char *lf = static_cast<const char *>(std::memchr(p, '\n', n));
		size_t len = lf ? size_t(lf - p) : n;
		arg.assign(p, len);
		arg = arg.c_str(); // an argument ends at its NUL
		p += len;
		n -= len;
	}
	size_t block = read_size(blocks[data[0] & 7], n);
	RunState st;
	std::string message;
	Sink sink{[](void *ctx, const Event &ev, const RunState &s) {
		          if (ev.kind != EV_CASE || ev.judgement.verdict)
			          return true;
		          *static_cast<std::string *>(ctx) = failure_message(ev, s);
		          return false;
	          },
	          &message, (data[0] & 16) != 0};
	ScanResult res = scan_bytes(p, n, st, sink, block);
	std::string report =
	    timing ? format_g(parse_argument(arg.c_str()) + st.CPUT) : std::to_string(st.verdict);
	if (report.empty() || res.stop > n || res.read_error)
		std::abort();
	if (res.stopped != (message.rfind("[FAILED]: ", 0) == 0) || (res.stopped && st.verdict))
		std::abort();
	if (!res.stopped && res.stop != n)
		std::abort(); // a scan that did not fail reads the whole log
	return 0;
}
