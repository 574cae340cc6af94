#include "merge.h"

#include "broken_pipe.h"
#include "cpu_count.h"
#include "file_limit.h"
#include "log_check.h"
#include "log_key.h"
#include "number_text.h"
#include "output_file.h"
#include "progress.h"
#include "report_read.h"
#include "report_writer.h"
#include "status.h"
#include "suite_report.h"
#include "temp_file.h"
#include "terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unordered_map>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace
{

// A shard: its file's name and identity, and its suite's summary read
// from its end. It is open only while it is read: a merge of more shards
// than the limit of open files holds one a thread.
struct Shard {
	std::string path;
	bool has_id = false;
	unsigned long long dev = 0, ino = 0;
	SuiteFacts facts;
};

// A log read back from a shard: its row, and where its report waits.
struct MergedLog {
	std::string path;
	LogRow row;
	std::FILE *capture = nullptr;
	unsigned long long off = 0, len = 0;
};

// The shards read by the workers, each into the logs it holds.
struct Shards {
	std::vector<Shard> &list;
	std::vector<std::vector<MergedLog>> logs;
	std::vector<std::string> why; // of a shard that could not be read
	std::atomic<size_t> next{0};
	FileWait wait; // for a shard that meets the limit of open files
	// The shards read so far, on the progress line that the calling thread
	// draws, woken as each is done.
	std::atomic<size_t> done{0};
	std::mutex mutex;
	std::condition_variable read_one;
	Progress progress;

	explicit Shards(std::vector<Shard> &l) : list(l)
	{
	}
};

// A worker: its capture, where the reports of the logs it reads wait, and
// the log in hand.
struct Worker {
	const ReportFormat *format = nullptr;
	VerdictOptions opt; // the shards', as each log's report shows them
	std::FILE *capture = nullptr;
	std::vector<MergedLog> *logs = nullptr; // of the shard in hand
	MergedLog log;
	ReportOut out;
	ReportWriter writer;
	int temp_error = 0;         // the first fault of its capture
	Shards *progress = nullptr; // the calling thread's: whose progress it draws
};

// The shards read of all, on the progress line where it is due.
void draw_progress(Shards &all)
{
	if (progress_due(all.progress))
		progress_draw(all.progress, "normcheck: " + std::to_string(all.done) + " of " +
		                                std::to_string(all.list.size()) + " shards read");
}

// The calling thread, its own shards read, draws the others' progress
// until they are read.
void wait_for_shards(Shards &all)
{
	std::unique_lock<std::mutex> lock(all.mutex);
	while (all.done < all.list.size()) {
		all.read_one.wait_for(lock, std::chrono::milliseconds(100));
		draw_progress(all);
	}
}

bool merge_log(void *ctx, const std::string &log, const std::string &key, std::string &)
{
	Worker &w = *static_cast<Worker *>(ctx);
	w.log = MergedLog{};
	w.log.path = log; // "-" where the exact list says it was standard input
	// A report of an earlier version: its path, normalised, is the key.
	w.log.row.key = key.empty() ? normal_path(log) : key;
	if (!w.format)
		return true;
	long long at = file_tell(w.capture);
	w.log.capture = w.capture;
	w.log.off = at < 0 ? 0 : (unsigned long long)at;
	w.out = ReportOut{};
	w.out.f = w.capture;
	w.out.log = log == "-" ? "stdin" : log;
	w.out.key = w.log.row.key;
	w.out.opt = w.opt;
	w.writer = suite_log_writer(*w.format, w.out, &w.log.row);
	report_begin(w.writer);
	return true;
}

bool merge_case(void *ctx, const CaseRecord &c, std::string &)
{
	Worker &w = *static_cast<Worker *>(ctx);
	if (w.format)
		report_case(w.writer, c);
	return true;
}

bool merge_end(void *ctx, const Summary &s, std::string &why)
{
	Worker &w = *static_cast<Worker *>(ctx);
	LogRow &row = w.log.row;
	if (w.format) {
		report_end(w.writer, s);
		w.writer = ReportWriter{};
		errno = 0;
		long long at = file_tell(w.capture);
		if (at < 0 || w.out.error || w.out.temp_error || std::ferror(w.capture)) {
			// The capture's fault (or a writer's own temporary file's), not
			// the shard's: told as the temporary folder's, the first one.
			if (!w.temp_error)
				w.temp_error = w.out.error        ? w.out.error
				               : w.out.temp_error ? w.out.temp_error
				               : errno            ? errno
				                                  : EIO;
			why = std::strerror(w.temp_error);
			return false;
		}
		w.log.len = (unsigned long long)at - w.log.off;
	}
	row.verdict = s.verdict;
	row.unreadable = !s.trouble.empty();
	row.cpu = s.has_cpu ? s.cpu : 0;
	row.sum = s;
	row.sum.warnings = std::vector<Warning>();
	row.sum.missing = std::vector<MissingCase>();
	w.logs->push_back(std::move(w.log));
	if (w.progress)
		draw_progress(*w.progress);
	return true;
}

// A file's identity, whatever its name: its device and inode, on Windows
// its volume and file index. False where it cannot be had.
bool file_id(std::FILE *f, unsigned long long &dev, unsigned long long &ino)
{
#ifdef _WIN32
	BY_HANDLE_FILE_INFORMATION i;
	HANDLE h = HANDLE(_get_osfhandle(_fileno(f)));
	if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &i))
		return false;
	dev = i.dwVolumeSerialNumber;
	ino = (unsigned long long)i.nFileIndexHigh << 32 | i.nFileIndexLow;
