#include "suite_report.h"

#include "escape.h"
#include "report_writer.h"
#include "temp_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{

// --- the writer of each log ---

struct Counting {
	ReportWriter inner;
	unsigned long long *findings;
};

void counting_begin(void *state)
{
	report_begin(static_cast<Counting *>(state)->inner);
}

void counting_case(void *state, const CaseRecord &c)
{
	Counting &w = *static_cast<Counting *>(state);
	*w.findings += c.warnings.size() + c.more_warnings;
	report_case(w.inner, c);
}

void counting_end(void *state, const Summary &s)
{
	Counting &w = *static_cast<Counting *>(state);
	*w.findings += s.warnings.size() + s.more_warnings;
	report_end(w.inner, s);
}

// The text table's lines under a log's row: its failing cases.
struct FailingCases {
	ReportOut &out;

	explicit FailingCases(ReportOut &o) : out(o)
	{
	}
};

void failing_begin(void *)
{
}

void failing_case(void *state, const CaseRecord &c)
{
	ReportOut &out = static_cast<FailingCases *>(state)->out;
	if (c.pass)
		return;
	out.buf += "        FAIL case ";
	put_count(out.buf, c.number);
	out.buf += ", line ";
	put_count(out.buf, c.line);
	out.buf += ": ";
	terminal_text(out.buf, case_failure(c));
	out.buf += '\n';
	emit_buf(out);
}

void failing_end(void *state, const Summary &)
{
	emit_buf(static_cast<FailingCases *>(state)->out, true);
}

bool is_text(const ReportFormat &f)
{
	return std::strcmp(f.name, "text") == 0;
}

bool is_format(const SuiteReport &r, const char *name)
{
	return std::strcmp(r.format->name, name) == 0;
}

// --- pieces of the suite's report ---

// A figure as JSON has it, as the log's report writes it: finite figures
// as numbers, NaN and the infinities as strings.
void json_figure(std::string &b, bool has, double v)
{
	if (!has) {
		b += "null";
		return;
	}
	bool quoted = !std::isfinite(v);
	if (quoted)
		b += '"';
	size_t at = b.size();
	put_figure(b, v);
	if (b.compare(at, std::string::npos, "-0") == 0)
		b += ".0";
	if (quoted)
		b += '"';
}

// A TAP description: no byte of the path can end the line or start a
// directive.
std::string tap_description(const std::string &path)
{
	std::string t = terminal_text(path), d;
	for (char ch : t) {
		if (ch == '#' || ch == '\\')
			d += '\\';
		d += ch;
	}
	return d;
}

void cell(std::string &b, std::string_view s, size_t width)
{
	b.append(s.size() < width ? width - s.size() : 1, ' ');
	b += s;
}

void count_cell(std::string &b, unsigned long long n, size_t width)
{
	std::string s;
	put_count(s, n);
	cell(b, s, width);
}

