#include "suite.h"

#include "broken_pipe.h"
#include "cpu_count.h"
#include "escape.h"
#include "file_limit.h"
#include "log_check.h"
#include "log_key.h"
#include "number.h"
#include "number_text.h"
#include "output_file.h"
#include "policy.h"
#include "progress.h"
#include "report_out.h"
#include "report_writer.h"
#include "status.h"
#include "suite_report.h"
#include "temp_file.h"
#include "terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace
{

// What a log writes waits in memory up to this, a stream, and beyond it in
// a temporary file, until its turn: a worker's memory stays this bounded
// whatever the logs and their cases.
constexpr size_t HOLD = size_t(1) << 16;

// More threads than this would only contend for the disk.
constexpr unsigned MAX_JOBS = 1024;

bool whole_number(const char *s, double &v)
{
	const char *end = s + std::strlen(s);
	return *s && read_number(s, end, v) == end;
}

bool whole_count(const char *s, unsigned &n)
{
	unsigned long long v = 0;
	if (!*s)
		return false;
	for (; *s; s++) {
		if (*s < '0' || *s > '9' || (v = v * 10 + unsigned(*s - '0')) > MAX_JOBS)
			return false;
	}
	n = unsigned(v);
	return n > 0;
}

bool take_jobs(const char *value, SuiteOptions &opt, std::string &bad)
{
	if (whole_count(value, opt.jobs))
		return true;
	bad = "--jobs: '" + std::string(value) + "' is not a count from 1 to " +
	      std::to_string(MAX_JOBS);
	return false;
}

// A worker's stream for a log: a temporary file behind a buffer of HOLD.
// The logs it judged wait in it, one after the other, until their turn.
struct Capture {
	std::FILE *f = nullptr;
	std::vector<char> buf;
	unsigned long long end = 0; // where the next log's bytes go
};

bool open_capture(Capture &c)
{
	c.f = temp_file();
	if (!c.f)
		return false;
	c.buf.resize(HOLD);
	std::setvbuf(c.f, c.buf.data(), _IOFBF, c.buf.size());
	return true;
}

void close_capture(Capture &c)
{
	if (c.f)
		std::fclose(c.f);
	c.f = nullptr;
}

struct Worker {
	Capture err, report;
	unsigned pending = 0; // its logs whose bytes wait in its captures
	int error = 0;        // the first fault of its captures: 0 where they
	                      // took and gave back every byte
	// The policy's rules that matched a case of its logs, and whether it
	// read each of them to its end (a case not reached uses no rule).
	std::vector<unsigned char> rules_used;
	bool read_all = true;
	std::shared_ptr<PolicyScratch> policy; // what its logs' rules keep from log to log
};

struct Held {
	unsigned long long off = 0, len = 0;
};

// A log of the suite: its row from when it is judged until it is written
// out (held apart, so that the logs waiting their turn cost a pointer each
// and not a row), and where its bytes wait.
struct Entry {
	std::unique_ptr<LogRow> row;
	BaseLog *base = nullptr; // its cases in the baseline
	bool done = false;
	int owner = -1; // the worker whose captures hold its bytes
	Held err, report;
};

constexpr int ANY_OWNER = -2; // the threads are joined: any capture may be read

struct Suite {
	const std::vector<std::string> &logs;
	const SuiteOptions &opt;
	VerdictOptions verdict;
	const ReportFormat *format = nullptr;
	bool lines = true; // the report line of each log, and the suite's
	std::FILE *out, *err;
	bool out_terminal = false, err_terminal = false;
	Baseline *baseline = nullptr;

	std::vector<Entry> entries;
	std::vector<Worker> workers;
	FileWait wait; // for a log that meets the limit of open files
	std::atomic<size_t> next{0};
	std::mutex turn; // over what follows
	size_t head = 0; // the next log to write out
	SuiteReport report;
	double cpu = 0;
	bool passed = true, trouble = false;
	int temp_error = 0;           // the first fault of a temporary file
	int out_error = 0;            // the first fault of a log's line on standard output
	Progress progress;            // drawn by whichever thread writes the logs out
	size_t failed = 0;            // the logs written out that failed
	unsigned long long cases = 0; // the cases of the logs written out

	Suite(const std::vector<std::string> &l, const SuiteOptions &o, std::FILE *so,
	      std::FILE *se)
	    : logs(l), opt(o), out(so), err(se), entries(l.size())
	{
	}
};

// Whether a message held for a suite is a failure, expected or not: its tag
// first, after its colour's escape where it has one (no message starts with
// an escape of its own: each starts with a tag or with "normcheck: ").
bool failure_line(std::string_view line)
{
	if (!line.empty() && line[0] == '\033')
		line.remove_prefix(std::min(line.find('m') + 1, line.size()));
	return line.substr(0, std::strlen(FAILED_TAG)) == FAILED_TAG ||
	       line.substr(0, std::strlen(EXPECTED_TAG)) == EXPECTED_TAG;
}

// The log's standard error as the suite writes it: each failure message
// prefixed with the log's path and ended with a line end. The findings and
// the read errors name the log already. The log's sink wrote them as a
// terminal is to show them, in their colours.
int write_messages(Suite &s, const std::string &path, HeldBytes h)
{
	std::string text, prefix;
	append_message(prefix, path + ": ", s.err_terminal);
	char buf[1 << 16];
	for (size_t n; (n = read_held(h, buf, sizeof buf)) > 0;)
		text.append(buf, n);
	std::string b;
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		end = end == std::string::npos ? text.size() : end + 1;
		size_t len = end - at - (text[end - 1] == '\n');
		std::string_view line = std::string_view(text).substr(at, len);
		if (failure_line(line))
			b += prefix;
		b += line;
		b += '\n';
		at = end;
		// A long run of failures under --all goes out in pieces.
		if (b.size() >= HOLD) {
			std::fwrite(b.data(), 1, b.size(), s.err);
			b.clear();
		}
	}
	std::fwrite(b.data(), 1, b.size(), s.err);
	return h.error;
}