#else
	struct stat st;
	if (fstat(fileno(f), &st) != 0)
		return false;
	dev = (unsigned long long)st.st_dev;
	ino = (unsigned long long)st.st_ino;
#endif
	return true;
}

// Opens the shard, waiting where the limit of open files is met; null,
// with the reason in why, where it cannot be.
std::FILE *open_shard(const Shard &s, FileWait &wait, std::string &why)
{
	std::FILE *f;
	int error = 0;
	unsigned tries = 0;
	do {
		errno = 0;
		f = std::fopen(s.path.c_str(), "rb");
		error = errno ? errno : ENOENT;
	} while (!f && wait_to_open(wait, error, ++tries));
	if (!f)
		why = open_failure(error, tries);
	return f;
}

// Shard k read back through v: its logs into its worker's; empty, or why
// it could not be.
std::string read_shard(Shards &all, ReportVisitor &v, size_t k)
{
	Shard &s = all.list[k];
	// Its options, which tell whether a log fails as a whole, as read from
	// its end: the body comes before them.
	SuiteFacts facts;
	facts.opt = s.facts.opt;
	std::string why;
	std::FILE *f = open_shard(s, all.wait, why);
	if (!f)
		return why;
	unsigned long long dev, ino;
	if (s.has_id && (!file_id(f, dev, ino) || dev != s.dev || ino != s.ino))
		why = "replaced while the merge read it";
	else if (!read_report(f, v, facts, why, &s.facts.exact) && why.empty())
		why = "cannot be read";
	std::fclose(f);
	return why;
}

void read_shards(Shards &all, Worker &w)
{
	ReportVisitor v;
	v.ctx = &w;
	v.log = merge_log;
	v.write_case = merge_case;
	v.end = merge_end;
	for (size_t k; (k = all.next.fetch_add(1)) < all.list.size();) {
		w.logs = &all.logs[k];
		all.why[k] = read_shard(all, v, k);
		std::lock_guard<std::mutex> lock(all.mutex);
		all.done++;
		all.read_one.notify_one();
	}
}

