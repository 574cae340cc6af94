// The runs of --trend read: each report on a thread of its own through the
// reader of the baseline and the merge, into a run's list of logs and
// cases; the runs, oldest first, into each case's series as they are read,
// so that a run's list is let go once its figures are in the series.

#include "trend.h"

#include "case_align.h"
#include "cpu_count.h"
#include "escape.h"
#include "file_limit.h"
#include "log_key.h"
#include "progress.h"
#include "report_read.h"
#include "temp_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace
{

struct RunCase {
	std::string name;
	unsigned long long number = 0, line = 0;
	AlignKey key; // what aligns it with the cases of the runs before
	TrendPoint p;
};

struct RunLog {
	std::string path;
	std::string key; // the report's, or empty: it has none
	signed char verdict = LOG_FAILED;
	std::vector<RunCase> cases;
};

// A report as read, before its cases join the series.
struct RunData {
	std::vector<RunLog> logs;
	TrendRun run;
	std::string why; // where it could not be read
	bool ready = false;
};

bool take_log(void *ctx, const std::string &log, const std::string &key, std::string &)
{
	RunData &d = *static_cast<RunData *>(ctx);
	d.logs.emplace_back();
	d.logs.back().path = log;
	d.logs.back().key = key;
	return true;
}

bool take_case(void *ctx, const CaseRecord &c, std::string &)
{
	RunData &d = *static_cast<RunData *>(ctx);
	RunCase k;
	k.name = c.name;
	k.number = c.number;
	k.line = c.line;
	k.key.identity = is_utf8(c.text) ? case_identity(c.text, c.expected)
	                                 : case_identity(as_utf8(c.text), c.expected);
	k.key.name = own_name(c.name, c.number) ? name_key(c.name) : 0;
	TrendPoint &p = k.p;
	p.computed = c.computed;
	p.expected = c.expected;
	p.tolerance = c.tolerance;
	p.flags = POINT_JUDGED | (c.pass ? POINT_PASS : 0) | (c.near_miss ? POINT_NEAR : 0) |
	          (c.known == KNOWN_XFAIL ? POINT_XFAIL : 0);
	if (c.has_margin) {
		p.margin = c.margin;
		p.flags |= POINT_MARGIN;
	}
	if (c.has_cpu) {
		p.cpu = c.cpu_delta;
		p.flags |= POINT_CPU;
	}
	d.logs.back().cases.push_back(std::move(k));
	return true;
}

bool take_end(void *ctx, const Summary &s, std::string &)
{
	RunData &d = *static_cast<RunData *>(ctx);
	RunLog &l = d.logs.back();
	l.verdict = !s.trouble.empty() ? LOG_UNREADABLE : s.verdict ? LOG_PASSED : LOG_FAILED;
	// A log's own report: its verdict is the run's.
	d.run.verdict = s.verdict;
	return true;
}

// f where it can be read from its end and again from its start, else (a
// FIFO, a process substitution's pipe) a temporary file of its bytes; null,
// with why, where that cannot be made.
std::FILE *seekable(std::FILE *f, std::string &why)
{
	if (std::fseek(f, 0, SEEK_END) == 0 && std::fseek(f, 0, SEEK_SET) == 0)
		return f;
	std::clearerr(f);
	std::FILE *copy = temp_file();
	if (!copy) {
		why = temp_folder_label() + ": " + std::strerror(errno ? errno : EIO);
		return nullptr;
	}
	char buf[1 << 16];
	size_t n;
	errno = 0;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		if (std::fwrite(buf, 1, n, copy) != n) {
			why = temp_folder_label() + ": " + std::strerror(errno ? errno : EIO);
			std::fclose(copy);
			return nullptr;
		}
	if (std::ferror(f))
		why = std::strerror(errno ? errno : EIO);
	else if (std::fflush(copy) != 0)
		why = temp_folder_label() + ": " + std::strerror(errno ? errno : EIO);
	if (!why.empty()) {
		std::fclose(copy);
		return nullptr;
	}
	std::rewind(copy);
	return copy;
}

// Reads the report in f into d: a suite's summary first, from the end, for
// the exact bytes of its paths and names, then the whole from the start.
bool read_run(std::FILE *f, RunData &d)
{
	// A suite's report begins with its list of logs, a log's with its
	// path: a log's is not searched from its end for a suite's summary.
	static const char SUITE_HEAD[] = "{\"logs\": [";
	char head[sizeof SUITE_HEAD - 1];
	bool is_suite = std::fread(head, 1, sizeof head, f) == sizeof head &&
	                std::memcmp(head, SUITE_HEAD, sizeof head) == 0;
	SuiteFacts suite;
	std::string no_suite;
	is_suite = is_suite && read_suite_facts(f, suite, no_suite);
	std::rewind(f);
	ReportVisitor v;
	v.ctx = &d;
	v.log = take_log;
	v.write_case = take_case;
	v.end = take_end;
	SuiteFacts facts;
	if (!read_report(f, v, facts, d.why, is_suite ? &suite.exact : nullptr)) {
		if (d.why.empty())
			d.why = "cannot be read";
		return false;
	}
	if (facts.suite)
		d.run.verdict = facts.verdict;
	d.run.label = facts.label;
	d.run.logs = d.logs.size();
	d.run.cases = facts.cases;
	return true;
}

// The reports shared by the readers, and the runs handed, in order, to the
// thread that joins them to the series.
struct RunsRead {
	const std::vector<std::string> &files;
	std::vector<RunData> runs;
	std::atomic<size_t> next{0};
	FileWait wait;
	std::mutex m;
	std::condition_variable done, joined_one;
	// The runs read ahead of the one joined: what a run holds before it is
	// joined is let go at its join, so that a few runs are held, not all.
	size_t joined = 0, ahead = SIZE_MAX;
	bool stop = false; // a run could not be read: the rest need not be

	explicit RunsRead(const std::vector<std::string> &f) : files(f), runs(f.size())
	{
	}
};

void read_one(RunsRead &all, size_t k)
{
	RunData &d = all.runs[k];
	d.run.file = all.files[k];
	std::FILE *f;
	int error = 0;
	unsigned tries = 0;
	do {
		errno = 0;
		f = std::fopen(all.files[k].c_str(), "rb");
		error = errno ? errno : ENOENT;
	} while (!f && wait_to_open(all.wait, error, ++tries));
	if (!f)
		d.why = open_failure(error, tries);
	else {
		std::FILE *copy = seekable(f, d.why);
		if (copy)
			read_run(copy, d);
		if (copy != f && copy)
			std::fclose(copy);
		std::fclose(f);
	}
}

void read_runs(RunsRead &all)
{
	for (size_t k; (k = all.next.fetch_add(1)) < all.runs.size();) {
		bool stop;
		{
			std::unique_lock<std::mutex> lock(all.m);
			all.joined_one.wait(lock,
			                    [&] { return all.stop || k - all.joined < all.ahead; });
			stop = all.stop;
		}
		if (!stop)
			read_one(all, k);
		std::lock_guard<std::mutex> lock(all.m);
		all.runs[k].ready = true;
		all.done.notify_all();
	}
}

// Where each log's cases are in the trend: in the order of the last run
// that had the log, then those it did not have, with what aligns each.
struct LogCases {
	std::vector<uint32_t> order;
	std::vector<AlignKey> keys;
};

struct Joining {
	Trend &t;
	std::unordered_map<std::string, uint32_t> by_key;
	std::vector<LogCases> cases;
};

uint32_t new_case(Joining &j, uint32_t log)
{
	Trend &t = j.t;
	uint32_t id = uint32_t(t.cases.size());
	TrendCase c;
	c.log = log;
	t.cases.push_back(std::move(c));
	t.points.resize(t.points.size() + t.runs.size());
	return id;
}

// The run's cases of a log into their series: aligned with the log's cases
// so far as --baseline aligns a log's cases with its baseline's, each named
// as this run names it.
void join_cases(Joining &j, uint32_t log, RunLog &l, size_t r)
{
	Trend &t = j.t;
	LogCases &lc = j.cases[log];
	std::vector<AlignKey> keys;
	keys.reserve(l.cases.size());
	for (const RunCase &rc : l.cases)
		keys.push_back(rc.key);
	std::vector<size_t> partner = align_cases(lc.keys, keys, true);
	std::vector<bool> taken(lc.order.size(), false);
	std::vector<uint32_t> order;
	for (size_t k = 0; k < l.cases.size(); k++) {
		RunCase &rc = l.cases[k];
		uint32_t id = partner[k] == NO_PARTNER ? new_case(j, log) : lc.order[partner[k]];
		if (partner[k] != NO_PARTNER)
			taken[partner[k]] = true;
		t.cases[id].name = std::move(rc.name);
		t.cases[id].number = rc.number;
		t.cases[id].line = rc.line;
		t.points[size_t(id) * t.runs.size() + r] = rc.p;
		order.push_back(id);
	}
	// The cases this run does not have keep their places after its own,
	// for a run that has them again.
	for (size_t q = 0; q < lc.order.size(); q++)
		if (!taken[q]) {
			order.push_back(lc.order[q]);
			keys.push_back(lc.keys[q]);
		}
	lc.order = std::move(order);
	lc.keys = std::move(keys);
}

void join_run(Joining &j, RunData &d, size_t r)
{
	Trend &t = j.t;
	for (RunLog &l : d.logs) {
		// Reports that carry no key of their own are keyed by their paths,
		// normalised: they were written from the folder the logs were in.
		std::string key = l.key.empty() ? normal_path(l.path) : l.key;
		auto [at, added] = j.by_key.emplace(key, uint32_t(t.logs.size()));
		if (added) {
			TrendLog tl;
			tl.key = std::move(key);
			tl.verdicts.assign(t.runs.size(), LOG_ABSENT);
			t.logs.push_back(std::move(tl));
			j.cases.emplace_back();
		}
		TrendLog &tl = t.logs[at->second];
		tl.path = l.path;
		tl.verdicts[r] = l.verdict;
		join_cases(j, at->second, l, r);
	}
	t.runs[r] = std::move(d.run);
	d.logs = std::vector<RunLog>();
}

void draw(Progress *p, size_t done, size_t n)
{
	if (p && progress_due(*p))
		progress_draw(*p, "normcheck: " + std::to_string(done) + " of " +
		                      std::to_string(n) + " reports read");
}

} // namespace

