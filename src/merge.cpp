#include "merge.h"

#include "broken_pipe.h"
#include "cpu_count.h"
#include "file_limit.h"
#include "log_check.h"
#include "log_key.h"
#include "number_text.h"
#include "output_file.h"
#include "report_read.h"
#include "report_writer.h"
#include "status.h"
#include "suite_report.h"
#include "temp_file.h"
#include "terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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
	int temp_error = 0; // the first fault of its capture
};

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
	return true;
}

// The shards read by the workers, each into the logs it holds.
struct Shards {
	std::vector<Shard> &list;
	std::vector<std::vector<MergedLog>> logs;
	std::vector<std::string> why; // of a shard that could not be read
	std::atomic<size_t> next{0};
	FileWait wait; // for a shard that meets the limit of open files

	explicit Shards(std::vector<Shard> &l) : list(l)
	{
	}
};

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

void read_shards(Shards &all, Worker &w)
{
	ReportVisitor v;
	v.ctx = &w;
	v.log = merge_log;
	v.write_case = merge_case;
	v.end = merge_end;
	for (size_t k; (k = all.next.fetch_add(1)) < all.list.size();) {
		Shard &s = all.list[k];
		w.logs = &all.logs[k];
		// Its options, which tell whether a log fails as a whole, as read
		// from its end: the body comes before them.
		SuiteFacts facts;
		facts.opt = s.facts.opt;
		std::string why;
		std::FILE *f = open_shard(s, all.wait, why);
		bool ok = f != nullptr;
		unsigned long long dev, ino;
		if (ok && s.has_id && (!file_id(f, dev, ino) || dev != s.dev || ino != s.ino)) {
			why = "replaced while the merge read it";
			ok = false;
		} else if (ok && !read_report(f, v, facts, why, &s.facts.exact)) {
			ok = false;
			if (why.empty())
				why = "cannot be read";
		}
		if (f)
			std::fclose(f);
		if (!ok)
			all.why[k] = why;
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
	} else if (a.label != b.label) {
		// Shards of one run share its label: others are of another run.
		b_side = judged("--label", !b.label.empty(), b.label);
		a_side = judged("--label", !a.label.empty(), a.label);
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

int trouble(std::FILE *err, bool terminal, const std::string &what)
{
	put_message(err, terminal, "normcheck: " + what, "\n");
	return STATUS_TROUBLE;
}

} // namespace

int run_merge(const ReportFormat *format, const char *output,
              const std::vector<std::string> &reports, unsigned jobs, const LineStyle &style,
              std::FILE *out, bool out_terminal, std::FILE *err, bool err_terminal,
              std::string &bad)
{
	if (reports.empty()) {
		bad = "--merge needs the JSON reports of the shards";
		return STATUS_TROUBLE;
	}
	// A shard's summary is read from its end, and its logs then from its
	// start: a file, not a stream.
	for (const std::string &r : reports)
		if (r == "-") {
			bad = "--merge: standard input ('-') is not accepted: a shard is a file";
			return STATUS_TROUBLE;
		}
	// Every shard's summary first: the options they share, and what the
	// logs' reports do not carry exactly. Nothing is written before.
	std::vector<Shard> shards(reports.size());
	FileWait first_wait;
	first_wait.own_limit = false; // no other thread holds a file yet
	for (size_t k = 0; k < reports.size(); k++) {
		Shard &s = shards[k];
		s.path = reports[k];
		std::string why;
		std::FILE *f = open_shard(s, first_wait, why);
		if (!f)
			return trouble(err, err_terminal, s.path + ": " + why);
		s.has_id = file_id(f, s.dev, s.ino);
		bool read = read_suite_facts(f, s.facts, why);
		std::fclose(f);
		if (!read)
			return trouble(err, err_terminal, s.path + ": " + why);
		std::string first_side, side = other_option(shards[0].facts, s.facts, first_side);
		if (!side.empty()) {
			return trouble(err, err_terminal,
			               s.path + ": judged " + side + ", " + shards[0].path + " " +
			                   first_side);
		}
		if (size_t twice = same_file(shards, k); twice < k) {
			return trouble(err, err_terminal,
			               s.path + ": the same shard as " + shards[twice].path +
			                   ", given twice");
		}
	}
	OutputFile report_file;
	if (format) {
		for (const std::string &r : reports)
			if (output && is_the_log(output, r.c_str())) {
				return trouble(err, err_terminal,
				               std::string(output) +
				                   ": the report would overwrite " + r);
			}
	}

	// The shards on threads, each log's report into its worker's capture;
	// then the logs in order into the suite's report, as --suite hands them.
	// A thread a shard, up to --jobs or four a CPU: shards of a size, a few
	// more than the CPUs, would take two rounds on as many threads as CPUs,
	// where the system shares the CPUs among them in one. A thread holds its
	// shard, and with a report its capture and the writer's own file.
	Shards all(shards);
	all.logs.resize(shards.size());
	all.why.resize(shards.size());
	unsigned want =
	    unsigned(std::min<size_t>(jobs ? jobs : 4 * size_t(cpu_count()), shards.size()));
	unsigned per_thread = 1 + (format ? 1 + WRITER_TEMP_FILES : 0);
	ThreadRoom room = threads_that_fit(want, per_thread);
	if (room.threads == 0) {
		return trouble(err, err_terminal, no_room(room, per_thread));
	}
	if (room.threads < want && jobs)
		put_message(err, err_terminal, "normcheck: " + fewer_threads(jobs, room), "\n");
	size_t n = room.threads;
	std::vector<Worker> workers(n);
	VerdictOptions opt = shards[0].facts.opt;
	if (!shards[0].facts.label.empty())
		opt.label = shards[0].facts.label.c_str();
	if (shards[0].facts.has_baseline) {
		opt.baseline = shards[0].facts.baseline.c_str();
		opt.drift = shards[0].facts.drift;
	}
	for (size_t k = 0; k < n; k++) {
		workers[k].format = format;
		workers[k].opt = opt;
		if (format && !(workers[k].capture = temp_file())) {
			int e = errno ? errno : EIO;
			if (k == 0) {
				return trouble(err, err_terminal,
				               temp_folder_label() + ": " + std::strerror(e));
			}
			workers.resize(n = k);
			break;
		}
	}
	std::vector<std::thread> threads;
	for (size_t k = 1; k < n; k++) {
		try {
			threads.emplace_back(read_shards, std::ref(all), std::ref(workers[k]));
		} catch (const std::system_error &) {
			break;
		}
	}
	read_shards(all, workers[0]);
	for (std::thread &t : threads)
		t.join();
	std::vector<MissingLog> gone = missing_in_all(shards);
	auto close_captures = [&] {
		for (Worker &w : workers)
			if (w.capture)
				std::fclose(w.capture);
	};
	for (Worker &w : workers)
		if (w.temp_error) {
			close_captures();
			return trouble(err, err_terminal,
			               temp_folder_label() + ": " + std::strerror(w.temp_error));
		}
	for (size_t k = 0; k < shards.size(); k++)
		if (!all.why[k].empty()) {
			close_captures();
			return trouble(err, err_terminal, shards[k].path + ": " + all.why[k]);
		}
	std::string shared = shared_log(shards, all.logs);
	if (!shared.empty()) {
		close_captures();
		return trouble(err, err_terminal, shared);
	}

	const SuiteFacts &facts = shards[0].facts;
	SuiteReport report;
	bool lines = !format || output;
	if (format) {
		if (output && !output_open(report_file, output)) {
			int e = errno ? errno : ENOENT;
			close_captures();
			return trouble(err, err_terminal,
			               output_open_failure(report_file, output, e));
		}
		report.format = format;
		report.opt = opt;
		report.out.f = output ? report_file.f : out;
		suite_report_begin(report);
	}
	bool passed = true, unreadable = false;
	int out_error = 0; // the first fault of a log's line on standard output
	unsigned long long logs = 0;
	int status = STATUS_PASS;
	for (std::vector<MergedLog> &list : all.logs)
		for (MergedLog &l : list) {
			logs++;
			passed = passed && l.row.verdict;
			unreadable = unreadable || l.row.unreadable;
			if (lines) {
				std::string line = suite_log_line(
				    style, l.row.verdict, l.row.unreadable,
				    l.row.sum.near_misses != 0 || l.row.sum.findings != 0, {},
				    l.path, out_terminal);
				errno = 0;
				if (!out_error && !line.empty() &&
				    std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
					out_error = errno ? errno : EIO;
					end_if_broken_pipe(out, out_error);
				}
			}
			if (format) {
				errno = 0;
				if (std::fflush(l.capture) != 0 || !file_seek(l.capture, l.off)) {
					if (!report.out.temp_error)
						report.out.temp_error = errno ? errno : EIO;
				} else {
					suite_report_log(report, l.path, l.row,
					                 HeldBytes{l.capture, l.len});
				}
			}
		}
	if (!gone.empty() && facts.opt.strict)
		passed = false;
	std::vector<std::string> unused = unused_in_all(shards);
	if (!unused.empty() && facts.opt.strict) {
		tell_unused_rules(err, err_terminal, false, unused);
		passed = false;
	}
	// A shard whose run could not read a list or folder of its logs is not
	// the whole of its part: so is the merge, as the one call would be.
	for (const Shard &s : shards)
		if (s.facts.logs_lost) {
			put_message(err, err_terminal,
			            "normcheck: " + s.path + ": " + SUITE_LOGS_LOST + " in its run",
			            "\n");
			report.logs_lost = true;
			passed = false;
			unreadable = true;
		}
	if (logs == 0) {
		std::fputs("normcheck: no log in the suite\n", err);
		passed = false;
	}
	if (format) {
		if (facts.has_baseline)
			suite_report_missing_logs(report, std::move(gone));
		suite_report_unused_rules(report, std::move(unused));
		suite_report_end(report);
		ReportEnd end = end_report(report.out, report_file, output != nullptr);
		if (end.error) {
			warn(err,
			     end.temp ? temp_folder_label().c_str()
			     : output ? output
			              : "stdout",
			     end.error, err_terminal);
			status = STATUS_TROUBLE;
		}
	}
	close_captures();
	if (lines) {
		std::string line = suite_verdict_line(style, passed, passed ? "1" : "0");
		errno = 0;
		if (!out_error && (std::fwrite(line.data(), 1, line.size(), out) != line.size() ||
		                   std::fflush(out) != 0)) {
			out_error = errno ? errno : EIO;
			end_if_broken_pipe(out, out_error);
		}
		if (out_error) {
			warn(err, "stdout", out_error);
			status = STATUS_TROUBLE;
		}
	}
	if (status == STATUS_TROUBLE || unreadable)
		return STATUS_TROUBLE;
	return passed ? STATUS_PASS : STATUS_FAIL;
}
