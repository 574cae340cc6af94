#include "verdict_sink.h"

#include "case_compare.h"
#include "case_written.h"
#include "finding_text.h"
#include "policy.h"
#include "report_out.h"
#include "source.h"
#include "terminal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// A report and --strict need every line, with its number and findings; a
// baseline, every case.
bool every_line(const VerdictSink &c)
{
	return c.report != nullptr || c.opt.strict || c.baseline != nullptr;
}

// A message's colour, where err has colour.
Tone tone(const VerdictSink &c, Tone t)
{
	return c.err_colour ? t : Tone::PLAIN;
}

// The findings after the last case go to the summary, in the order found.
void pending_to_summary(VerdictSink &c)
{
	for (Warning &w : c.pending)
		keep(c.sum.warnings, c.sum.more_warnings, w.line, w.what);
	c.sum.more_warnings += c.pending_more;
	c.pending.clear();
	c.pending_more = 0;
}

// Where a finding goes: standard error under --strict, and in a report the
// case it concerns (to; null: the next one).
void note(VerdictSink &c, unsigned long long line, const std::string &what, CaseRecord *to)
{
	if (c.opt.strict) {
		std::string m = "normcheck: " + c.log;
		if (line)
			m += ':' + std::to_string(line);
		note_err_error(c, put_message(c.err, c.err_terminal, m + ": " + what, "\n",
		                              tone(c, Tone::WARNING)));
		c.finding = true;
	}
	if (!c.report)
		return;
	c.sum.findings++;
	if (line == 0) {
		// The findings of lines that no case took were told before it,
		// and go first.
		pending_to_summary(c);
		keep(c.sum.warnings, c.sum.more_warnings, line, what);
	} else if (to)
		keep(to->warnings, to->more_warnings, line, what);
	else
		keep(c.pending, c.pending_more, line, what);
}

// A finding of the held case, where there is one.
CaseRecord *held(VerdictSink &c, bool its_own)
{
	return its_own && c.holding ? &c.held : nullptr;
}

void note_findings(VerdictSink &c, const Event &ev)
{
	bool own = ev.kind == EV_CASE || ev.kind == EV_FIELD;
	for (const FindingNote &n : finding_notes(ev))
		note(c, ev.line, n.what, held(c, own && n.own));
}

void not_finite(VerdictSink &c, const Event &ev, const char *name, double v)
{
	if (!std::isfinite(v))
		note(c, ev.line, std::string(name) + " is not finite", held(c, true));
}

// A case's verdict from its findings so far: under --strict a finding fails
// it, known to fail or not. A known failure is neither a near miss nor a
// skip: it is counted apart, an unexpected pass failed by its findings too.
void settle(const VerdictSink &c, CaseRecord &r)
{
	bool flagged = c.opt.strict && (!r.warnings.empty() || r.more_warnings);
	r.pass = r.accepted && !flagged;
	r.known = !r.xfail     ? KNOWN_NONE
	          : r.accepted ? KNOWN_XPASS
	          : flagged    ? KNOWN_NONE
	                       : KNOWN_XFAIL;
	r.near_miss = r.pass && !r.xfail && r.has_margin && r.margin > c.opt.warn_margin;
}

// A judged case compared with its partner in the baseline (null: none),
// then counted and written. Under --strict a drift is a finding of the
// case.
void compared(VerdictSink &c, CaseRecord &r, const BaseCase *partner)
{
	std::vector<std::string> findings =
	    compare_with(r, partner, baseline_unreached(*c.baseline, c.base_log, partner), c.opt);
	if (c.opt.strict) {
		for (const std::string &finding : findings)
			note(c, r.line, finding, &r);
		settle(c, r);
	}
	write_case(c.sum, c.report, r);
}

// The held case, with all its findings, goes down its stages: judged, then
// where a baseline is given compared with its partner there, once it is
// known (it may wait for the log's end), then counted and written.
void pass_held(VerdictSink &c)
{
	if (!c.holding)
		return;
	c.holding = false;
	CaseRecord &r = c.held;
	// Under --strict a case known to fail that passes is a finding: its
	// rule is stale, and would hide its next failure.
	if (r.xfail && r.accepted && c.opt.strict)
		note(c, r.line, unexpected_pass(r), &r);
	settle(c, r);
	const BaseCase *partner = nullptr;
	if (!c.baseline)
		write_case(c.sum, c.report, r);
	else if (align_take(c.align, *c.baseline, c.base_log, r, partner))
		compared(c, r, partner);
}

