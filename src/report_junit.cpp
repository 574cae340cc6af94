// The JUnit XML report: its counts come first, so the cases wait in a
// temporary file (or, where none can be made, in memory) until the end; in
// a suite's, each log's test suite within one document, the logs waiting
// likewise.

#include "escape.h"
#include "report_out.h"
#include "report_writer.h"
#include "suite_part.h"
#include "temp_file.h"
#include "trend_record.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace
{

std::string attr(const std::string &name, const std::string &value)
{
	return " " + name + "=\"" + xml_text(value) + "\"";
}

// The findings of a list, a line each, before quoting.
void put_findings(std::string &s, const std::vector<Warning> &list, unsigned long long more)
{
	for (const Warning &w : list) {
		s += "warning: ";
		put_finding(s, w);
		s += '\n';
	}
	if (more) {
		put_counted(s, more, "more warning", "more warnings");
		s += '\n';
	}
}

// A case of the baseline that the log no longer has, on a line, before
// quoting.
void put_missing(std::string &s, const MissingCase &m)
{
	s += "missing case " + std::to_string(m.number) + " '" + m.name + "': baseline ";
	put_base(s, m.base);
	s += '\n';
}

// The figures of a case as text, before quoting.
void figures(std::string &s, const CaseRecord &c)
{
	s.clear();
	put_figures(s, c.computed, c.expected, c.tolerance);
	s += ", rule ";
	s += rule_name(c.rule);
	if (has_difference(c.rule)) {
		s += ", difference ";
		put_figure(s, c.difference);
	}
	if (c.has_margin) {
		s += ", margin ";
		put_figure(s, c.margin);
	}
	if (c.near_miss)
		s += " (near miss)";
	s += "\nline ";
	put_count(s, c.line);
	s += ", offset ";
	put_count(s, c.offset);
	s += ": ";
	s += c.text;
	s += '\n';
	if (c.change.kind != CHANGE_NONE) {
		s += "change ";
		s += change_name(c.change.kind);
		put_change_since(s, c);
		s += '\n';
	}
	put_findings(s, c.warnings, c.more_warnings);
}

void property(std::string &b, const char *name, const std::string &value)
{
	b += "        <property name=\"";
	b += name;
	b += "\" value=\"";
	xml_text(b, value);
	b += "\"/>\n";
}

// What decided a case, under a policy: the tolerance and floor it was
// judged with and where each came from, and what a known-failure rule made
// of it. Without one, no properties, as before.
void properties(std::string &b, const CaseRecord &c)
{
	if (!c.has_policy && c.known == KNOWN_NONE)
		return;
	b += "      <properties>\n";
	if (c.has_policy) {
		property(b, "tolerance", figure(c.tolerance));
		property(b, "tolerance_from", c.tolerance_from);
		property(b, "atol", figure(c.atol));
		property(b, "atol_from", c.atol_from);
	}
	if (c.known != KNOWN_NONE) {
		property(b, "verdict", case_verdict(c));
		property(b, "xfail_from", c.xfail_from);
	}
	b += "      </properties>\n";
}

struct JunitWriter {
	ReportOut &out;
	std::FILE *spool = nullptr; // the cases, held until the counts are known
	                            // (in out.buf where there is no temporary file)
	std::string scratch;        // a case's figures before quoting

	explicit JunitWriter(ReportOut &o) : out(o)
	{
	}

	~JunitWriter()
	{
		if (spool)
			std::fclose(spool);
	}
};

void junit_begin(void *state)
{
	JunitWriter &w = *static_cast<JunitWriter *>(state);
	if (w.out.temp_files)
		w.spool = temp_file();
}

// Each case to the spool in blocks; where there is no spool, they wait in
// the buffer.
void junit_case(void *state, const CaseRecord &c)
{
	JunitWriter &w = *static_cast<JunitWriter *>(state);
	ReportOut &out = w.out;
	std::string &b = out.buf;
	b += "    <testcase classname=\"";
	xml_text(b, out.log);
	b += "\" name=\"";
	if (c.name.empty())
		put_name(b, c); // "case N" needs no quoting
	else
		xml_text(b, c.name);
	b += "\" time=\"";
	b += junit_seconds(c.has_cpu, c.cpu_delta);
	b += "\">\n";
	properties(b, c);
	figures(w.scratch, c);
	// The figures once: the failure's text, or the case's output. An
	// expected failure is told as skipped, which dashboards show and no
	// reader counts as a failure.
	if (c.known == KNOWN_XFAIL) {
		b += "      <skipped message=\"";
		xml_text(b, known_note(c));
		b += "\"/>\n      <system-out>";
		xml_text(b, w.scratch);
		b += "</system-out>\n";
	} else if (!c.pass) {
		b += "      <failure message=\"";
		xml_text(b, case_failure(c));
		b += "\" type=\"";
		b += c.accepted ? "finding" : rule_name(c.rule);
		b += "\">";
		xml_text(b, w.scratch);
		b += "</failure>\n";
	} else {
		if (c.rule == RULE_SKIP)
			b += "      <skipped message=\"computed norm -1: nothing to check\"/>\n";
		b += "      <system-out>";
		xml_text(b, w.scratch);
		b += "</system-out>\n";
	}
	b += "    </testcase>\n";
	if (w.spool)
		emit_buf(out, w.spool);
}

void junit_end(void *state, const Summary &s)
{
	JunitWriter &w = *static_cast<JunitWriter *>(state);
	ReportOut &out = w.out;
	// The log fails a test of its own: an error where it could not be read
	// (the exit status is 2), else a failure.
	bool error = s.log_fails && !s.trouble.empty();
	unsigned long long tests = s.cases + s.log_fails,
	                   failures = failing_cases(s, out.opt.strict) + (s.log_fails && !error);
	std::string counts = attr("tests", std::to_string(tests)) +
	                     attr("failures", std::to_string(failures)) +
	                     attr("errors", error ? "1" : "0") +
	                     attr("skipped", std::to_string(s.skipped + s.xfailed)) +
	                     attr("time", junit_seconds(s.has_cpu, s.cpu));
	std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" +
	                   attr("name", "normcheck") + counts + ">\n  <testsuite" +
	                   attr("name", out.log) + counts + ">\n";
	// A test suite's properties are where the readers take what is not a
	// test's; in a suite's report each log's test suite has it.
	if (out.opt.label)
		head += "    <properties>\n      <property" + attr("name", "label") +
		        attr("value", out.opt.label) + "/>\n    </properties>\n";
	std::string cases;
	if (w.spool)
		emit_buf(out, w.spool, true);
	else
		cases.swap(out.buf);
	emit(out, head);
	if (w.spool) {
		// rewind() would clear the error of the spool's last write.
		errno = 0;
		if (std::fflush(w.spool) != 0 && !out.temp_error)
			out.temp_error = errno ? errno : EIO;
		std::rewind(w.spool);
		char buf[1 << 16];
		size_t n;
		errno = 0;
		while (!out.error && !out.temp_error &&
		       (n = std::fread(buf, 1, sizeof buf, w.spool)) > 0)
			emit(out, std::string(buf, n));
		if (std::ferror(w.spool) && !out.temp_error)
			out.temp_error = errno ? errno : EIO;
		std::fclose(w.spool);
		w.spool = nullptr;
	} else {
		emit(out, cases);
	}
	std::string tail, findings;
	put_findings(findings, s.warnings, s.more_warnings);
	if (s.log_fails) {
		const char *element = error ? "error" : "failure";
		tail += "    <testcase" + attr("classname", out.log) + attr("name", "log") +
		        attr("time", "0") + ">\n      <" + element +
		        attr("message", log_failure(s)) + attr("type", "log");
		tail +=
		    findings.empty() ? "/>\n" : ">" + xml_text(findings) + "</" + element + ">\n";
		tail += "    </testcase>\n";
		findings.clear(); // told once, by the log's test
	}
	std::string changes;
	if (s.changes.on) {
		changes = "changes: " + change_counts(s.changes) + "\n";
		for (const MissingCase &m : s.missing)
			put_missing(changes, m);
	}
	for (const std::string &rule : s.unused_rules)
		changes += unused_rule(rule) + "\n";
	std::string notes = summary_counts(s) + "\n" + changes + findings + "bytes " +
	                    std::to_string(s.bytes) +
	                    (s.complete ? ", read to the end" : ", not read to the end") +
	                    ", verdict " + std::to_string(s.verdict) + "\n";
	tail +=
	    "    <system-out>" + xml_text(notes) + "</system-out>\n  </testsuite>\n</testsuites>\n";
	emit(out, tail);
}

// --- its part in a suite's report: each log's test suite within the one
// document, whose counts come first, so the logs wait until they are known ---

void junit_suite_begin(SuiteReport &r)
{
	r.spool = temp_file();
}

void junit_suite_log(SuiteReport &r, const std::string &, const LogRow &, HeldBytes report)
{
	// Its test suite, without the declaration and the document around it.
	copy_held(r, r.spool, report, 2, std::strlen("</testsuites>\n"));
}

// With a baseline, the suite's changes: a test suite of no test after the
// logs', whose properties are the counts of changes, and whose output
// names the baseline's logs that the suite does not have, with their cases
// (the readers take a test suite's properties and output; the document's
// top has no place for either).
// Under --strict each missing log fails the suite: a failing test of that
// test suite, named by the log.
size_t failing_missing_logs(const SuiteReport &r)
{
	return r.opt.strict ? r.missing_logs.size() : 0;
}

std::string changes_suite(const SuiteReport &r)
{
	if (!r.changes.on)
		return std::string();
	std::string failing = std::to_string(failing_missing_logs(r));
	std::string b = "  <testsuite name=\"normcheck: changes since the baseline\"" +
	                attr("tests", failing) + attr("failures", failing) +
	                " errors=\"0\" skipped=\"0\" time=\"0\">\n    <properties>\n";
	for (int k = CHANGE_SAME; k < CHANGE_KINDS; k++)
		b += "      <property" + attr("name", change_name(ChangeKind(k))) +
		     attr("value", std::to_string(r.changes.n[k])) + "/>\n";
	if (r.changes.cpu)
		b += "      <property" + attr("name", "slower") +
		     attr("value", std::to_string(r.changes.slower)) + "/>\n";
	b += "    </properties>\n";
	if (failing_missing_logs(r))
		for (const MissingLog &l : r.missing_logs)
			b += "    <testcase" + attr("classname", l.log) +
			     " name=\"log\" time=\"0\">\n" + "      <failure" +
			     attr("message", missing_log_failure(l)) +
			     " type=\"log\"/>\n    </testcase>\n";
	std::string notes = "changes: " + change_counts(r.changes) + "\n";
	for (const MissingLog &l : r.missing_logs) {
		notes += "missing log " + l.log + ": " + counted(l.cases.size(), "case", "cases") +
		         " of the baseline\n";
		for (const MissingCase &m : l.cases)
			put_missing(notes, m);
	}
	b += "    <system-out>" + xml_text(notes) + "</system-out>\n  </testsuite>\n";
	return b;
}

// The policy's rules that no log used: a test suite of its own after the
// logs', its output naming them; under --strict each a failing test.
std::string rules_suite(const SuiteReport &r)
{
	if (r.unused_rules.empty())
		return std::string();
	std::string failing = std::to_string(r.opt.strict ? r.unused_rules.size() : 0);
	std::string b = "  <testsuite name=\"normcheck: rules that matched no case\"" +
	                attr("tests", failing) + attr("failures", failing) +
	                " errors=\"0\" skipped=\"0\" time=\"0\">\n";
	std::string notes;
	for (const std::string &rule : r.unused_rules) {
		if (r.opt.strict)
			b += "    <testcase" + attr("classname", "normcheck") + attr("name", rule) +
			     " time=\"0\">\n      <failure" + attr("message", unused_rule(rule)) +
			     " type=\"rule\"/>\n    </testcase>\n";
		notes += unused_rule(rule) + "\n";
	}
	b += "    <system-out>" + xml_text(notes) + "</system-out>\n  </testsuite>\n";
	return b;
}

void junit_suite_end(SuiteReport &r)
{
	if (r.opt.strict) {
		r.tests += r.unused_rules.size();
		r.test_failures += r.unused_rules.size();
	}
	std::string none;
	if (suite_has_no_log(r)) {
		r.tests = r.test_failures = 1;
		none = "  <testsuite name=\"normcheck\" tests=\"1\" failures=\"1\" errors=\"0\" "
		       "skipped=\"0\" time=\"0\">\n    <testcase classname=\"normcheck\" "
		       "name=\"suite\" time=\"0\">\n      <failure message=\"" +
		       std::string(SUITE_NO_LOG) +
		       "\" type=\"log\"/>\n    </testcase>\n  </testsuite>\n";
	}
	// Logs lost with their list: an error, as a log that cannot be read is.
	if (r.logs_lost) {
		r.tests++;
		r.test_errors++;
		none += "  <testsuite name=\"normcheck\" tests=\"1\" failures=\"0\" errors=\"1\" "
		        "skipped=\"0\" time=\"0\">\n    <testcase classname=\"normcheck\" "
		        "name=\"suite\" time=\"0\">\n      <error message=\"" +
		        std::string(SUITE_LOGS_LOST) +
		        "\" type=\"list\"/>\n    </testcase>\n  </testsuite>\n";
	}
	r.tests += failing_missing_logs(r);
	r.test_failures += failing_missing_logs(r);
	emit(r.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"normcheck\" "
	            "tests=\"" +
	                std::to_string(r.tests) + "\" failures=\"" +
	                std::to_string(r.test_failures) + "\" errors=\"" +
	                std::to_string(r.test_errors) + "\" skipped=\"" +
	                std::to_string(r.sum.skipped + r.sum.xfailed) + "\" time=\"" +
	                junit_seconds(true, r.cpu) + "\">\n" + none);
	if (r.spool) {
		errno = 0;
		if (std::fflush(r.spool) != 0 && !r.out.temp_error)
			r.out.temp_error = errno ? errno : EIO;
		long long end = file_tell(r.spool);
		HeldBytes h{r.spool, end > 0 ? (unsigned long long)end : 0};
		std::rewind(r.spool);
		if (!r.out.temp_error)
			copy_held(r, r.out.f, h, 0, 0);
		if ((end < 0 || std::ferror(r.spool)) && !r.out.temp_error)
			r.out.temp_error = EIO;
		std::fclose(r.spool);
		r.spool = nullptr;
	} else {
		emit(r.out, r.held);
		r.held = std::string();
	}
	emit(r.out, changes_suite(r) + rules_suite(r) + "</testsuites>\n");
}

} // namespace