// Where a held log's bytes start; false, with the worker's error set, where
// its capture cannot go there.
bool seek_held(Worker &w, Capture &c, const Held &h)
{
	errno = 0;
	if (h.len == 0 || file_seek(c.f, h.off))
		return true;
	if (!w.error)
		w.error = errno ? errno : EIO;
	return false;
}

// Writes out the log at the head: its line, its messages, its report.
void write_entry(Suite &s, Entry &e)
{
	const std::string &path = s.logs[s.head];
	const LogRow &row = *e.row;
	// Whatever goes to the terminal goes on a line of its own.
	if (s.out_terminal || e.err.len)
		progress_clear(s.progress);
	s.cpu += row.cpu;
	s.cases += row.sum.cases;
	if (!row.verdict) {
		s.passed = false;
		s.failed++;
	}
	if (row.unreadable)
		s.trouble = true;
	if (s.lines) {
		// The CPU time as the log's own call with SECONDS 0 shows it (-0 as 0).
		std::string line = suite_log_line(
		    s.opt.style, row.verdict, row.unreadable,
		    row.sum.near_misses != 0 || row.sum.findings != 0,
		    s.opt.seconds ? format_g(0.0 + row.cpu) : std::string(), path, s.out_terminal);
		errno = 0;
		if (!line.empty() &&
		    std::fwrite(line.data(), 1, line.size(), s.out) != line.size()) {
			int error = errno ? errno : EIO;
			end_if_broken_pipe(s.out, error);
			if (!s.out_error)
				s.out_error = error;
		}
	}
	Worker *w = e.owner >= 0 ? &s.workers[size_t(e.owner)] : nullptr;
	if (w && e.err.len && seek_held(*w, w->err, e.err)) {
		int error = write_messages(s, path, HeldBytes{w->err.f, e.err.len});
		if (error && !w->error)
			w->error = error;
	}
	if (s.format) {
		HeldBytes h;
		if (w && e.report.len && seek_held(*w, w->report, e.report))
			h = HeldBytes{w->report.f, e.report.len};
		suite_report_log(s.report, path, row, h);
	}
	if (w && (e.err.len || e.report.len) && --w->pending == 0)
		w->err.end = w->report.end = 0; // all read: the next log's bytes go from the start
	e.row.reset();
}