// The cases that waited for the log's end, aligned, in order.
void pass_aligned(VerdictSink &c, bool complete)
{
	align_end(c.align, *c.baseline, c.base_log, complete);
	CaseRecord r;
	const BaseCase *partner;
	while (align_next(c.align, *c.baseline, c.base_log, r, partner))
		compared(c, r, partner);
	c.temp_error = c.align.queue.error;
}

void take_case(VerdictSink &c, const Event &ev, const RunState &st)
{
	// Without a report or a baseline a case is only counted: its record
	// would go nowhere.
	if (!c.report && !c.baseline) {
		c.sum.cases++;
		// Under --strict a case known to fail that passes is a finding.
		if (c.case_xfail && ev.judgement.verdict && c.opt.strict) {
			CaseRecord r;
			r.xfail_from = from_text(*c.opt.policy, ev.settings->xfail_from);
			note(c, ev.line, unexpected_pass(r), nullptr);
		}
		return;
	}
	pass_held(c);
	CaseRecord &r = c.held;
	record_case(r, ev, st, c.opt.policy, c.record);
	r.number = ++c.sum.cases;
	r.xfail = c.case_xfail;
	r.warnings.swap(c.pending);
	c.pending.clear();
	r.more_warnings = c.pending_more;
	c.pending_more = 0;
	c.holding = true;
}

// A failure message to err: the seed's bytes, which end without a line end
// unless --all goes on past them. An expected failure's has its tag before
// and a line end after, as the scan goes on past it.
void write_failure(VerdictSink &c, const std::string &message, bool expected)
{
	if (expected)
		note_err_error(c, put_message(c.err, c.err_terminal, EXPECTED_TAG + message, "\n",
		                              tone(c, Tone::PLAIN)));
	else
		note_err_error(c, put_message(c.err, c.err_terminal, message, c.opt.all ? "\n" : "",
		                              tone(c, Tone::FAILURE)));
}

// The failure message that waited for the end of the search in its line.
void write_waiting(VerdictSink &c)
{
	if (c.waiting.empty())
		return;
	write_failure(c, c.waiting, c.waiting_expected);
	c.waiting.clear();
}

// What an event tells, in full.
[[gnu::noinline]] bool take_event(VerdictSink &c, const Event &ev, const RunState &st)
{
	bool every = every_line(c);
	if (ev.kind == EV_CASE) {
		c.open_case = false;
		if (every)
			take_case(c, ev, st);
	} else if (ev.kind == EV_NORM) {
		c.open_case = true;
		c.open_line = ev.line;
	}
	// The findings of a failing closing line come before its message,
	// which has no line end unless --all: each finding starts a line.
	if (every) {
		if (ev.findings)
			note_findings(c, ev);
		if (ev.kind == EV_CASE) {
			not_finite(c, ev, "computed norm", st.norm);
			not_finite(c, ev, "expected norm", st.target_nrm);
			not_finite(c, ev, "tolerance", judged_eps(ev, st));
		}
	}
	bool expected = false;
	if (ev.kind == EV_CASE && ev.judgement.verdict == 0) {
		std::string message = failure_message(ev, st);
		expected = c.case_xfail;
		if (c.holding)
			c.held.message = message;
		// Its findings later in its line come first: it waits for them.
		if (ev.fields_later) {
			c.waiting = message;
			c.waiting_expected = expected;
		} else {
			write_failure(c, message, expected);
		}
		c.expected_failures += expected;
		c.failed |= !expected;
	}
	if (ev.kind == EV_FIELD)
		write_waiting(c);
	return c.opt.all || ev.kind != EV_CASE || ev.judgement.verdict != 0 || expected;
}