MakeWriter junit_report; // the constructor that the table of formats names

ReportWriter junit_report(ReportOut &out)
{
	return {own_state(new JunitWriter(out)), junit_begin, junit_case, junit_end};
}

extern const SuitePart junit_suite; // the suite part that the table of formats names

const SuitePart junit_suite = {junit_suite_begin, junit_suite_log, junit_suite_end, nullptr};

// The trend: a test suite a log, a test case a case of it (a failure where
// it fails the trend, skipped where it vanished), its state in properties
// and its series as its output; then a suite of the newest run, whose
// verdict is the trend's. The counts come first: the whole trend is at hand.
namespace
{

struct TrendTally {
	unsigned long long tests = 0, failures = 0, skipped = 0;
};

void tally(TrendTally &n, const Trend &t, size_t c)
{
	n.tests++;
	n.failures += trend_case_fails(t, c);
	n.skipped += !trend_case_fails(t, c) && t.cases[c].state == TREND_VANISHED;
}

std::string counts_attrs(const TrendTally &n)
{
	return attr("tests", std::to_string(n.tests)) +
	       attr("failures", std::to_string(n.failures)) + " errors=\"0\"" +
	       attr("skipped", std::to_string(n.skipped));
}

void trend_testcase(std::string &b, const Trend &t, size_t c)
{
	const TrendCase &k = t.cases[c];
	const std::string &log = t.logs[k.log].path;
	b += "    <testcase" + attr("classname", log) + attr("name", trend_case_name(k)) + ">\n";
	b += "      <properties>\n        <property name=\"state\"" +
	     attr("value", trend_state_name(k.state)) + "/>\n";
	if (k.began >= 0)
		b += "        <property name=\"began\"" +
		     attr("value", std::to_string(k.began + 1)) + "/>\n";
	b += "        <property name=\"change\"" + attr("value", figure(k.change)) +
	     "/>\n      </properties>\n";
	std::string state = xml_text(trend_case_state(t, c));
	if (trend_case_fails(t, c))
		b += "      <failure message=\"" + state + "\"" +
		     attr("type", trend_state_name(k.state)) + "/>\n";
	else if (k.state == TREND_VANISHED)
		b += "      <skipped message=\"" + state + "\"/>\n";
	b += "      <system-out>" + xml_text(trend_case_series(t, c) + "\n") + "</system-out>\n";
	b += "    </testcase>\n";
}

} // namespace

