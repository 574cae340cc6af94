/*
 * Sends each step of a report to the functions of the chosen format, and gives writers shared
 * helpers for figures, counts and output. Text gathers in out.buf until emit_buf hands it to emit,
 * the one place here that writes to a file and sets out.error.
 */
#include "report.h"

#include "number_text.h"
#include "report_formats.h"

#include <cerrno>
#include <charconv>

void emit(ReportOut &out, std::FILE *f, const std::string &s)
{
	if (out.error)
		return;
	// Cleared first, so that an errno left by an earlier call isn't taken for this write's; a
	// short write that sets none counts as EIO.
	errno = 0;
	if (std::fwrite(s.data(), 1, s.size(), f) != s.size())
		out.error = errno ? errno : EIO;
}

void emit_buf(ReportOut &out, std::FILE *f, bool all)
{
	// About what a pipe holds, and many cases' worth.
	constexpr size_t BLOCK_OUT = size_t(1) << 16;
	if (out.buf.size() < BLOCK_OUT && !all)
		return;
	emit(out, f, out.buf);
	// Emptied even after a failed write, so a dead output doesn't make the buffer grow.
	out.buf.clear();
}

std::string figure(double v)
{
	return format_shortest(v);
}

void put_figure(std::string &b, double v)
{
	char buf[SHORTEST_MAX];
	b.append(buf, format_shortest(buf, v));
}

void put_count(std::string &b, unsigned long long n)
{
	// The largest 64-bit count has 20 digits.
	char buf[24];
	b.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

const char *rule_name(Rule r)
{
	switch (r) {
	case RULE_SKIP:
		return "skip";
	case RULE_ONE_SIDED:
		return "one-sided";
	default:
		return "relative";
	}
}

const char *log_trouble(const Summary &s)
{
	// The order matters: an unfinished log without cases is reported as unfinished, and strict
	// findings are what remains.
	if (s.verdict || s.failed)
		return nullptr;
	if (!s.complete)
		return "the log was not read to its end";
	if (!s.cases)
		return "no test case in the log";
	return "findings of --strict";
}

void report_begin(Format format, ReportOut &out)
{
	switch (format) {
	case FORMAT_TEXT:
		return text_begin(out);
	case FORMAT_JSON:
		return json_begin(out);
	case FORMAT_JUNIT:
		return junit_begin(out);
	case FORMAT_TAP:
		return tap_begin(out);
	case FORMAT_NONE:
		return;
	}
}

void report_case(Format format, ReportOut &out, const CaseRecord &c)
{
	// Counted before the writer runs, so it sees 1 at the first case.
	out.cases++;
	switch (format) {
	case FORMAT_TEXT:
		return text_case(out, c);
	case FORMAT_JSON:
		return json_case(out, c);
	case FORMAT_JUNIT:
		return junit_case(out, c);
	case FORMAT_TAP:
		return tap_case(out, c);
	case FORMAT_NONE:
		return;
	}
}

void report_end(Format format, ReportOut &out, const Summary &s)
{
	switch (format) {
	case FORMAT_TEXT:
		return text_end(out, s);
	case FORMAT_JSON:
		return json_end(out, s);
	case FORMAT_JUNIT:
		return junit_end(out, s);
	case FORMAT_TAP:
		return tap_end(out, s);
	case FORMAT_NONE:
		return;
	}
}
