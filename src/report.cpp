#include "report.h"

#include "format.h"
#include "report_formats.h"

#include <cerrno>

void emit(ReportOut &out, std::FILE *f, const std::string &s)
{
	if (out.error)
		return;
	errno = 0;
	if (std::fwrite(s.data(), 1, s.size(), f) != s.size())
		out.error = errno ? errno : EIO;
}

std::string figure(double v)
{
	return format_shortest(v);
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
