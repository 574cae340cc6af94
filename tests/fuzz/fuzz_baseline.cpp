// Arbitrary bytes as a baseline: what the reader takes is JSON that
// nlohmann's own parser takes too, and a report that holds a case; what it
// refuses has a reason. A baseline it takes, compared with itself case by
// case, is the same throughout and misses nothing.

#include "baseline.h"
#include "report_read.h"
#include "temp_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

struct SelfCompare {
	Baseline &b;
	BaseLog *log = nullptr;
};

bool on_log(void *ctx, const std::string &log, std::string &)
{
	SelfCompare &s = *static_cast<SelfCompare *>(ctx);
	s.log = baseline_log(s.b, log);
	if (!s.log)
		std::abort();
	return true;
}

bool on_case(void *ctx, const CaseRecord &c, std::string &)
{
	SelfCompare &s = *static_cast<SelfCompare *>(ctx);
	CaseRecord r = c;
	baseline_match(s.b, s.log, r);
	if (r.change.kind != CHANGE_SAME || !r.change.has_base || r.change.shift != 0)
		std::abort();
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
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
		SelfCompare s{b};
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
