// The reports on arbitrary bytes: the first byte picks the options, the
// read size and whether JUnit has its temporary file; the next says how
// many bytes after it name the log, and the rest is the log. Every format
// is written and read back by its reader (the JSON parser, libxml2, the TAP
// and text readers of the tests); a report that is not a valid document,
// or whose cases are not the scan's, aborts.

#include "report_formats.h"
#include "report_out.h"
#include "report_readers.h"
#include "scan_outcome.h"
#include "verdict_sink.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

[[noreturn]] void fail(const char *format, const std::string &why, const std::string &doc)
{
	std::fprintf(stderr, "%s report: %s\n%.4000s\n", format, why.c_str(), doc.c_str());
	std::abort();
}

// One report of the log, written to memory.
std::string report(const char *format, const VerdictOptions &opt, const std::string &name,
                   const std::string &log, size_t block, bool drop_spool)
{
	static std::FILE *null = std::fopen("/dev/null", "w");
	char *buf = nullptr;
	size_t len = 0;
	std::FILE *f = open_memstream(&buf, &len);
	VerdictSink c;
	c.opt = opt;
	c.err = null;
	c.log = name;
	ReportOut out;
	out.f = f;
	out.log = name;
	out.temp_files = !drop_spool; // as where no temporary file can be made
	ReportWriter writer = find_report_format(format)->make(out);
	c.report = &writer;
	report_begin(writer);
	RunState st;
	ScanResult res = scan_bytes(log.data(), log.size(), st, verdict_sink(c), block);
	verdict_finish(c, res, st, 0);
	std::fclose(f);
	std::string doc(buf, len);
	std::free(buf);
	if (out.error)
		fail("a", "could not be written", doc);
	return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	static const size_t blocks[] = {1, 7, 254, 255, 4096, BLOCK};
	VerdictOptions opt;
	opt.all = data[0] & 1;
	opt.strict = data[0] & 2;
	opt.warn_margin = data[0] & 4 ? 0.5 : 0.9;
	size_t block = blocks[(data[0] >> 3) % 6];
	const char *p = reinterpret_cast<const char *>(data + 2);
	size_t n = size - 2, name_len = data[1] % 16 < n ? data[1] % 16 : n;
	std::string name(p, name_len), log(p + name_len, n - name_len);

	Outcome scan = fast_scan(log, block, true, opt.all);
	size_t cases = 0;
	for (const Seen &s : scan.events)
		cases += s.ev.kind == EV_CASE;

	static const struct {
		const char *name;
		ReadReport (*read)(const std::string &);
	} formats[] = {
	    {"json", read_json}, {"junit", read_junit}, {"tap", read_tap}, {"text", read_text}};
	for (const auto &f : formats) {
		std::string doc = report(f.name, opt, name, log, block, data[0] & 0x80);
		ReadReport r;
		try {
			r = f.read(doc);
		} catch (const Malformed &e) {
			fail(f.name, e.what(), doc);
		}
		if (r.cases.size() != cases || r.n_cases != cases)
			fail(f.name,
			     "holds " + std::to_string(r.cases.size()) + " cases, the scan " +
			         std::to_string(cases),
			     doc);
		// --strict may fail a log that passes, or a case that passes, never
		// pass one that fails.
		bool passes = !scan.failed && scan.verdict;
		bool failed = r.failed != 0;
		if (r.passed + r.failed != cases ||
		    (opt.strict ? scan.failed && !failed : failed != scan.failed) ||
		    (r.verdict && !passes) || (!opt.strict && r.verdict != passes))
			fail(f.name, "counts or verdict not those of the scan", doc);
		for (size_t i = 0; i < r.cases.size(); i++)
			if (r.cases[i].number != i + 1)
				fail(f.name, "cases out of order", doc);
	}
	return 0;
}
