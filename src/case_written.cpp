/*
 * Tallies each judged case into its log's summary as it passes to the report, then fills in the
 * figures known only at the scan's end. The report is optional per case, so the counts hold
 * without one.
 */
#include "case_written.h"

#include "source.h"

#include <algorithm>

// A case keeps this many findings in a report; the rest are counted.
constexpr size_t KEPT_WARNINGS = 20;

void keep(std::vector<Warning> &list, unsigned long long &more, unsigned long long line,
          const std::string &what)
{
	if (list.size() >= KEPT_WARNINGS) {
		more++;
		return;
	}
	size_t n = std::min(what.size(), NOTE_MAX_BYTES);
	// Steps back over UTF-8 continuation bytes so that no character is split: a two-byte one
	// straddling the limit is dropped whole.
	while (n < what.size() && n > 0 && (what[n] & 0xC0) == 0x80)
		n--;
	list.push_back({line, what.substr(0, n)});
}

void write_case(Summary &s, ReportWriter *report, const CaseRecord &r)
{
	if (r.has_margin && worse_margin(r.margin, s.has_worst, s.worst_margin)) {
		s.has_worst = true;
		s.worst_margin = r.margin;
		s.worst_case = r.number;
	}
	// The known states come before pass, so a case lands in exactly one of these four counts.
	if (r.known == KNOWN_XFAIL)
		s.xfailed++;
	else if (r.known == KNOWN_XPASS)
		s.xpassed++;
	else if (r.pass)
		s.passed++;
	else
		s.failed++;
	// A skipped case is in passed as well.
	s.skipped += r.pass && r.known == KNOWN_NONE && r.rule == RULE_SKIP;
	s.near_misses += r.near_miss;
	if (r.change.kind != CHANGE_NONE)
		s.changes.n[r.change.kind]++;
	s.changes.slower += r.change.slower;
	if (report)
		report_case(*report, r);
}

void write_summary(ReportWriter &report, Summary &s, const ScanResult &res, const RunState &st,
                   int verdict, int trouble, bool strict)
{
	s.bytes = res.stop;
	s.complete = trouble == 0 && !res.stopped;
	s.verdict = verdict;
	s.has_cpu = st.time_seen;
	s.cpu = st.CPUT;
	if (trouble)
		s.trouble = read_error_text(trouble);
	// A zero verdict fails the log itself only where no case accounts for it: with two failing
	// cases and no trouble or strict findings, this stays false.
	s.log_fails = trouble || (verdict == 0 && failing_cases(s, strict) == 0) ||
	              (strict && (!s.warnings.empty() || s.more_warnings));
	report_end(report, s);
}