bool same_double(double a, double b)
{
	return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// How a shard was judged in one option: "with --name[=VALUE]" or
// "without --name".
std::string judged(const char *name, bool on, const std::string &value = std::string())
{
	if (!on)
		return std::string("without ") + name;
	return std::string("with ") + name + (value.empty() ? "" : "=" + value);
}

// How a shard was judged in its policy: "with the policy D (--tolerances
// F ... --atol=A)" or "without a policy".
std::string policy_side(const SuiteFacts &f)
{
	if (!f.has_policy)
		return "without a policy";
	std::string s = "with the policy " + f.policy.digest + " (";
	for (const PolicyFile &file : f.policy.files)
		s += "--tolerances=" + file.path + " ";
	return s + "--atol=" + format_shortest(f.policy.atol) + ")";
}

// The first option in which b was judged otherwise than a: b's side, then
// a's ("with --strict", "without --strict"); empty where they agree.
std::string other_option(const SuiteFacts &a, const SuiteFacts &b, std::string &a_side)
{
	std::string b_side;
	if (a.opt.all != b.opt.all) {
		b_side = judged("--all", b.opt.all);
		a_side = judged("--all", a.opt.all);
	} else if (a.opt.strict != b.opt.strict) {
		b_side = judged("--strict", b.opt.strict);
		a_side = judged("--strict", a.opt.strict);
	} else if (!same_double(a.opt.warn_margin, b.opt.warn_margin)) {
		b_side = judged("--warn-margin", true, format_shortest(b.opt.warn_margin));
		a_side = judged("--warn-margin", true, format_shortest(a.opt.warn_margin));
	} else if (a.has_baseline != b.has_baseline || a.baseline != b.baseline) {
		b_side = judged("--baseline", b.has_baseline, b.baseline);
		a_side = judged("--baseline", a.has_baseline, a.baseline);
	} else if (a.has_baseline && !same_double(a.drift, b.drift)) {
		b_side = judged("--drift", true, format_shortest(b.drift));
		a_side = judged("--drift", true, format_shortest(a.drift));
	} else if (a.has_baseline && !same_double(a.opt.cpu_drift, b.opt.cpu_drift)) {
		b_side =
		    judged("--cpu-drift", b.opt.cpu_drift >= 0, format_shortest(b.opt.cpu_drift));
		a_side =
		    judged("--cpu-drift", a.opt.cpu_drift >= 0, format_shortest(a.opt.cpu_drift));
	} else if (a.label != b.label) {
		// Shards of one run share its label: others are of another run.
		b_side = judged("--label", !b.label.empty(), b.label);
		a_side = judged("--label", !a.label.empty(), a.label);
	} else if (a.has_policy != b.has_policy || a.policy.digest != b.policy.digest) {
		// Its files may lie elsewhere on a shard's machine: their bytes
		// and the floor tell, which the digest holds.
		b_side = policy_side(b);
		a_side = policy_side(a);
	}
	return b_side;
}

// The baseline's logs that no shard has: those every shard calls missing.
std::vector<MissingLog> missing_in_all(std::vector<Shard> &shards)
{
	std::vector<MissingLog> gone;
	for (MissingLog &l : shards[0].facts.missing_logs) {
		bool everywhere = true;
		for (size_t k = 1; k < shards.size() && everywhere; k++) {
			everywhere = false;
			for (const MissingLog &o : shards[k].facts.missing_logs)
				if (o.log == l.log) {
					everywhere = true;
					break;
				}
		}
		if (everywhere)
			gone.push_back(std::move(l));
	}
	return gone;
}

// The policy's rules that no shard used: those every shard calls unused.
std::vector<std::string> unused_in_all(const std::vector<Shard> &shards)
{
	std::vector<std::string> unused;
	for (const std::string &rule : shards[0].facts.unused_rules) {
		bool everywhere = true;
		for (size_t k = 1; k < shards.size() && everywhere; k++) {
			const std::vector<std::string> &o = shards[k].facts.unused_rules;
			everywhere = std::find(o.begin(), o.end(), rule) != o.end();
		}
		if (everywhere)
			unused.push_back(rule);
	}
	return unused;
}

// The earlier shard that is the same file as shard k (by name, another
// spelling or a link), or k.
size_t same_file(const std::vector<Shard> &shards, size_t k)
{
	const Shard &s = shards[k];
	for (size_t j = 0; s.has_id && j < k; j++)
		if (shards[j].has_id && shards[j].dev == s.dev && shards[j].ino == s.ino)
			return j;
	return k;
}

// The first log that two shards both hold, as "B: holds the log L, as A
// does"; empty where none does. One call judges a log once.
std::string shared_log(const std::vector<Shard> &shards,
                       const std::vector<std::vector<MergedLog>> &logs)
{
	std::unordered_map<std::string, size_t> first;
	for (size_t k = 0; k < logs.size(); k++)
		for (const MergedLog &l : logs[k]) {
			auto [at, added] = first.emplace(l.path, k);
			if (!added && at->second != k)
				return shards[k].path + ": holds the log " + l.path + ", as " +
				       shards[at->second].path + " does";
		}
	return std::string();
}

// The merge in hand: the call, the shards, the threads that read them, and
// the suite's report that their logs make.
struct Merge {
	const MergeCall &call;
	std::vector<Shard> shards;
	VerdictOptions opt; // the shards', which the merged report shows
	std::vector<Worker> workers;
	std::vector<MergedLog *> order; // the logs, in the one call's order
	OutputFile report_file;
	SuiteReport report;
	bool passed = true, unreadable = false;
	int out_error = 0; // the first fault of a log's line on standard output
	int status = STATUS_PASS;

	explicit Merge(const MergeCall &c) : call(c)
	{
	}
};

int trouble(const Merge &m, const std::string &what)
{
	put_message(m.call.err, m.call.err_terminal, "normcheck: " + what, "\n");
	return STATUS_TROUBLE;
}

// What the command line cannot merge, as a usage error: empty where it can.
std::string bad_reports(const std::vector<std::string> &reports)
{
	if (reports.empty())
		return "--merge needs the JSON reports of the shards";
	// A shard's summary is read from its end, and its logs then from its
	// start: a file, not a stream.
	for (const std::string &r : reports)
		if (r == "-")
			return "--merge: standard input ('-') is not accepted: a shard is a file";
	return std::string();
}

// Shard k's summary, read from its end, and whether it may join the
// shards before it: judged alike, and another file. Empty, or what is wrong.
std::string read_summary(Merge &m, size_t k, FileWait &wait)
{
	Shard &s = m.shards[k];
	std::string why;
	std::FILE *f = open_shard(s, wait, why);
	if (!f)
		return s.path + ": " + why;
	s.has_id = file_id(f, s.dev, s.ino);
	bool read = read_suite_facts(f, s.facts, why);
	std::fclose(f);
	if (!read)
		return s.path + ": " + why;
	std::string first_side, side = other_option(m.shards[0].facts, s.facts, first_side);
	if (!side.empty())
		return s.path + ": judged " + side + ", " + m.shards[0].path + " " + first_side;
	if (size_t twice = same_file(m.shards, k); twice < k)
		return s.path + ": the same shard as " + m.shards[twice].path + ", given twice";
	return std::string();
}

// Every shard's summary first: the options they share, and what the logs'
// reports do not carry exactly. Nothing is written before.
std::string read_summaries(Merge &m)
{
	FileWait first_wait;
	first_wait.own_limit = false; // no other thread holds a file yet
	m.shards.resize(m.call.reports.size());
	for (size_t k = 0; k < m.shards.size(); k++) {
		m.shards[k].path = m.call.reports[k];
		std::string why = read_summary(m, k, first_wait);
		if (!why.empty())
			return why;
	}
	return std::string();
}

// How a shard was cut: "with --shard=K/N" or "without --shard".
std::string cut(const Shard &s)
{
	const ShardOf &k = s.facts.shard;
	return judged("--shard", k.count != 0, k.count ? shard_text(k) : std::string());
}

// Why shard s is not of first's set: another count of shards or another
// suite; empty where it is of it.
std::string other_set(const Shard &s, const Shard &first)
{
	if (s.facts.shard.count != first.facts.shard.count)
		return s.path + ": judged " + cut(s) + ", " + first.path + " " + cut(first);
	if (s.facts.shard.count && s.facts.all_logs != first.facts.all_logs)
		return s.path + ": shard " + shard_text(s.facts.shard) + " of a suite of " +
		       std::to_string(s.facts.all_logs) + " logs, " + first.path + " of " +
		       std::to_string(first.facts.all_logs);
	return std::string();
}

// Shards of --shard: each of the n of one suite once, or what is wrong.
// Shards without it are merged as given.
std::string whole_set(const std::vector<Shard> &shards)
{
	const unsigned long long n = shards[0].facts.shard.count;
	std::vector<const Shard *> at(n + 1, nullptr);
	for (const Shard &s : shards) {
		const ShardOf &k = s.facts.shard;
		std::string why = other_set(s, shards[0]);
		if (!why.empty())
			return why;
		if (n && (k.index < 1 || k.index > n || n > SHARDS_MAX))
			return s.path + ": not a report of normcheck's: shard " + shard_text(k);
		if (n && at[k.index])
			return s.path + ": shard " + shard_text(k) + " is also " +
			       at[k.index]->path;
		if (n)
			at[k.index] = &s;
	}
	for (unsigned long long k = 1; k <= n; k++)
		if (!at[k])
			return "shard " + shard_text({k, n}) + " is missing";
	return std::string();
}

// A report that would overwrite a shard is refused before it is begun.
std::string overwrites_shard(const Merge &m)
{
	const char *output = m.call.output;
	if (m.call.format && output)
		for (const std::string &r : m.call.reports)
			if (is_the_log(output, r.c_str()))
				return std::string(output) + ": the report would overwrite " + r;
	return std::string();
}

// The options the shards were judged with, as the merged report shows them.
VerdictOptions shards_options(const SuiteFacts &facts)
{
	VerdictOptions opt = facts.opt;
	if (!facts.label.empty())
		opt.label = facts.label.c_str();
	if (facts.has_policy)
		opt.policy = &facts.policy;
	if (facts.has_baseline) {
		opt.baseline = facts.baseline.c_str();
		opt.drift = facts.drift;
	}
	return opt;
}

void close_captures(Merge &m)
{
	for (Worker &w : m.workers)
		if (w.capture)
			std::fclose(w.capture);
	m.workers.clear();
}

// The workers that read the shards, a thread each: a thread a shard, up
// to --jobs or four a CPU (shards of a size, a few more than the CPUs,
// would take two rounds on as many threads as CPUs, where the system
// shares the CPUs among them in one). A thread holds its shard, and with
// a report its capture and the writer's own file. Empty, or what is wrong.
std::string make_workers(Merge &m)
{
	const MergeCall &c = m.call;
	unsigned want =
	    unsigned(std::min<size_t>(c.jobs ? c.jobs : 4 * size_t(cpu_count()), m.shards.size()));
	unsigned per_thread = 1 + (c.format ? 1 + WRITER_TEMP_FILES : 0);
	ThreadRoom room = threads_that_fit(want, per_thread);
	if (room.threads == 0)
		return no_room(room, per_thread);
	if (room.threads < want && c.jobs)
		put_message(c.err, c.err_terminal, "normcheck: " + fewer_threads(c.jobs, room),
		            "\n");
	m.workers.resize(room.threads);
	for (size_t k = 0; k < m.workers.size(); k++) {
		Worker &w = m.workers[k];
		w.format = c.format;
		w.opt = m.opt;
		if (c.format && !(w.capture = temp_file())) {
			int e = errno ? errno : EIO;
			m.workers.resize(k);
			if (k == 0)
				return temp_folder_label() + ": " + std::strerror(e);
			break;
		}
	}
	return std::string();
}

// The report's file opened, before the shards' logs are read into it.
std::string open_output(Merge &m)
{
	const char *output = m.call.output;
	if (!m.call.format || !output || output_open(m.report_file, output))
		return std::string();
	return output_open_failure(m.report_file, output, errno ? errno : ENOENT);
}

// The shards on the workers' threads, the calling thread one of them and
// the one that draws the progress, each log's report into its worker's
// capture.
void read_all(Merge &m, Shards &all)
{
	std::vector<std::thread> threads;
	for (size_t k = 1; k < m.workers.size(); k++) {
		try {
			threads.emplace_back(read_shards, std::ref(all), std::ref(m.workers[k]));
		} catch (const std::system_error &) {
			break;
		}
	}
	m.workers[0].progress = &all;
	read_shards(all, m.workers[0]);
	wait_for_shards(all);
	for (std::thread &t : threads)
		t.join();
	progress_clear(all.progress);
}

// What went wrong in the reading: a capture's fault, a shard that could
// not be read, a log in two shards, a shard's places that are not its
// logs'. Empty where nothing did.
std::string read_faults(const Merge &m, const Shards &all)
{
	for (const Worker &w : m.workers)
		if (w.temp_error)
			return temp_folder_label() + ": " + std::strerror(w.temp_error);
	for (size_t k = 0; k < m.shards.size(); k++)
		if (!all.why[k].empty())
			return m.shards[k].path + ": " + all.why[k];
	for (size_t k = 0; k < m.shards.size(); k++) {
		const SuiteFacts &f = m.shards[k].facts;
		if (!f.shard.count)
			continue;
		bool fits = f.places.size() == all.logs[k].size();
		for (size_t i = 0; fits && i < f.places.size(); i++)
			fits = f.places[i] >= 1 && f.places[i] <= f.all_logs &&
			       (i == 0 || f.places[i] > f.places[i - 1]);
		if (!fits)
			return m.shards[k].path +
			       ": not a report of normcheck's: its places are not its logs'";
	}
	return shared_log(m.shards, all.logs);
}

// The logs in the one call's order: the shards' in turn, or, of --shard,
// each in its place in the whole suite.
void put_in_order(Merge &m, Shards &all)
{
	std::vector<std::pair<unsigned long long, MergedLog *>> placed;
	for (size_t k = 0; k < all.logs.size(); k++)
		for (size_t i = 0; i < all.logs[k].size(); i++) {
			const SuiteFacts &f = m.shards[k].facts;
			placed.push_back(
			    {f.shard.count ? f.places[i] : placed.size(), &all.logs[k][i]});
		}
	std::stable_sort(placed.begin(), placed.end(),
	                 [](const auto &a, const auto &b) { return a.first < b.first; });
	for (auto &p : placed)
		m.order.push_back(p.second);
}

// The baseline's logs that the one call misses: of --shard, each shard's
// (only it had the log's key), in the baseline's order; else those that
// every shard calls missing.
std::vector<MissingLog> missing_logs(std::vector<Shard> &shards)
{
	if (!shards[0].facts.shard.count)
		return missing_in_all(shards);
	std::vector<MissingLog> gone;
	for (Shard &s : shards)
		for (MissingLog &l : s.facts.missing_logs)
			gone.push_back(std::move(l));
	std::stable_sort(gone.begin(), gone.end(), [](const MissingLog &a, const MissingLog &b) {
		return a.place < b.place;
	});
	return gone;
}

void begin_report(Merge &m)
{
	if (!m.call.format)
		return;
	m.report.format = m.call.format;
	m.report.opt = m.opt;
	m.report.out.f = m.call.output ? m.report_file.f : m.call.out;
	suite_report_begin(m.report);
}

// A log's line on standard output, where the merge writes lines.
void write_line(Merge &m, const MergedLog &l)
{
	const MergeCall &c = m.call;
	if (c.format && !c.output)
		return;
	std::string line = suite_log_line(c.style, l.row.verdict, l.row.unreadable,
	                                  l.row.sum.near_misses != 0 || l.row.sum.findings != 0, {},
	                                  l.path, c.out_terminal);
	errno = 0;
	if (!m.out_error && !line.empty() &&
	    std::fwrite(line.data(), 1, line.size(), c.out) != line.size()) {
		m.out_error = errno ? errno : EIO;
		end_if_broken_pipe(c.out, m.out_error);
	}
}

// A log's report, from its capture into the suite's.
void write_report(Merge &m, const MergedLog &l)
{
	if (!m.call.format)
		return;
	errno = 0;
	if (std::fflush(l.capture) != 0 || !file_seek(l.capture, l.off)) {
		if (!m.report.out.temp_error)
			m.report.out.temp_error = errno ? errno : EIO;
		return;
	}
	suite_report_log(m.report, l.path, l.row, HeldBytes{l.capture, l.len});
}

void write_logs(Merge &m)
{
	for (const MergedLog *l : m.order) {
		m.passed = m.passed && l->row.verdict;
		m.unreadable = m.unreadable || l->row.unreadable;
		write_line(m, *l);
		write_report(m, *l);
	}
}

// What fails the suite beyond its logs: missing logs and unused rules under
// --strict, a shard's lost list, no log at all.
void suite_findings(Merge &m, const std::vector<MissingLog> &gone,
                    const std::vector<std::string> &unused)
{
	const MergeCall &c = m.call;
	bool strict = m.shards[0].facts.opt.strict;
	if (!gone.empty() && strict)
		m.passed = false;
	if (!unused.empty() && strict) {
		tell_unused_rules(c.err, c.err_terminal, false, unused);
		m.passed = false;
	}
	// A shard whose run could not read a list or folder of its logs is not
	// the whole of its part: so is the merge, as the one call would be.
	for (const Shard &s : m.shards)
		if (s.facts.logs_lost) {
			put_message(c.err, c.err_terminal,
			            "normcheck: " + s.path + ": " + SUITE_LOGS_LOST + " in its run",
			            "\n");
			m.report.logs_lost = true;
			m.passed = false;
			m.unreadable = true;
		}
	if (m.order.empty()) {
		std::fputs("normcheck: no log in the suite\n", c.err);
		m.passed = false;
	}
}

void end_suite_report(Merge &m, std::vector<MissingLog> gone, std::vector<std::string> unused)
{
	const MergeCall &c = m.call;
	if (!c.format)
		return;
	if (m.shards[0].facts.has_baseline)
		suite_report_missing_logs(m.report, std::move(gone));
	suite_report_unused_rules(m.report, std::move(unused));
	suite_report_end(m.report);
	ReportEnd end = end_report(m.report.out, m.report_file, c.output != nullptr);
	if (end.error) {
		warn(c.err,
		     end.temp   ? temp_folder_label().c_str()
		     : c.output ? c.output
		                : "stdout",
		     end.error, c.err_terminal);
		m.status = STATUS_TROUBLE;
	}
}

void write_verdict_line(Merge &m)
{
	const MergeCall &c = m.call;
	if (c.format && !c.output)
		return;
	std::string line = suite_verdict_line(c.style, m.passed, m.passed ? "1" : "0");
	errno = 0;
	if (!m.out_error && (std::fwrite(line.data(), 1, line.size(), c.out) != line.size() ||
	                     std::fflush(c.out) != 0)) {
		m.out_error = errno ? errno : EIO;
		end_if_broken_pipe(c.out, m.out_error);
	}
	if (m.out_error) {
		warn(c.err, "stdout", m.out_error);
		m.status = STATUS_TROUBLE;
	}
}

// The shards read whole, or what is wrong: nothing is written before.
std::string read_shards_whole(Merge &m, Shards &all)
{
	std::string why = read_summaries(m);
	if (why.empty())
		why = whole_set(m.shards);
	if (why.empty())
		why = overwrites_shard(m);
	if (!why.empty())
		return why;
	m.opt = shards_options(m.shards[0].facts);
	if (!(why = make_workers(m)).empty())
		return why;
	all.logs.resize(m.shards.size());
	all.why.resize(m.shards.size());
	progress_start(all.progress, m.call.progress ? m.call.err : nullptr);
	// A FIFO's reader may be late: the progress shows the wait.
	if (!(why = open_output(m)).empty())
		return why;
	read_all(m, all);
	return read_faults(m, all);
}

} // namespace

int run_merge(const MergeCall &call, std::string &bad)
{
	bad = bad_reports(call.reports);
	if (!bad.empty())
		return STATUS_TROUBLE;
	Merge m(call);
	Shards all(m.shards);
	std::string why = read_shards_whole(m, all);
	if (!why.empty()) {
		close_captures(m);
		return trouble(m, why);
	}
	put_in_order(m, all);
	std::vector<MissingLog> gone = missing_logs(m.shards);
	std::vector<std::string> unused = unused_in_all(m.shards);
	begin_report(m);
	write_logs(m);
	suite_findings(m, gone, unused);
	end_suite_report(m, std::move(gone), std::move(unused));
	close_captures(m);
	write_verdict_line(m);
	if (m.status == STATUS_TROUBLE || m.unreadable)
		return STATUS_TROUBLE;
	return m.passed ? STATUS_PASS : STATUS_FAIL;
}