// Writes out the logs from the head on that are judged and whose bytes
// wait where self may read them: its own captures, which no scan writes to
// now. A log whose bytes wait with a worker still scanning is written out
// by that worker once it is done.
void write_out(Suite &s, int self)
{
	while (s.head < s.entries.size()) {
		Entry &e = s.entries[s.head];
		// A log not done yet is its worker's alone: not even its lengths
		// are read.
		if (!e.done)
			break;
		bool held = e.err.len || e.report.len;
		if (held && self != ANY_OWNER && e.owner != self)
			break;
		write_entry(s, e);
		s.head++;
	}
	if (!progress_due(s.progress))
		return;
	// What waits in standard output's buffer goes first, not after the
	// line; its fault is the lines' or, where the report goes there, the
	// report's.
	errno = 0;
	int &error = s.lines ? s.out_error : s.report.out.error;
	if (s.out_terminal && std::fflush(s.out) != 0 && !error) {
		error = errno ? errno : EIO;
		end_if_broken_pipe(s.out, error);
	}
	progress_draw(s.progress, "normcheck: " + std::to_string(s.head) + " of " +
	                              std::to_string(s.entries.size()) + " logs, " +
	                              std::to_string(s.failed) + " failed");
}

void capture_start(Capture &c, Held &h)
{
	file_seek(c.f, c.end);
	h.off = c.end;
}

// Where the log's bytes end; 0, or the error of the capture's writes.
int capture_end(Capture &c, Held &h)
{
	errno = 0;
	int error = std::fflush(c.f) == 0 && !std::ferror(c.f) ? 0 : errno ? errno : EIO;
	long long at = file_tell(c.f);
	if (at < 0 || (unsigned long long)at < h.off)
		return error ? error : errno ? errno : EIO;
	h.len = (unsigned long long)at - h.off;
	c.end = (unsigned long long)at;
	return error;
}

// Judges the log as a call on it alone would, its messages and its report
// into the worker's captures.
void judge(Suite &s, Worker &w, size_t i, Entry &e)
{
	const std::string &path = s.logs[i];
	e.row.reset(new LogRow());
	e.row->key = log_key(path, s.opt.keys);
	capture_start(w.err, e.err);
	if (s.format)
		capture_start(w.report, e.report);

	VerdictSink c;
	c.opt = s.verdict;
	c.err = w.err.f;
	c.err_terminal = s.err_terminal;
	c.err_colour = s.opt.err_colour;
	c.log = path == "-" ? "stdin" : path;
	c.baseline = s.baseline;
	c.base_log = e.base;
	if (policy_on(s.verdict.policy) && !w.policy)
		w.policy = policy_scratch();
	pick_log_rules(c, e.row->key, w.policy);
	ReportOut report;
	ReportWriter writer;
	if (s.format) {
		report.f = w.report.f;
		report.log = c.log;
		report.key = e.row->key;
		report.opt = s.verdict;
		writer = suite_log_writer(*s.format, report, e.row.get());
		c.report = &writer;
		report_begin(writer);
	}
	RunState st;
	ScanResult res;
	int read_error = check_log(path.c_str(), c, st, res, nullptr, &s.wait);
	LogRow &row = *e.row;
	row.verdict = verdict_finish(c, res, st, read_error);
	if (policy_on(s.verdict.policy)) {
		merge_rule_use(w.rules_used, c.policy);
		policy_log_done(c.policy);
		w.read_all = w.read_all && read_error == 0 && !res.stopped;
	}
	row.unreadable = read_error != 0;
	row.cpu = st.CPUT;
	row.sum = std::move(c.sum);
	row.sum.warnings = std::vector<Warning>();
	row.sum.missing = std::vector<MissingCase>();

	// The log's report goes to the capture: its faults are the capture's.
	int error = capture_end(w.err, e.err);
	if (c.err_error)
		error = c.err_error; // the write that failed, where it said why
	if (s.format) {
		int r = capture_end(w.report, e.report);
		error = error               ? error
		        : report.error      ? report.error
		        : report.temp_error ? report.temp_error
		                            : r;
	}
	if (!error)
		error = c.temp_error; // the cases that waited for their partners
	if (error && !w.error)
		w.error = error;
	if (e.err.len || e.report.len)
		w.pending++;
}

void work(Suite &s, int self)
{
	Worker &w = s.workers[size_t(self)];
	for (size_t i; (i = s.next.fetch_add(1)) < s.logs.size();) {
		Entry &e = s.entries[i];
		judge(s, w, i, e);
		std::lock_guard<std::mutex> lock(s.turn);
		e.owner = self;
		e.done = true;
		write_out(s, self);
	}
	// What its logs' rules kept, let go on its own thread, beside the others.
	w.policy.reset();
}

