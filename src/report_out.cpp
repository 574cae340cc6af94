#include "report_out.h"

#include "number_text.h"

#include <cerrno>
#include <charconv>

void emit(ReportOut &out, std::FILE *f, const std::string &s)
{
	if (out.error)
		return;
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
	if (s.verdict || s.failed)
		return nullptr;
	if (!s.complete)
		return "the log was not read to its end";
	if (!s.cases)
		return "no test case in the log";
	return "findings of --strict";
}
