/*
 * Classifies a judged case against its partner in the baseline, and words the findings that strict
 * mode reports. For each case compare_with runs the steps in order: compare_case sets the kind of
 * change, compare_cpu may add the times, and the finding functions then read both from r.change.
 * Once the log's cases have been matched, count_missing collects the baseline cases that none of
 * them took.
 */
#include "case_compare.h"

#include "report_out.h"

#include <cmath>
#include <limits>

BaseFigures base_figures(const BaseCase &c)
{
	BaseFigures f;
	f.computed = c.computed;
	f.expected = c.expected;
	f.tolerance = c.tolerance;
	f.atol = c.atol;
	// Judged again only for the rule and difference that the margin needs; the verdict stays the
	// one the baseline holds.
	Judgement j = judge(c.computed, c.expected, c.tolerance, c.atol);
	f.has_margin = case_margin(j.rule, j.difference, c.tolerance, f.margin, c.atol);
	f.pass = c.pass;
	return f;
}

double relative_change(double base, double now)
{
	// Equality comes first: 0 against 0, or two infinities of one sign, would otherwise end as
	// NaN.
	if (base == now || (std::isnan(base) && std::isnan(now)))
		return 0;
	if (std::isnan(base) || std::isnan(now))
		return std::numeric_limits<double>::quiet_NaN();
	if (base == 0)
		return std::numeric_limits<double>::infinity();
	// From 2 to 2.5 this gives 0.5 / 2 = 0.25. An infinite base and a finite now give NaN.
	return std::fabs(now - base) / std::fabs(base);
}

void compare_case(CaseRecord &r, const BaseCase *partner, double drift)
{
	CaseChange &ch = r.change;
	ch = CaseChange{};
	if (!partner) {
		ch.kind = CHANGE_NEW;
		return;
	}
	const BaseCase &base = *partner;
	ch.has_base = true;
	ch.base = base_figures(base);
	ch.shift = relative_change(base.computed, r.computed);
	// An unexpected pass passes here, as the baseline's verdict "xpass"
	// reads, under --strict too, where it fails its log.
	bool pass = r.pass || r.known == KNOWN_XPASS;
	// The first match wins, so a changed verdict hides a moved reference, and that hides a drift.
	// With drift 0.1, a shift of 0.25 is drifted and 0.05 only moved; the negated comparison
	// counts a NaN shift as drifted.
	if (base.pass && !pass)
		ch.kind = CHANGE_NEWLY_FAILING;
	else if (!base.pass && pass)
		ch.kind = CHANGE_FIXED;
	else if (reference_moved(ch, r.expected, r.tolerance, r.atol))
		ch.kind = CHANGE_REFERENCE_CHANGED;
	else if (same_figure(base.computed, r.computed))
		ch.kind = CHANGE_SAME;
	else if (!(ch.shift <= drift))
		ch.kind = CHANGE_DRIFTED;
	else
		ch.kind = CHANGE_MOVED;
}

void compare_cpu(CaseRecord &r, const BaseCase *partner, double cpu_drift)
{
	if (!partner)
		return;
	CaseChange &ch = r.change;
	ch.base.has_cpu = !std::isnan(partner->cpu);
	// A NaN time becomes 0 here, so has_cpu alone tells it from a measured 0.
	ch.base.cpu = ch.base.has_cpu ? partner->cpu : 0;
	// Grown by exactly the fraction is not beyond it: the product, not a
	// quotient, so that a baseline of 0 s is slower than any time above it.
	ch.slower = r.has_cpu && ch.base.has_cpu && ch.base.cpu >= 0 &&
	            r.cpu_delta > ch.base.cpu * (1 + cpu_drift);
}

std::string cpu_finding(const CaseRecord &r, double cpu_drift)
{
	if (!r.change.slower)
		return std::string();
	return "CPU time " + figure(r.cpu_delta) + " s, the baseline's " +
	       figure(r.change.base.cpu) + " s: grown beyond --cpu-drift " + figure(cpu_drift);
}

std::string change_finding(const CaseRecord &r, double drift)
{
	if (r.change.kind != CHANGE_DRIFTED)
		return std::string();
	return "computed norm drifted from the baseline's " + figure(r.change.base.computed) +
	       " (relative change " + figure(r.change.shift) + ", beyond --drift " + figure(drift) +
	       ")";
}

std::vector<std::string> compare_with(CaseRecord &r, const BaseCase *partner, bool unreached,
                                      const VerdictOptions &opt)
{
	compare_case(r, partner, opt.drift);
	// Set after compare_case, which starts r.change afresh and would wipe it.
	r.change.unreached = unreached;
	if (opt.cpu_drift >= 0)
		compare_cpu(r, partner, opt.cpu_drift);
	std::vector<std::string> findings;
	for (std::string f : {change_finding(r, opt.drift), cpu_finding(r, opt.cpu_drift)})
		if (!f.empty())
			findings.push_back(std::move(f));
	return findings;
}

std::string count_missing(Baseline &b, const BaseLog *log, bool complete, const VerdictOptions &opt,
                          Summary &s)
{
	s.changes.on = true;
	s.changes.cpu = opt.cpu_drift >= 0;
	// In a log cut short, an untaken case may simply lie beyond the cut, so none is called
	// missing.
	if (!complete)
		return std::string();
	baseline_missing(b, log, s.missing);
	s.changes.n[CHANGE_MISSING] += s.missing.size();
	return missing_finding(s.missing);
}

std::string missing_finding(const std::vector<MissingCase> &missing)
{
	if (missing.empty())
		return std::string();
	return counted(missing.size(), "case", "cases") + " of the baseline missing, the first '" +
	       missing[0].name + "'";
}