// Runs the workers, the calling thread one of them: as many as the limit
// of open files leaves room for, with their files opened before any
// starts; where no more threads or temporary files can be made, fewer.
void judge_all(Suite &s, unsigned jobs)
{
	if (s.logs.empty())
		return;
	unsigned want = unsigned(std::min<size_t>(std::max(jobs, 1u), s.logs.size()));
	// A thread's files at once: its capture of the messages and the log,
	// and with a report its capture of that and the writer's own; with a
	// baseline, the file its cases may wait in for their partners.
	unsigned per_thread =
	    (s.format ? 3 + WRITER_TEMP_FILES : 2) + (s.baseline ? QUEUE_TEMP_FILES : 0);
	ThreadRoom room = threads_that_fit(want, per_thread);
	if (room.threads == 0) {
		put_message(s.err, s.err_terminal, "normcheck: " + no_room(room, per_thread), "\n");
		s.trouble = true;
		s.passed = false;
		return;
	}
	if (room.threads < want && s.opt.jobs)
		put_message(s.err, s.err_terminal, "normcheck: " + fewer_threads(s.opt.jobs, room),
		            "\n");
	size_t n = room.threads;
	s.workers.resize(n);
	size_t ready = 0;
	int error = 0;
	for (; ready < n; ready++) {
		Worker &w = s.workers[ready];
		errno = 0;
		if (!open_capture(w.err) || (s.format && !open_capture(w.report))) {
			error = errno ? errno : EIO;
			close_capture(w.err);
			break;
		}
	}
	if (ready == 0) {
		s.temp_error = error;
		s.passed = false;
		return;
	}
	// The clock starts before any worker may look at it.
	progress_start(s.progress, s.opt.progress ? s.err : nullptr);
	std::vector<std::thread> threads;
	for (size_t k = 1; k < ready; k++) {
		try {
			threads.emplace_back(work, std::ref(s), int(k));
		} catch (const std::system_error &) {
			break;
		}
	}
	work(s, 0);
	for (std::thread &t : threads)
		t.join();
	write_out(s, ANY_OWNER);
	progress_clear(s.progress);
	for (Worker &w : s.workers) {
		if (w.error && !s.temp_error)
			s.temp_error = w.error;
		close_capture(w.err);
		close_capture(w.report);
	}
}

// Each log's cases in the baseline, by its key, the first time the suite
// names it.
void take_base_logs(Suite &s)
{
	for (size_t i = 0; i < s.logs.size(); i++) {
		BaseLog *l = baseline_log(*s.baseline, log_key(s.logs[i], s.opt.keys));
		if (l && !l->judged) {
			l->judged = true;
			s.entries[i].base = l;
		}
	}
}

// Whether the log of the key falls in the suite's shard (any, without one).
bool in_shard(const Suite &s, const std::string &key)
{
	const ShardOf &k = s.opt.shard;
	return !k.count || shard_of_key(key, k.count) == k.index;
}

// Of a shard, its logs alone, and where each is in the whole suite.
void keep_shard(Suite &s, std::vector<std::string> &logs)
{
	s.report.shard = s.opt.shard;
	s.report.all_logs = logs.size();
	size_t kept = 0;
	for (size_t i = 0; i < logs.size(); i++)
		if (in_shard(s, log_key(logs[i], s.opt.keys))) {
			s.report.places.push_back(i + 1);
			logs[kept++].swap(logs[i]);
		}
	logs.resize(kept);
	s.entries.resize(kept);
}

// The logs of the baseline that the suite does not have: their cases are
// missing, and under --strict each fails the suite.
void missing_logs(Suite &s)
{
	std::vector<MissingLog> gone;
	for (BaseLog &l : s.baseline->logs) {
		if (l.judged || l.repeat || !in_shard(s, l.key))
			continue;
		MissingLog m;
		m.log = l.path;
		m.place = 1 + size_t(&l - s.baseline->logs.data());
		baseline_missing(*s.baseline, &l, m.cases);
		if (s.verdict.strict) {
			put_message(s.err, s.err_terminal,
			            "normcheck: " + l.path + ": " + missing_log_failure(m), "\n",
			            s.opt.err_colour ? Tone::FAILURE : Tone::PLAIN);
			s.passed = false;
		}
		gone.push_back(std::move(m));
	}
	if (s.format)
		suite_report_missing_logs(s.report, std::move(gone));
}

