// Arbitrary bytes as a baseline: what the reader takes is JSON that
// nlohmann's own parser takes too, and a report that holds a case; what it
// refuses has a reason. A baseline it takes, compared with itself case by
// case, is the same throughout and misses nothing.

#include "baseline.h"
#include "case_align.h"
#include "case_compare.h"
#include "fuzz_memory.h"
#include "report_read.h"
#include "temp_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

struct SelfCompare {
	Baseline &b;
	size_t logs = 0; // read so far
	BaseLog *log = nullptr;
	std::unique_ptr<LogAlign> align;
};

// The report's logs, in its order, are the baseline's.
bool on_log(void *ctx, const std::string &log, const std::string &, std::string &)
{
	SelfCompare &s = *static_cast<SelfCompare *>(ctx);
	if (s.logs >= s.b.logs.size() || s.b.logs[s.logs].path != log)
		std::abort();
	s.log = &s.b.logs[s.logs++];
	s.align.reset(new LogAlign());
	return true;
}

bool on_case(void *ctx, const CaseRecord &c, std::string &)
{
	SelfCompare &s = *static_cast<SelfCompare *>(ctx);
	CaseRecord r = c;
	const BaseCase *partner = nullptr;
	if (!align_take(*s.align, s.b, s.log, r, partner))
		std::abort(); // in order, each case at the cursor
	compare_case(r, partner, s.b.drift);
	if (r.change.kind != CHANGE_SAME || !r.change.has_base || r.change.shift != 0)
		std::abort();
	return true;
}

// Reads the input as a baseline, and one it takes as a report compared
// with it.
int test_one(const std::uint8_t *data, size_t size)
{
	std::FILE *f = temp_file();
	if (!f)
		return 0;
	std::fwrite(data, 1, size, f);
	std::rewind(f);
	Baseline b;
	std::string why;
	bool taken = read_baseline(b, f, why);
	bool json = nlohmann::json::accept(data, data + size);
	if (taken ? !json || b.cases.empty() : why.empty())
		std::abort();
	if (taken) {
		std::rewind(f);
		SelfCompare s{b, 0, nullptr, nullptr};
		ReportVisitor v;
		v.ctx = &s;
		v.log = on_log;
		v.write_case = on_case;
		SuiteFacts facts;
		if (!read_report(f, v, facts, why))
			std::abort();
		for (const BaseLog &l : b.logs) {
			std::vector<MissingCase> missing;
			baseline_missing(b, &l, missing);
			if (!missing.empty())
				std::abort();
		}
	}
	std::fclose(f);
	return 0;
}

} // namespace

// What an input may hold at once: MEMORY_PER_BYTE bytes a byte of it, and
// MEMORY_BASE besides. The reader's buffers (a block of the file at a time,
// 64 KiB, and the threads' first block, as large) take about 130 KiB
// whatever the input; what grows with it (the cases held, 40 bytes a case
// of some 300 bytes of JSON, the document without its case lines, a token
// at a time) takes a few bytes a byte. 64 a byte leaves room for the
// allocator's rounding and a deque's blocks, and still traps a reader that
// holds a block of 1 MiB for a file of 10 bytes, or a byte's worth for
// each byte nested. Measured on a minute's corpus: 90 KB at most.
constexpr size_t MEMORY_PER_BYTE = 64, MEMORY_BASE = size_t(1) << 18;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	return test_bounded(MEMORY_PER_BYTE * size + MEMORY_BASE, "fuzz_baseline", test_one, data,
	                    size);
}