// Copies the held bytes to the file to (or, where it is null, to the
// report's held bytes), those from skip on and before the last drop; with
// indent, each line indented and the first line dropped.
void copy_held(SuiteReport &r, std::FILE *to, HeldBytes h, size_t skip_lines, size_t drop,
               const char *indent = nullptr)
{
	unsigned long long total = h.left, pos = 0;
	size_t lines = 0;
	bool line_start = true;
	char buf[1 << 16];
	std::string piece;
	for (size_t n; (n = read_held(h, buf, sizeof buf)) > 0; pos += n) {
		piece.clear();
		for (size_t i = 0; i < n; i++) {
			unsigned long long at = pos + i;
			if (lines < skip_lines) {
				lines += buf[i] == '\n';
				continue;
			}
			if (at + drop >= total)
				break;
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
}

void count(SuiteReport &r, const std::string &path, const LogRow &row)
{
	const Summary &s = row.sum;
	Summary &t = r.sum;
	r.logs++;
	r.logs_passed += row.verdict != 0;
	r.logs_unreadable += row.unreadable;
	// A log that could not be read is an error, as in its own report.
	bool error = s.log_fails && !s.trouble.empty();
	r.tests += s.cases + s.log_fails;
	r.test_failures += s.failed + (s.log_fails && !error);
	r.test_errors += error;
	t.cases += s.cases;
	t.passed += s.passed;
	t.failed += s.failed;
	t.skipped += s.skipped;
	t.near_misses += s.near_misses;
	t.bytes += s.bytes;
	r.findings += row.findings;
	r.cpu += row.cpu;
	if (!row.verdict)
		r.verdict = 0;
	// As within a log: a margin of NaN is the worst there is.
	if (s.has_worst &&
	    (!t.has_worst || (!std::isnan(t.worst_margin) &&
	                      (std::isnan(s.worst_margin) || s.worst_margin > t.worst_margin)))) {
		t.has_worst = true;
		t.worst_margin = s.worst_margin;
		t.worst_case = s.worst_case;
		r.worst_log = path;
	}
}

const char NO_LOG[] = "no log in the suite";

} // namespace

size_t read_held(HeldBytes &h, char *buf, size_t cap)
{
	if (!h.f || h.left == 0)
		return 0;
	size_t n = std::fread(buf, 1, size_t(std::min<unsigned long long>(cap, h.left)), h.f);
	h.left = n ? h.left - n : 0;
	return n;
}

ReportWriter suite_log_writer(const ReportFormat &format, ReportOut &out,
                              unsigned long long *findings)
{
	ReportWriter inner = is_text(format)
	                         ? ReportWriter{own_state(new FailingCases(out)), failing_begin,
	                                        failing_case, failing_end}
	                         : format.make(out);
	return {own_state(new Counting{std::move(inner), findings}), counting_begin, counting_case,
	        counting_end};
}

void suite_report_begin(SuiteReport &r)
{
	if (is_format(r, "json")) {
		emit(r.out, "{\"logs\": [");
	} else if (is_format(r, "tap")) {
		emit(r.out, "TAP version 13\n");
	} else if (is_format(r, "junit")) {
		r.spool = temp_file();
	} else {
		std::string b = "normcheck suite\n";
		cell(b, "verdict", 7);
		for (const char *name : {"cases", "failed", "skipped", "near", "findings"})
			cell(b, name, 9);
		cell(b, "worst margin", 24);
		cell(b, "cpu", 12);
		b += "  log\n";
		emit(r.out, b);
	}
}

void suite_report_log(SuiteReport &r, const std::string &path, const LogRow &row, HeldBytes report)
{
	bool first = r.logs == 0;
	count(r, path, row);
	const Summary &s = row.sum;
	if (is_format(r, "json")) {
		emit(r.out, first ? "\n" : ",\n");
		copy_held(r, r.out.f, report, 0, 1); // its line end
	} else if (is_format(r, "tap")) {
		std::string d = tap_description(path);
		emit(r.out, "# Subtest: " + d + "\n");
		copy_held(r, r.out.f, report, 1, 0, "    ");
		emit(r.out,
		     (row.verdict ? "ok " : "not ok ") + std::to_string(r.logs) + " - " + d + "\n");
	} else if (is_format(r, "junit")) {
		copy_held(r, r.spool, report, 2, std::strlen("</testsuites>\n"));
	} else {
		std::string b;
		cell(b, std::to_string(row.verdict), 7);
		for (unsigned long long n :
		     {s.cases, s.failed, s.skipped, s.near_misses, row.findings})
			count_cell(b, n, 9);
		cell(b, s.has_worst ? figure(s.worst_margin) : "-", 24);
		cell(b, s.has_cpu ? figure(row.cpu) : "-", 12);
		b += "  ";
		terminal_text(b, path);
		b += '\n';
		emit(r.out, b);
		copy_held(r, r.out.f, report, 0, 0);
		if (s.log_fails)
			emit(r.out, "        log: " + terminal_text(log_failure(s)) + "\n");
	}
}

void suite_report_end(SuiteReport &r)
{
	const Summary &t = r.sum;
	if (r.logs == 0)
		r.verdict = 0;
	if (is_format(r, "json")) {
		std::string b = r.logs ? "\n ],\n" : "],\n";
		b += " \"summary\": {\"logs\": " + std::to_string(r.logs);
		b += ", \"logs_passed\": " + std::to_string(r.logs_passed);
		b += ", \"logs_failed\": " +
		     std::to_string(r.logs - r.logs_passed - r.logs_unreadable);
		b += ", \"logs_unreadable\": " + std::to_string(r.logs_unreadable);
		b += ", \"cases\": " + std::to_string(t.cases);
		b += ", \"passed\": " + std::to_string(t.passed);
		b += ", \"failed\": " + std::to_string(t.failed);
		b += ", \"skipped\": " + std::to_string(t.skipped);
		b += ", \"near_misses\": " + std::to_string(t.near_misses);
		b += ", \"findings\": " + std::to_string(r.findings);
		b += ", \"worst_margin\": ";
		json_figure(b, t.has_worst, t.worst_margin);
		b += ", \"worst_log\": ";
		b += t.has_worst ? json_string(r.worst_log) : "null";
		b += ", \"worst_case\": ";
		b += t.has_worst ? std::to_string(t.worst_case) : "null";
		b += ", \"bytes\": " + std::to_string(t.bytes);
		b += ", \"cpu\": ";
		json_figure(b, true, r.cpu);
		b += ", \"verdict\": " + std::to_string(r.verdict);
		b += std::string(", \"options\": {\"all\": ") + (r.opt.all ? "true" : "false") +
		     ", \"strict\": " + (r.opt.strict ? "true" : "false") + ", \"warn_margin\": ";
		json_figure(b, true, r.opt.warn_margin);
		b += "}}}\n";
		emit(r.out, b);
	} else if (is_format(r, "tap")) {
		unsigned long long n = r.logs;
		std::string b;
		if (n == 0)
			b += "not ok " + std::to_string(++n) + " - " + NO_LOG + "\n";
		b += "1.." + std::to_string(n) + "\n";
		b += "# logs " + std::to_string(r.logs) + ", passed " +
		     std::to_string(r.logs_passed) + ", unreadable " +
		     std::to_string(r.logs_unreadable) + "\n";
		b += "# cases " + std::to_string(t.cases) + ", passed " + std::to_string(t.passed) +
		     ", failed " + std::to_string(t.failed) + ", skipped " +
		     std::to_string(t.skipped) + ", near misses " + std::to_string(t.near_misses) +
		     ", findings " + std::to_string(r.findings) + "\n";
		if (t.has_worst)
			b += "# worst margin " + figure(t.worst_margin) + " in " +
			     terminal_text(r.worst_log) + ", case " + std::to_string(t.worst_case) +
			     "\n";
		b += "# bytes " + std::to_string(t.bytes) + ", verdict " +
		     std::to_string(r.verdict) + "\n";
		emit(r.out, b);
	} else if (is_format(r, "junit")) {
		std::string none;
		if (r.logs == 0) {
			r.tests = r.test_failures = 1;
			none = "  <testsuite name=\"normcheck\" tests=\"1\" failures=\"1\" "
			       "errors=\"0\" "
			       "skipped=\"0\" time=\"0\">\n    <testcase classname=\"normcheck\" "
			       "name=\"suite\" time=\"0\">\n      <failure message=\"" +
			       std::string(NO_LOG) +
			       "\" type=\"log\"/>\n    </testcase>\n  </testsuite>\n";
		}
		emit(r.out,
		     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"normcheck\" "
		     "tests=\"" +
		         std::to_string(r.tests) + "\" failures=\"" +
		         std::to_string(r.test_failures) + "\" errors=\"" +
		         std::to_string(r.test_errors) + "\" skipped=\"" +
		         std::to_string(t.skipped) + "\" time=\"" + junit_seconds(true, r.cpu) +
		         "\">\n" + none);
		if (r.spool) {
			std::fflush(r.spool);
			long long end = file_tell(r.spool);
			HeldBytes h{r.spool, end > 0 ? (unsigned long long)end : 0};
			std::rewind(r.spool);
			copy_held(r, r.out.f, h, 0, 0);
			if ((end < 0 || std::ferror(r.spool)) && !r.out.error)
				r.out.error = EIO;
			std::fclose(r.spool);
			r.spool = nullptr;
		} else {
			emit(r.out, r.held);
			r.held = std::string();
		}
		emit(r.out, "</testsuites>\n");
	} else {
		std::string b = "\n" + counted(r.logs, "log", "logs") + ": " +
		                std::to_string(r.logs_passed) + " passed, " +
		                std::to_string(r.logs - r.logs_passed - r.logs_unreadable) +
		                " failed, " + std::to_string(r.logs_unreadable) + " unreadable\n";
		b += counted(t.cases, "case", "cases") + ": " + std::to_string(t.passed) +
		     " passed, " + std::to_string(t.failed) + " failed, " +
		     std::to_string(t.skipped) + " skipped, " +
		     counted(t.near_misses, "near miss", "near misses") + ", " +
		     counted(r.findings, "finding", "findings") + "\n";
		if (t.has_worst)
			b += "worst margin " + figure(t.worst_margin) + " (" +
			     terminal_text(r.worst_log) + ", case " + std::to_string(t.worst_case) +
			     ")\n";
		if (r.logs == 0)
			b += std::string(NO_LOG) + "\n";
		b += "cpu " + figure(r.cpu) + " s\n" + counted(t.bytes, "byte", "bytes") +
		     " read\nverdict " + std::to_string(r.verdict) + "\n";
		emit(r.out, b);
	}
}