// A suite whose baseline matched none of its cases says so; under
// --strict it fails, in every report too. A suite without a case (an
// empty shard) has none to match.
void unmatched(Suite &s)
{
	if (s.cases == 0 || baseline_matched(*s.baseline))
		return;
	put_message(s.err, s.err_terminal, "normcheck: " + baseline_unmatched(*s.baseline), "\n",
	            s.opt.err_colour ? Tone::WARNING : Tone::PLAIN);
	if (!s.verdict.strict)
		return;
	s.passed = false;
	s.report.verdict = 0;
}

// The policy's rules that no log of the suite used, where each log was read
// to its end: under --strict each fails the suite. A shard's may have been
// used by another shard: it lists them for the merge, which tells.
void unused_rules(Suite &s)
{
	const Policy &p = *s.verdict.policy;
	std::vector<unsigned char> used(p.rules.size());
	for (const Worker &w : s.workers) {
		if (!w.read_all)
			return;
		if (!w.rules_used.empty())
			merge_rule_use(used, w.rules_used);
	}
	std::vector<std::string> unused;
	for (unsigned k = 0; k < used.size(); k++)
		if (!used[k])
			unused.push_back(from_text(p, {FROM_RULE, k}));
	if (s.verdict.strict && !unused.empty() && !s.opt.shard.count) {
		tell_unused_rules(s.err, s.err_terminal, s.opt.err_colour, unused);
		s.passed = false;
	}
	if (s.format)
		suite_report_unused_rules(s.report, std::move(unused));
}

size_t count_stdin(const std::vector<std::string> &logs, const std::vector<ListFile> &lists)
{
	size_t n = 0;
	for (const std::string &l : logs)
		n += l == "-";
	for (const ListFile &l : lists)
		n += l.name == "-";
	return n;
}

} // namespace

int take_suite_option(const std::string &name, const char *value, SuiteOptions &opt,
                      std::string &bad)
{
	if (name == "--suite" && !value) {
		opt.on = true;
	} else if (name == "--jobs" && value) {
		if (!take_jobs(value, opt, bad))
			return -1;
	} else if (name == "--seconds" && value) {
		if (!whole_number(value, opt.seconds_base)) {
			bad = "--seconds: '" + std::string(value) + "' is not a number";
			return -1;
		}
		opt.seconds = value;
	} else if ((name == "--files-from" || name == "--files0-from") && value && *value) {
		opt.lists.push_back({value, name == "--files0-from"});
	} else if (name == "--quiet" && !value) {
		opt.style.quiet = true;
	} else if (name == "--null" && !value) {
		opt.style.null = true;
	} else if (name == "--shard" && value) {
		if (!parse_shard(value, opt.shard)) {
			bad = "--shard: '" + std::string(value) +
			      "' is not K/N with 1 <= K <= N <= " + std::to_string(SHARDS_MAX);
			return -1;
		}
	} else if (name == "--suite" || name == "--jobs" || name == "--seconds" ||
	           name == "--files-from" || name == "--files0-from" || name == "--quiet" ||
	           name == "--null" || name == "--shard") {
		bad =
		    "bad value for option '" + name + (value ? "=" + std::string(value) : "") + "'";
		return -1;
	} else {
		return 0;
	}
	return 1;
}

int take_suite_short_option(int argc, const char *const argv[], int i, SuiteOptions &opt,
                            bool merge, std::string &bad)
{
	const char *a = argv[i];
	if (!(opt.on || merge) || a[0] != '-' || !a[1] || !std::strchr("jqz", a[1]))
		return 0;
	// The flags first, as getopt has them; a word that is not all options
	// is a log's name, as before.
	size_t k = 1;
	while (a[k] == 'q' || a[k] == 'z')
		k++;
	if (a[k] && a[k] != 'j')
		return 0;
	for (size_t f = 1; f < k; f++)
		(a[f] == 'q' ? opt.style.quiet : opt.style.null) = true;
	if (!a[k])
		return 1;
	if (a[k + 1])
		return take_jobs(a + k + 1, opt, bad) ? 1 : -1;
	if (i + 1 >= argc) {
		bad = "-j needs a count";
		return -1;
	}
	return take_jobs(argv[i + 1], opt, bad) ? 2 : -1;
}

const char *needs_suite(const SuiteOptions &opt)
{
	if (opt.on)
		return nullptr;
	if (opt.jobs)
		return "--jobs";
	if (opt.seconds)
		return "--seconds";
	if (opt.style.quiet)
		return "--quiet";
	if (opt.style.null)
		return "--null";
	if (opt.shard.count)
		return "--shard";
	return opt.lists.empty() ? nullptr : opt.lists[0].nul ? "--files0-from" : "--files-from";
}

