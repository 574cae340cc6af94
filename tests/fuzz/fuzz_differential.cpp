// The fast scanner against the straightforward reference scan on the same
// log: the same verdict, message, stop and time, and the same events with
// the same run state, in the default mode and where every line is told
// (with every case judged). The first byte picks the read size (bits 0-2),
// the classifier path (bits 3-5), the scan that tells every line (bit 6)
// and the form of the rest (bit 7: the log, or its tokens). Any difference
// aborts.

#include "classify.h"
#include "fuzz_input.h"
#include "scan_outcome.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

[[noreturn]] void differ(const std::string &what)
{
	std::fprintf(stderr, "the scans differ: %s\n", what.c_str());
	std::abort();
}

// The fast scan's events, each held to the reference's as it comes; it
// stops where the reference's sink did.
struct Check {
	const Outcome &want;
	bool every;
	size_t next = 0;
	bool failed = false;
	std::string message;
};

bool check(void *ctx, const Event &ev, const RunState &st)
{
	Check &c = *static_cast<Check *>(ctx);
	if (c.next == c.want.events.size())
		differ("an event more, at " + std::to_string(ev.offset));
	Seen got{ev, ev.text ? std::string(ev.text, ev.text_len) : std::string(), st, false, {}};
	if (const char *part = event_difference(got, c.want.events[c.next], c.every))
		differ(std::string(part) + " of event " + std::to_string(c.next));
	c.next++;
	if (ev.kind != EV_CASE || ev.judgement.verdict)
		return true;
	if (!c.failed) {
		c.failed = true;
		c.message = failure_message(ev, st);
	}
	return c.every;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	static const size_t blocks[] = {1, 2, 5, 64, 254, 255, 1000, size_t(1) << 17};
	// A path the processor lacks stands for the scalar one.
	if (!use_classifier(ClassifierPath((data[0] >> 3 & 7) % CLASSIFIER_PATHS)))
		use_classifier(SCALAR);
	bool every = data[0] & 0x40;
	std::string log = input_log(data[0], data + 1, size - 1);
	Outcome want = reference_scan(log, every, every);
	Check c{want, every, 0, false, {}};
	RunState st;
	ScanResult res = scan_bytes(log.data(), log.size(), st, Sink{check, &c, every},
	                            read_size(blocks[data[0] & 7], log.size()));
	if (c.next != want.events.size())
		differ("events missing");
	double cput = st.CPUT;
	if (st.verdict != want.verdict || c.failed != want.failed || c.message != want.message ||
	    (long long)res.stop != want.stop || std::memcmp(&cput, &want.CPUT, sizeof cput) != 0)
		differ("the outcome");
	return 0;
}
