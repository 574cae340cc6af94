/*
 * Adds up the logs of a suite and hands each one to the format's part, which wraps their reports
 * into one document. While a log is reported, the writer from suite_log_writer passes each call on
 * to the format's writer and fills the log's LogRow on the way; suite_report_log then counts that
 * row before the format's part sees it. Missing logs and unused rules have to be given before
 * suite_report_end, which settles the verdict before the part's last step.
 */
#include "suite_report.h"

#include "escape.h"
#include "report_read.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace
{

// The writer of each log: its format's, counting the findings as they pass.
struct Counting {
	ReportWriter inner;
	// Not owned: the row has to outlive the writer, whose calls fill it.
	LogRow *row;
};

// The log's number stays 0 here, as the row does not know its place in the suite; count() puts it
// in.
void keep_exact(LogRow &row, unsigned long long kase, const char *field, const std::string &v)
{
	row.exact.push_back({0, kase, field, v});
}

void counting_begin(void *state)
{
	report_begin(static_cast<Counting *>(state)->inner);
}

void counting_case(void *state, const CaseRecord &c)
{
	Counting &w = *static_cast<Counting *>(state);
	w.row->findings += c.warnings.size() + c.more_warnings;
	if (!is_utf8(c.name))
		keep_exact(*w.row, c.number, "name", to_hex(c.name));
	if (!is_utf8(c.text))
		keep_exact(*w.row, c.number, "text", to_hex(c.text));
	// The sign of a NaN shows in no comparison, so its sign bit is read.
	if (std::isnan(c.computed) && std::signbit(c.computed))
		keep_exact(*w.row, c.number, "computed", "-nan");
	report_case(w.inner, c);
}

void counting_end(void *state, const Summary &s)
{
	Counting &w = *static_cast<Counting *>(state);
	w.row->findings += s.warnings.size() + s.more_warnings;
	report_end(w.inner, s);
}

void count(SuiteReport &r, const std::string &path, const LogRow &row)
{
	const Summary &s = row.sum;
	Summary &t = r.sum;
	// Counted first: r.logs is also this log's number, from 1, in the exact values below.
	r.logs++;
	r.logs_passed += row.verdict != 0;
	r.logs_unreadable += row.unreadable;
	// A log that could not be read is an error, as in its own report.
	bool error = s.log_fails && !s.trouble.empty();
	// A log of 5 cases, 2 of them failing, that also fails as a whole gives 6 tests and 3
	// failures, or with trouble told 2 failures and 1 error.
	r.tests += s.cases + s.log_fails;
	r.test_failures += failing_cases(s, r.opt.strict) + (s.log_fails && !error);
	r.test_errors += error;
	t.cases += s.cases;
	t.passed += s.passed;
	t.failed += s.failed;
	t.skipped += s.skipped;
	t.near_misses += s.near_misses;
	t.xfailed += s.xfailed;
	t.xpassed += s.xpassed;
	t.bytes += s.bytes;
	r.findings += row.findings;
	r.cpu += row.cpu;
	if (s.changes.on) {
		r.changes.on = true;
		r.changes.cpu = r.opt.cpu_drift >= 0;
		for (int k = 0; k < CHANGE_KINDS; k++)
			r.changes.n[k] += s.changes.n[k];
		r.changes.slower += s.changes.slower;
	}
	// A path that is standard input, or not UTF-8, a key not UTF-8, and
	// the cases' values that JSON does not carry exactly.
	if (path == "-" || !is_utf8(path))
		r.exact.push_back({r.logs, 0, "log", to_hex(path)});
	if (!is_utf8(row.key))
		r.exact.push_back({r.logs, 0, "key", to_hex(row.key)});
	for (const ExactValue &e : row.exact)
		r.exact.push_back({r.logs, e.kase, e.field, e.value});
	if (!row.verdict)
		r.verdict = 0;
	// As within a log.
	if (s.has_worst && worse_margin(s.worst_margin, t.has_worst, t.worst_margin)) {
		// The case and its log change together, as a case's number alone does not tell which log
		// it is in.
		t.has_worst = true;
		t.worst_margin = s.worst_margin;
		t.worst_case = s.worst_case;
		r.worst_log = path;
	}
}

} // namespace