int run_suite(const SuiteOptions &suite, const VerdictOptions &verdict, const ReportFormat *report,
              const char *output, const std::vector<std::string> &operands, std::FILE *out,
              bool out_terminal, std::FILE *err, bool err_terminal, std::string &bad,
              Baseline *baseline)
{
	if (operands.empty() && suite.lists.empty()) {
		bad = "--suite needs a log, a folder or a list of them";
		return STATUS_TROUBLE;
	}
	if (count_stdin(operands, suite.lists) > 1) {
		bad = "standard input is read once: '-' as a log or a list, not both";
		return STATUS_TROUBLE;
	}
	std::vector<std::string> logs;
	bool found_all = suite_logs(suite.lists, operands, logs, err, err_terminal);
	if (count_stdin(logs, suite.lists) > 1) {
		bad = "standard input is read once: '-' as a log or a list, not both";
		return STATUS_TROUBLE;
	}

	Suite s(logs, suite, out, err);
	if (suite.shard.count)
		keep_shard(s, logs);
	s.out_terminal = out_terminal;
	s.err_terminal = err_terminal;
	s.baseline = baseline;
	if (baseline)
		take_base_logs(s);
	s.verdict = verdict;
	s.format = report;
	s.lines = !report || output;
	// A list or folder that could not be read leaves the suite without
	// some of its logs: it does not pass, whatever the logs it has did.
	s.trouble = !found_all;
	s.passed = found_all;
	s.report.logs_lost = !found_all;
	OutputFile report_file;
	if (report) {
		if (output) {
			for (const std::string &l : logs)
				if (is_the_log(output, l.c_str())) {
					put_message(err, err_terminal,
					            "normcheck: " + std::string(output) +
					                ": the report would overwrite the log",
					            "\n");
					return STATUS_TROUBLE;
				}
			if (!output_open(report_file, output)) {
				put_message(err, err_terminal,
				            "normcheck: " +
				                output_open_failure(report_file, output,
				                                    errno ? errno : ENOENT),
				            "\n");
				return STATUS_TROUBLE;
			}
		}
		s.report.format = report;
		s.report.opt = verdict;
		s.report.out.f = output ? report_file.f : out;
		suite_report_begin(s.report);
	}

	judge_all(s, suite.jobs ? suite.jobs : cpu_count());

	if (logs.empty() && !(suite.shard.count && s.report.all_logs)) {
		std::fputs("normcheck: no log in the suite\n", err);
		s.passed = false;
	}
	// A shard of no log has no case that the baseline could have matched.
	if (baseline && !(suite.shard.count && logs.empty()))
		unmatched(s);
	if (baseline && (report || verdict.strict))
		missing_logs(s);
	// An empty shard used none of the rules: the merge asks every shard.
	if (policy_on(verdict.policy) && (!logs.empty() || s.report.all_logs))
		unused_rules(s);
	if (report) {
		suite_report_end(s.report);
		ReportEnd end =
		    end_report(s.report.out, report_file, output != nullptr, s.temp_error);
		if (end.temp) {
			s.temp_error = end.error;
		} else if (end.error) {
			warn(err, output ? output : "stdout", end.error, err_terminal);
			s.trouble = true;
		}
	}
	// What was lost in a temporary file: the suite's output is not whole.
	if (s.temp_error) {
		warn(err, temp_folder_label().c_str(), s.temp_error, err_terminal);
		s.trouble = true;
	}
	if (s.lines) {
		std::string line =
		    suite_verdict_line(suite.style, s.passed,
		                       suite.seconds ? format_g(suite.seconds_base + s.cpu)
		                                     : std::to_string(s.passed ? 1 : 0));
		errno = 0;
		if (!s.out_error && (std::fwrite(line.data(), 1, line.size(), out) != line.size() ||
		                     std::fflush(out) != 0)) {
			s.out_error = errno ? errno : EIO;
			end_if_broken_pipe(out, s.out_error);
		}
		if (s.out_error) {
			warn(err, "stdout", s.out_error);
			s.trouble = true;
		}
	}
	if (s.trouble)
		return STATUS_TROUBLE;
	return s.passed ? STATUS_PASS : STATUS_FAIL;
}
