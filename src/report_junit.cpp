// The JUnit XML report: its counts come first, so the cases wait in a
// temporary file (or, where none can be made, in memory) until the end.

#include "escape.h"
#include "report_formats.h"

#include <cerrno>
#include <charconv>

namespace
{

std::string attr(const std::string &name, const std::string &value)
{
	return " " + name + "=\"" + xml_text(value) + "\"";
}

// A time as JUnit's schema has it, an XML Schema decimal: no sign and no
// exponent, in full ("0.00001"); 0 where there is no time that can be one.
std::string seconds(bool has, double v)
{
	if (!has || !(v > 0) || v >= 1e300)
		return "0";
	char buf[400]; // the longest: 5e-324 in full
	auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
	return std::string(buf, res.ptr);
}

std::string figures(const CaseRecord &c)
{
	std::string s = "computed " + figure(c.computed) + ", expected " + figure(c.expected) +
	                ", tolerance " + figure(c.tolerance) + ", rule " + rule_name(c.rule);
	if (c.rule == RULE_RELATIVE)
		s += ", difference " + figure(c.difference);
	if (c.has_margin)
		s += ", margin " + figure(c.margin);
	if (c.near_miss)
		s += " (near miss)";
	s += "\nline " + std::to_string(c.line) + ", offset " + std::to_string(c.offset) + ": " +
	     c.text + "\n";
	for (const Warning &w : c.warnings)
		s += "warning: line " + std::to_string(w.line) + ": " + w.what + "\n";
	if (c.more_warnings)
		s += std::to_string(c.more_warnings) + " more warnings\n";
	return s;
}

void put(ReportOut &out, const std::string &s)
{
	if (out.spool)
		emit(out, out.spool, s);
	else
		out.held += s;
}

} // namespace

void junit_begin(ReportOut &out)
{
	out.spool = std::tmpfile();
	out.held.clear();
}

void junit_case(ReportOut &out, const CaseRecord &c)
{
	std::string s =
	    "    <testcase" + attr("classname", out.log) +
	    attr("name", "case " + std::to_string(c.number) + ", line " + std::to_string(c.line)) +
	    attr("time", seconds(c.has_cpu, c.cpu_delta)) + ">\n";
	if (c.rule == RULE_SKIP)
		s += "      <skipped" + attr("message", "computed norm -1: nothing to check") +
		     "/>\n";
	else if (!c.pass)
		s += "      <failure" + attr("message", c.message) +
		     attr("type", rule_name(c.rule)) + ">" + xml_text(figures(c)) + "</failure>\n";
	s += "      <system-out>" + xml_text(figures(c)) + "</system-out>\n";
	s += "    </testcase>\n";
	put(out, s);
}

void junit_end(ReportOut &out, const Summary &s)
{
	const char *why = log_trouble(s);
	unsigned long long tests = s.cases + (why ? 1 : 0), failures = s.failed + (why ? 1 : 0);
	std::string counts = attr("tests", std::to_string(tests)) +
	                     attr("failures", std::to_string(failures)) + attr("errors", "0") +
	                     attr("skipped", std::to_string(s.skipped)) +
	                     attr("time", seconds(s.has_cpu, s.cpu));
	std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" +
	                   attr("name", "normcheck") + counts + ">\n  <testsuite" +
	                   attr("name", out.log) + counts + ">\n";
	emit(out, head);
	if (out.spool) {
		std::rewind(out.spool);
		char buf[1 << 16];
		size_t n;
		while (!out.error && (n = std::fread(buf, 1, sizeof buf, out.spool)) > 0)
			emit(out, std::string(buf, n));
		if (std::ferror(out.spool) && !out.error)
			out.error = EIO;
		std::fclose(out.spool);
		out.spool = nullptr;
	} else {
		emit(out, out.held);
		out.held.clear();
	}
	std::string tail;
	if (why)
		tail += "    <testcase" + attr("classname", out.log) + attr("name", "log") +
		        attr("time", "0") + ">\n      <failure" + attr("message", why) +
		        attr("type", "log") + "/>\n    </testcase>\n";
	std::string notes;
	for (const Warning &w : s.warnings)
		notes += "warning: line " + std::to_string(w.line) + ": " + w.what + "\n";
	if (s.more_warnings)
		notes += std::to_string(s.more_warnings) + " more warnings\n";
	notes += "bytes " + std::to_string(s.bytes) +
	         (s.complete ? ", read to the end" : ", not read to the end") + ", verdict " +
	         std::to_string(s.verdict) + "\n";
	tail +=
	    "    <system-out>" + xml_text(notes) + "</system-out>\n  </testsuite>\n</testsuites>\n";
	emit(out, tail);
}