void trend_junit(const Trend &t, ReportOut &out)
{
	std::string &b = out.buf;
	std::vector<size_t> order = trend_log_order(t);
	std::vector<TrendTally> per_log(t.logs.size());
	TrendTally all;
	for (size_t c : order) {
		tally(per_log[t.cases[c].log], t, c);
		tally(all, t, c);
	}
	const TrendRun &newest = t.runs.back();
	all.tests++;
	all.failures += !newest.verdict;
	b += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"normcheck trend\"" +
	     counts_attrs(all) + ">\n";
	for (size_t i = 0; i < order.size(); i++) {
		size_t c = order[i], l = t.cases[c].log;
		if (i == 0 || t.cases[order[i - 1]].log != l)
			b += "  <testsuite" + attr("name", t.logs[l].path) +
			     counts_attrs(per_log[l]) + ">\n";
		trend_testcase(b, t, c);
		if (i + 1 == order.size() || t.cases[order[i + 1]].log != l)
			b += "  </testsuite>\n";
		emit_buf(out);
	}
	TrendTally runs;
	runs.tests = 1;
	runs.failures = !newest.verdict;
	b += "  <testsuite name=\"runs\"" + counts_attrs(runs) +
	     ">\n    <testcase classname=\"runs\"" +
	     attr("name", "the newest run, " + trend_run_name(newest)) + ">\n";
	if (!newest.verdict)
		b += "      <failure message=\"the newest run failed\"/>\n";
	b += "    </testcase>\n    <system-out>" + xml_text(trend_counts(t) + "\n") +
	     "</system-out>\n  </testsuite>\n</testsuites>\n";
}
