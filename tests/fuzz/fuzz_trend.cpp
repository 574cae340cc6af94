// Arbitrary bytes as the middle one of three runs of a trend, between two
// reports of normcheck's: the trend reads it, or refuses it, naming it, with
// a reason; a trend it reads has a state a case, its counts add up, and
// every format writes it.

#include "fuzz_memory.h"
#include "temp_file.h"
#include "trend.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

const char REPORT[] =
    "{\"log\": \"examples/pass.log\", \"key\": \"examples/pass.log\",\n"
    " \"cases\": [\n"
    "  {\"case\": 1, \"name\": \"case 1\", \"line\": 5, \"offset\": 86, \"text\": \"END TEST CASE "
    "NRM=1.0 EPS=1.0E-05\", \"computed\": 1.000004, \"expected\": 1, \"tolerance\": 1e-05, "
    "\"rule\": \"relative\", \"difference\": 3.999991999908978e-06, \"margin\": "
    "0.3999991999908978, \"verdict\": \"pass\", \"near_miss\": false, \"cpu\": 0.1, "
    "\"cpu_delta\": 0.1, \"warnings\": []}\n"
    " ],\n"
    " \"summary\": {\"cases\": 1, \"passed\": 1, \"failed\": 0, \"skipped\": 0, \"near_misses\": "
    "0, \"findings\": 0, \"worst_margin\": 0.3999991999908978, \"worst_case\": 1, \"bytes\": 120, "
    "\"complete\": true, \"trouble\": null, \"verdict\": 1, \"cpu\": 0.1, \"warnings\": []}}\n";

// A file of the bytes, named in the temporary folder; empty where none
// can be made.
std::string named_file(const void *data, size_t size)
{
	const char *dir = std::getenv("TMPDIR");
	std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_trend.XXXXXX";
	int fd = mkstemp(&path[0]);
	if (fd < 0)
		return std::string();
	bool ok = write(fd, data, size) == ssize_t(size);
	close(fd);
	if (!ok) {
		unlink(path.c_str());
		return std::string();
	}
	return path;
}

void check(const Trend &t)
{
	unsigned long long sum = 0;
	for (unsigned long long n : t.counts)
		sum += n;
	if (sum != t.cases.size() || t.points.size() != t.cases.size() * t.runs.size())
		std::abort();
	for (size_t c = 0; c < t.cases.size(); c++) {
		const TrendCase &k = t.cases[c];
		bool any = false;
		for (size_t r = 0; r < t.runs.size(); r++)
			any = any || (t.point(c, r).flags & POINT_JUDGED);
		if (!any || k.log >= t.logs.size() || k.began >= int(t.runs.size()) ||
		    (k.state == TREND_STEADY) != (k.began < 0))
			std::abort();
	}
}

void write_every_format(const Trend &t)
{
	for (const char *f : {"text", "json", "junit", "tap", "html", "github"}) {
		TrendWriter write = find_trend_writer(f);
		std::FILE *out = temp_file();
		if (!write || !out)
			std::abort();
		ReportOut r;
		r.f = out;
		write(t, r);
		emit_buf(r, true);
		std::fclose(out);
	}
}

int test_one(const std::uint8_t *data, size_t size)
{
	std::string a = named_file(REPORT, sizeof REPORT - 1), b = named_file(data, size);
	if (a.empty() || b.empty()) {
		if (!a.empty())
			unlink(a.c_str());
		return 0;
	}
	Trend t;
	size_t bad = 0;
	std::string why;
	bool taken = read_trend(t, {a, b, a}, 2, nullptr, bad, why);
	bool json = nlohmann::json::accept(data, data + size);
	if (taken ? !json : (why.empty() || bad != 1))
		std::abort();
	if (taken) {
		trend_states(t);
		check(t);
		write_every_format(t);
	}
	unlink(a.c_str());
	unlink(b.c_str());
	return 0;
}

} // namespace

// What an input may hold at once: as the baseline target's, a few dozen
// bytes a byte of the report it reads, beside the trend's two other runs
// and the threads' blocks, 64 KiB each.
constexpr size_t MEMORY_PER_BYTE = 64, MEMORY_BASE = size_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	return test_bounded(MEMORY_PER_BYTE * size + MEMORY_BASE, "fuzz_trend", test_one, data,
	                    size);
}
