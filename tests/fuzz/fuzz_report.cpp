// The reports on arbitrary logs: a report of the log, written to memory as
// the scan goes, is read back by the reader of its format (the JSON parser,
// libxml2, the TAP and text readers of the tests) and held to the scan. A
// report that is not a valid document, or whose cases, counts or verdict
// are not the scan's, aborts.
//
// The first byte picks the options (bits 0-2), the read size (bits 3-5),
// whether JUnit has its temporary file (bit 6) and the form of the rest
// (bit 7: the bytes, or tokens); the next, the format (bits 4-7, modulo
// the count of formats) and how many bytes of the rest name the log (bits
// 0-3). GitHub's commands annotate only some cases: the failing ones, the
// near misses and those with findings, each in order. One format an input:
// reading a report back costs about as much as the scan and the writing.

#include "fuzz_input.h"
#include "fuzz_memory.h"
#include "report_formats.h"
#include "report_out.h"
#include "report_readers.h"
#include "scan.h"
#include "verdict_sink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

[[noreturn]] void fail(const char *format, const std::string &why, const std::string &doc)
{
	std::fprintf(stderr, "%s report: %s\n%.4000s\n", format, why.c_str(), doc.c_str());
	std::abort();
}

// What the scan told, counted on its way to the verdict sink.
struct Counted {
	VerdictSink *sink;
	size_t cases = 0;
	bool failed = false;
};

bool count(void *ctx, const Event &ev, const RunState &st)
{
	Counted &n = *static_cast<Counted *>(ctx);
	n.cases += ev.kind == EV_CASE;
	n.failed = n.failed || (ev.kind == EV_CASE && !ev.judgement.verdict);
	Sink s = verdict_sink(*n.sink);
	return s.take(s.ctx, ev, st);
}

// One report of the log, written to memory; the scan's cases and failures
// into n.
std::string report(const char *format, const VerdictOptions &opt, const std::string &name,
                   const std::string &log, size_t block, bool temp_files, Counted &n, int &verdict)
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
	out.temp_files = temp_files;
	ReportWriter writer = find_report_format(format)->make(out);
	c.report = &writer;
	report_begin(writer);
	n.sink = &c;
	RunState st;
	ScanResult res = scan_bytes(log.data(), log.size(), st, Sink{count, &n, true}, block);
	verdict_finish(c, res, st, 0);
	verdict = st.verdict;
	std::fclose(f);
	std::string doc(buf, len);
	std::free(buf);
	if (out.error)
		fail(format, "could not be written", doc);
	return doc;
}

int test_one(const std::uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	static const size_t blocks[] = {7, 64, 253, 254, 255, 1000, 4096, BLOCK};
	static const struct {
		const char *name;
		ReadReport (*read)(const std::string &);
	} formats[] = {{"json", read_json},
	               {"junit", read_junit},
	               {"tap", read_tap},
	               {"text", read_text},
	               {"github", read_github}};
	VerdictOptions opt;
	opt.all = data[0] & 1;
	opt.strict = data[0] & 2;
	opt.warn_margin = data[0] & 4 ? 0.5 : 0.9;
	const auto &format = formats[(data[1] >> 4) % (sizeof formats / sizeof formats[0])];
	bool some = std::strcmp(format.name, "github") == 0;
	// Logs of 4 KiB at most: the window's moves are the scan targets' to
	// reach, and a report costs in proportion to its cases.
	std::string rest = input_log(data[0], data + 2, size - 2, 4096);
	size_t name_len = std::min<size_t>(data[1] & 15, rest.size());
	std::string name = rest.substr(0, name_len), log = rest.substr(name_len);
	size_t block = read_size(blocks[data[0] >> 3 & 7], log.size());

	Counted scan;
	int verdict;
	std::string doc =
	    report(format.name, opt, name, log, block, !(data[0] & 0x40), scan, verdict);
	size_t cases = scan.cases;
	ReadReport r;
	try {
		r = format.read(doc);
	} catch (const Malformed &e) {
		fail(format.name, e.what(), doc);
	}
	if ((some ? r.cases.size() > cases : r.cases.size() != cases) || r.n_cases != cases)
		fail(format.name,
		     "holds " + std::to_string(r.cases.size()) + " cases, the scan " +
		         std::to_string(cases),
		     doc);
	// --strict may fail a log that passes, or a case that passes, never
	// pass one that fails.
	bool passes = !scan.failed && verdict;
	bool failed = r.failed != 0;
	if (r.passed + r.failed != cases ||
	    (opt.strict ? scan.failed && !failed : failed != scan.failed) ||
	    (r.verdict && !passes) || (!opt.strict && r.verdict != passes))
		fail(format.name, "counts or verdict not those of the scan", doc);
	for (size_t i = 0; i < r.cases.size(); i++)
		if (some ? r.cases[i].number > cases ||
		               (i && r.cases[i].number <= r.cases[i - 1].number)
		         : r.cases[i].number != i + 1)
			fail(format.name, "cases out of order", doc);
	return 0;
}

} // namespace

// What an input may hold at once: MEMORY_PER_BYTE bytes a byte of it, and
// MEMORY_BASE besides. A closing line is 14 bytes at least, and a case
// costs some 2 to 3 KB in the sink, the writer and the reader's document of
// the report: about 200 bytes a byte of the log, 256 with room. The tokens
// make a log of up to 4 KiB from fewer bytes: the base is 256 bytes a byte
// of such a log. Measured on a minute's corpus: 330 KB at most.
constexpr size_t MEMORY_PER_BYTE = 256, MEMORY_BASE = 256 * 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	return test_bounded(MEMORY_PER_BYTE * size + MEMORY_BASE, "fuzz_report", test_one, data,
	                    size);
}