bool read_trend(Trend &t, const std::vector<std::string> &files, unsigned jobs, Progress *progress,
                size_t &bad, std::string &why)
{
	t.runs.assign(files.size(), TrendRun{});
	RunsRead all(files);
	// A reader holds one report at a time.
	unsigned want = unsigned(std::min<size_t>(jobs ? jobs : cpu_count(), files.size()));
	ThreadRoom room = threads_that_fit(want, 1);
	std::vector<std::thread> threads;
	for (unsigned k = 0; k < std::max(1u, room.threads); k++) {
		try {
			threads.emplace_back(read_runs, std::ref(all));
		} catch (const std::system_error &) {
			break;
		}
	}
	if (threads.empty())
		read_runs(all);
	else
		all.ahead = threads.size() + 2;
	Joining j{t, {}, {}};
	bool ok = true;
	for (size_t r = 0; r < files.size(); r++) {
		{
			std::unique_lock<std::mutex> lock(all.m);
			while (!all.runs[r].ready) {
				all.done.wait_for(lock, std::chrono::milliseconds(100));
				lock.unlock();
				draw(progress, r, files.size());
				lock.lock();
			}
		}
		RunData &d = all.runs[r];
		if (!d.why.empty() && ok) {
			bad = r;
			why = d.why;
			ok = false;
		}
		if (ok)
			join_run(j, d, r);
		d = RunData{};
		{
			std::lock_guard<std::mutex> lock(all.m);
			all.joined = r + 1;
			all.stop = !ok;
			all.joined_one.notify_all();
		}
		draw(progress, r + 1, files.size());
	}
	for (std::thread &th : threads)
		th.join();
	if (progress)
		progress_clear(*progress);
	return ok;
}
