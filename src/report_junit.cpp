// The JUnit XML report: its counts come first, so the cases wait in a
// temporary file (or, where none can be made, in memory) until the end.

#include "escape.h"
#include "report_out.h"
#include "report_writer.h"
#include "temp_file.h"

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

// The figures of a case as text, before quoting.
void figures(std::string &s, const CaseRecord &c)
{
	s = "computed ";
	put_figure(s, c.computed);
	s += ", expected ";
	put_figure(s, c.expected);
	s += ", tolerance ";
	put_figure(s, c.tolerance);
	s += ", rule ";
	s += rule_name(c.rule);
	if (c.rule == RULE_RELATIVE) {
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
	for (const Warning &w : c.warnings) {
		s += "warning: line ";
		put_count(s, w.line);
		s += ": ";
		s += w.what;
		s += '\n';
	}
	if (c.more_warnings) {
		put_count(s, c.more_warnings);
		s += " more warnings\n";
	}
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
	b += "\" name=\"case ";
	put_count(b, c.number);
	b += ", line ";
	put_count(b, c.line);
	b += "\" time=\"";
	b += seconds(c.has_cpu, c.cpu_delta);
	b += "\">\n";
	figures(w.scratch, c);
	if (c.rule == RULE_SKIP)
		b += "      <skipped message=\"computed norm -1: nothing to check\"/>\n";
	if (!c.pass) {
		b += "      <failure message=\"";
		xml_text(b, c.message);
		b += "\" type=\"";
		b += rule_name(c.rule);
		b += "\">";
		size_t at = b.size();
		xml_text(b, w.scratch);
		size_t n = b.size() - at;
		b += "</failure>\n      <system-out>";
		b.append(b, at, n);
	} else {
		b += "      <system-out>";
		xml_text(b, w.scratch);
	}
	b += "</system-out>\n    </testcase>\n";
	if (w.spool)
		emit_buf(out, w.spool);
}

void junit_end(void *state, const Summary &s)
{
	JunitWriter &w = *static_cast<JunitWriter *>(state);
	ReportOut &out = w.out;
	const char *why = log_trouble(s);
	unsigned long long tests = s.cases + (why ? 1 : 0), failures = s.failed + (why ? 1 : 0);
	std::string counts = attr("tests", std::to_string(tests)) +
	                     attr("failures", std::to_string(failures)) + attr("errors", "0") +
	                     attr("skipped", std::to_string(s.skipped)) +
	                     attr("time", seconds(s.has_cpu, s.cpu));
	std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" +
	                   attr("name", "normcheck") + counts + ">\n  <testsuite" +
	                   attr("name", out.log) + counts + ">\n";
	std::string cases;
	if (w.spool)
		emit_buf(out, w.spool, true);
	else
		cases.swap(out.buf);
	emit(out, head);
	if (w.spool) {
		std::rewind(w.spool);
		char buf[1 << 16];
		size_t n;
		while (!out.error && (n = std::fread(buf, 1, sizeof buf, w.spool)) > 0)
			emit(out, std::string(buf, n));
		if (std::ferror(w.spool) && !out.error)
			out.error = EIO;
		std::fclose(w.spool);
		w.spool = nullptr;
	} else {
		emit(out, cases);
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

} // namespace

MakeWriter junit_report; // the constructor that the table of formats names

ReportWriter junit_report(ReportOut &out)
{
	return {own_state(new JunitWriter(out)), junit_begin, junit_case, junit_end};
}