bool take(void *ctx, const Event &ev, const RunState &st)
{
	VerdictSink &c = *static_cast<VerdictSink *>(ctx);
	if (ev.kind == EV_CASE)
		c.case_xfail = ev.settings && ev.settings->xfail;
	// A passing closing line where only the verdict counts, the most of a
	// log, straight through: the rest needs a frame of its own. So too
	// under --strict without a report or a baseline, where such a line is
	// only counted, unless a finding or a figure that is not finite comes
	// with it.
	if (ev.kind == EV_CASE && ev.judgement.verdict != 0) {
		if (!every_line(c)) {
			c.open_case = false;
			return true;
		}
		if (!ev.findings && !c.report && !c.baseline && std::isfinite(st.norm) &&
		    std::isfinite(st.target_nrm) && std::isfinite(judged_eps(ev, st)) &&
		    !c.case_xfail) {
			c.open_case = false;
			c.sum.cases++;
			return true;
		}
	}
	return take_event(c, ev, st);
}

} // namespace

Sink verdict_sink(VerdictSink &c)
{
	return Sink{take, &c, every_line(c)};
}

void verdict_finding(VerdictSink &c, unsigned long long line, const std::string &what)
{
	note(c, line, what, nullptr);
}

namespace
{

// The baseline's cases of the log that it no longer has: under --strict
// a finding of the log. Where the scan did not read the log to its end
// (it stopped at a failing case, or the log could not be read), the cases
// it did not reach are not judged, not missing.
void missing_cases(VerdictSink &c, bool complete)
{
	std::string finding = count_missing(*c.baseline, c.base_log, complete, c.opt, c.sum);
	if (c.opt.strict && !finding.empty())
		note(c, 0, finding, nullptr);
}

// A run of this log alone whose baseline matched none of its cases says so
// in every mode; in a report, and under --strict, it is a finding.
void unmatched(VerdictSink &c)
{
	if (!c.whole_run || c.sum.cases == 0 || baseline_log_matched(*c.baseline, c.base_log))
		return;
	std::string what = baseline_unmatched(*c.baseline);
	note_err_error(c, put_message(c.err, c.err_terminal, "normcheck: " + what, "\n",
	                              tone(c, Tone::WARNING)));
	c.finding = c.finding || c.opt.strict;
	if (c.report) {
		c.sum.findings++;
		pending_to_summary(c);
		keep(c.sum.warnings, c.sum.more_warnings, 0, what);
	}
}

// The policy's rules that matched no case of the log, in a call on it alone
// that read it to its end (a case not reached is not judged): listed, and
// under --strict each a finding of the log, as a stale rule hides the next
// failure.
void unused_rules(VerdictSink &c)
{
	const Policy &p = *c.opt.policy;
	for (unsigned k = 0; k < c.policy.used.size(); k++) {
		if (c.policy.used[k])
			continue;
		std::string rule = from_text(p, {FROM_RULE, k});
		if (c.opt.strict)
			note(c, 0, unused_rule(rule), nullptr);
		c.sum.unused_rules.push_back(std::move(rule));
	}
}

} // namespace

int verdict_finish(VerdictSink &c, const ScanResult &res, const RunState &st, int trouble)
{
	bool read_all = trouble == 0;
	bool complete = read_all && !res.stopped;
	pending_to_summary(c);
	if (complete && every_line(c)) {
		// A closing line cut off is its case's finding, any other marker's
		// line the log's.
		if (res.open_line)
			note(c, res.open_line,
			     "the log ends inside a marker line, without its line end",
			     held(c, c.held.line == res.open_line));
		if (c.sum.cases == 0)
			note(c, 0, "no test case in the log", nullptr);
		else if (c.open_case)
			note(c, c.open_line,
			     "the log ends inside a test case: a norm line after the last closing "
			     "line",
			     nullptr);
	}
	pass_held(c);
	if (c.baseline) {
		pass_aligned(c, complete);
		missing_cases(c, complete);
		unmatched(c);
	}
	if (complete && c.whole_run && policy_on(c.opt.policy))
		unused_rules(c);
	int verdict = read_all ? st.verdict : 0; // a log not read to its end never passes
	// The last case failed as expected: the log passes, as no case failed
	// otherwise.
	if (read_all && c.expected_failures)
		verdict = 1;
	if (c.failed || (c.opt.strict && c.finding))
		verdict = 0;
	if (c.report) {
		pending_to_summary(c);
		write_summary(*c.report, c.sum, res, st, verdict, trouble, c.opt.strict);
	}
	return verdict;
}
