/*
 * Runs a log through one of two scanners and gathers what the sink is told into an Outcome, so
 * that the two can be compared part by part. Both wrappers give the scanner a Sink around a
 * Recorder that points at their own Outcome. The sink adds events and the first failure while the
 * scan runs; the run state's figures and the stopping place are copied in once it has returned.
 */
#include "scan_outcome.h"

#include "reference_scan.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace
{

// Records every event; stops at the first failing case unless all.
struct Recorder {
	Outcome *out;
	bool all;
};

// The return value is the sink's answer to the scanner: true to go on, false to end the scan.
bool record(void *ctx, const Event &ev, const RunState &st)
{
	Recorder &r = *static_cast<Recorder *>(ctx);
	Seen seen{ev, ev.text ? std::string(ev.text, ev.text_len) : std::string(), st, false, {}};
	// The copy must stand alone after the scan, so its pointers are cleared once what is needed
	// from them is copied. The policy pointer, for one, leads to a local of fast_scan.
	seen.ev.text = nullptr;
	seen.st.policy = nullptr;
	if (ev.settings) {
		seen.has_settings = true;
		seen.settings = *ev.settings;
		seen.ev.settings = nullptr;
	}
	r.out->events.push_back(std::move(seen));
	if (ev.kind != EV_CASE || ev.judgement.verdict)
		return true;
	// With all set, later failures come through here too; the message stays that of the first.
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
	out.time_seen = st.time_seen;
	out.stop = (long long)res.stop;
	out.open_line = res.open_line;
}

} // namespace

const char *event_difference(const Seen &got, const Seen &want, bool every_line)
{
	// Comparing bytes lets a NaN equal the same NaN, which == would not, and tells 0.0 from -0.0.
	auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
	auto same_from = [](From a, From b) { return a.kind == b.kind && a.rule == b.rule; };
	const Event &g = got.ev, &w = want.ev;
	const CaseSettings &gs = got.settings, &ws = want.settings;
	// The order of the rows decides which difference is named when several parts differ.
	const struct {
		bool same;
		const char *what;
	} parts[] = {
	    {g.kind == w.kind, "kind"},
	    {g.findings == w.findings, "findings"},
	    {g.offset == w.offset, "offset"},
	    {g.line == w.line, "line"},
	    {got.text == want.text, "text"},
	    {g.fields == w.fields, "fields"},
	    {g.outside == w.outside, "outside"},
	    {g.hidden == w.hidden, "hidden"},
	    {g.unread == w.unread, "unread"},
	    {g.fields_later == w.fields_later, "fields_later"},
	    {g.judgement.verdict == w.judgement.verdict, "verdict"},
	    {g.judgement.rule == w.judgement.rule, "rule"},
	    {same(g.judgement.difference, w.judgement.difference), "difference"},
	    {same(got.st.norm, want.st.norm), "norm"},
	    {same(got.st.target_nrm, want.st.target_nrm), "target_nrm"},
	    {same(got.st.target_eps, want.st.target_eps), "target_eps"},
	    {!every_line || same(got.st.CPUT, want.st.CPUT), "CPUT"},
	    {!every_line || got.st.time_seen == want.st.time_seen, "time_seen"},
	    {got.has_settings == want.has_settings, "settings"},
	    {same(gs.eps, ws.eps) && same_from(gs.eps_from, ws.eps_from), "policy's eps"},
	    {same(gs.atol, ws.atol) && same_from(gs.atol_from, ws.atol_from), "policy's atol"},
	    {gs.skip == ws.skip && gs.xfail == ws.xfail, "policy's skip or xfail"},
	};
	for (const auto &p : parts)
		if (!p.same)
			return p.what;
	return nullptr;
}

Outcome reference_scan(const std::string &log, bool every_line, bool all, const PlainPolicy *policy)
{
	Outcome out;
	Recorder r{&out, all};
	RunState st;
	ScanResult res = reference_scan_to(log, st, Sink{record, &r, every_line}, policy);
	finish(out, res, st);
	return out;
}

Outcome fast_scan(const std::string &log, size_t block, bool every_line, bool all,
                  const PlainPolicy *policy)
{
	Outcome out;
	Recorder r{&out, all};
	RunState st;
	// st keeps a pointer to lp, so p and lp are declared out here, where they last until the scan
	// has returned.
	Policy p;
	LogPolicy lp;
	if (policy) {
		std::string text, why;
		for (const std::string &line : policy->lines)
			text += line + "\n";
		if (!parse_policy(p, "p.tol", text, why))
			std::abort(); // the caller's rules are its own mistake
		p.atol = policy->atol;
		p.machine_after = policy->machine_after;
		p.machine_bytes = policy->machine_bytes;
		policy_index(p);
		policy_for_log(p, policy->key, lp);
		st.policy = &lp;
	}
	ScanResult res =
	    scan_bytes(log.data(), log.size(), st, Sink{record, &r, every_line}, block);
	finish(out, res, st);
	return out;
}
