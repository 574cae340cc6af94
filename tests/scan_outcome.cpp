#include "scan_outcome.h"

#include "reference_scan.h"

#include <string>
#include <utility>

namespace
{

// Records every event; stops at the first failing case unless all.
struct Recorder {
	Outcome *out;
	bool all;
};

bool record(void *ctx, const Event &ev, const RunState &st)
{
	Recorder &r = *static_cast<Recorder *>(ctx);
	Seen seen{ev, ev.text ? std::string(ev.text, ev.text_len) : std::string(), st};
	seen.ev.text = nullptr;
	r.out->events.push_back(std::move(seen));
	if (ev.kind != EV_CASE || ev.judgement.verdict)
		return true;
	if (!r.out->failed) {
		r.out->failed = true;
		r.out->message = failure_message(ev, st);
	}
	return r.all;
}

void finish(Outcome &out, const ScanResult &res, const RunState &st)
{
	out.verdict = st.verdict;
	out.CPUT = st.CPUT;
	out.stop = (long long)res.stop;
}

} // namespace

Outcome reference_scan(const std::string &log, bool every_line, bool all)
{
	Outcome out;
	Recorder r{&out, all};
	RunState st;
	ScanResult res = reference_scan_to(log, st, Sink{record, &r, every_line});
	finish(out, res, st);
	return out;
}

Outcome fast_scan(const std::string &log, size_t block, bool every_line, bool all)
{
	Outcome out;
	Recorder r{&out, all};
	RunState st;
	ScanResult res =
	    scan_bytes(log.data(), log.size(), st, Sink{record, &r, every_line}, block);
	finish(out, res, st);
	return out;
}