size_t read_held(HeldBytes &h, char *buf, size_t cap)
{
	if (!h.f || h.left == 0)
		return 0;
	errno = 0;
	size_t n = std::fread(buf, 1, size_t(std::min<unsigned long long>(cap, h.left)), h.f);
	// Short of what was held: the temporary file failed. Its stream's
	// error goes, so that the writes that follow are told by their own.
	if (n == 0) {
		h.error = errno ? errno : EIO;
		std::clearerr(h.f);
	}
	// A failed read also leaves 0, so a caller's loop ends as at the true end; only h.error tells
	// the two apart.
	h.left = n ? h.left - n : 0;
	return n;
}

// h is a copy, so the caller's count of bytes left stays as it was, but the file's position moves
// on. Lines are counted and indented across blocks; the block in which the skipped lines end still
// goes byte by byte.
void copy_held(SuiteReport &r, std::FILE *to, HeldBytes h, size_t skip_lines, size_t drop,
               const char *indent)
{
	unsigned long long total = h.left, pos = 0;
	size_t lines = 0;
	bool line_start = true;
	char buf[1 << 16];
	std::string piece;
	for (size_t n; (n = read_held(h, buf, sizeof buf)) > 0; pos += n) {
		piece.clear();
		if (lines >= skip_lines && !indent) {
			// Past the lines skipped and without an indent: the bytes as they
			// are, up to the last drop.
			unsigned long long keep = total > drop ? total - drop : 0;
			// With 100 bytes held and a drop of 2, keep is 98: a block of 10 at 90 gives 8 bytes,
			// and one from 98 on gives none.
			size_t take =
			    pos >= keep ? 0 : size_t(std::min<unsigned long long>(n, keep - pos));
			if (to)
				emit(r.out, to, std::string(buf, take));
			else
				r.held.append(buf, take);
			continue;
		}
		for (size_t i = 0; i < n; i++) {
			unsigned long long at = pos + i;
			if (lines < skip_lines) {
				lines += buf[i] == '\n';
				continue;
			}
			if (at + drop >= total)
				break;
			// Put before a line's first byte, not after a newline, so that no indent trails the
			// last line.
			if (indent && line_start)
				piece += indent;
			piece += buf[i];
			line_start = buf[i] == '\n';
		}
		if (to)
			emit(r.out, to, piece);
		else
			r.held += piece;
	}
	if (h.error && !r.out.temp_error)
		r.out.temp_error = h.error;
}

ReportWriter suite_log_writer(const ReportFormat &format, ReportOut &out, LogRow *row)
{
	MakeWriter *make = format.suite->log_writer ? format.suite->log_writer : format.make;
	// Set before make(out) runs, so that the writer finds it when it is made.
	out.in_suite = true;
	return {own_state(new Counting{make(out), row}), counting_begin, counting_case,
	        counting_end};
}

void suite_report_missing_logs(SuiteReport &r, std::vector<MissingLog> logs)
{
	r.changes.on = true;
	r.changes.cpu = r.opt.cpu_drift >= 0;
	for (const MissingLog &l : logs) {
		// Two missing logs of 3 and 4 cases add 7; under strict, even one without cases fails the
		// suite.
		r.changes.n[CHANGE_MISSING] += l.cases.size();
		if (r.opt.strict)
			r.verdict = 0;
	}
	r.missing_logs = std::move(logs);
}

void suite_report_unused_rules(SuiteReport &r, std::vector<std::string> rules)
{
	// A shard judges only its own logs, and another may use the rule, so its verdict stays.
	if (r.opt.strict && !rules.empty() && !r.shard.count)
		r.verdict = 0;
	r.unused_rules = std::move(rules);
}

void tell_unused_rules(std::FILE *err, bool terminal, bool colour,
                       const std::vector<std::string> &rules)
{
	for (const std::string &rule : rules)
		put_message(err, terminal, "normcheck: " + rule + ": the rule matched no case",
		            "\n", colour ? Tone::FAILURE : Tone::PLAIN);
}

void suite_report_begin(SuiteReport &r)
{
	r.format->suite->begin(r);
}

void suite_report_log(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report)
{
	count(r, path, row);
	r.format->suite->log(r, path, row, report);
}

void suite_report_end(SuiteReport &r)
{
	// The verdict starts at 1 and only falls, so a suite that counted nothing would pass without
	// this.
	if (suite_has_no_log(r) || r.logs_lost)
		r.verdict = 0;
	r.format->suite->end(r);
}
