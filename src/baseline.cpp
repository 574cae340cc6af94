#include "baseline.h"

#include "case_align.h"
#include "case_compare.h"
#include "compare.h"
#include "escape.h"
#include "log_key.h"
#include "progress.h"
#include "report_read.h"

#include "cpu_count.h"
#include "temp_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace
{

// The paths and keys of a suite's logs that its JSON text does not carry
// exactly (standard input's "-", bytes that are not UTF-8), by the log's
// place (1, 2, ...), from the summary's "exact" list.
struct ExactPaths {
	std::unordered_map<unsigned long long, std::string> path, key;
};

ExactPaths exact_paths(const SuiteFacts &facts)
{
	ExactPaths paths;
	std::string bytes;
	for (const ExactValue &e : facts.exact)
		if (e.kase == 0 && (e.field == "log" || e.field == "key") &&
		    from_hex(e.value, bytes))
			(e.field == "log" ? paths.path : paths.key)[e.log] = bytes;
	return paths;
}

// The key of the report's next log: its exact bytes where the summary
// gives them; a report of an earlier version has none, and its path (its
// exact bytes) is keyed as this run keys its own, a relative one taken from
// the root (the folder the earlier run was called from, where --root
// names none).
std::string key_of(const Baseline &b, const ExactPaths &paths, const std::string &log,
                   const std::string &key)
{
	size_t place = b.logs.size() + 1;
	auto exact = paths.key.find(place);
	if (exact != paths.key.end())
		return exact->second;
	if (!key.empty())
		return key;
	auto path = paths.path.find(place);
	return log_key(path == paths.path.end() ? log : path->second,
	               KeyFolders{b.keys.root, b.keys.root});
}

// The report's next log, its cases from first on: matched by its key. A
// log that the report names again (a suite that was given it twice) is
// its first place's repeat: the run's own repeat is matched with it, and
// it is never missing.
void add_log(Baseline &b, const ExactPaths &paths, const std::string &log, const std::string &key,
             size_t first, unsigned long long names_first)
{
	BaseLog l;
	l.path = log;
	l.key = key_of(b, paths, log, key);
	l.first = first;
	l.names_first = names_first;
	auto at = b.by_path.emplace(l.key, b.logs.size());
	if (!at.second) {
		size_t i = at.first->second;
		while (b.logs[i].repeat_at)
			i = b.logs[i].repeat_at;
		b.logs[i].repeat_at = b.logs.size();
		l.repeat = true;
	}
	b.logs.push_back(std::move(l));
}

// A case's CPU time as the baseline keeps it: NaN for none.
double case_cpu(const CaseRecord &c)
{
	return c.has_cpu ? c.cpu_delta : std::numeric_limits<double>::quiet_NaN();
}

// The cases read so far, on the progress line where there is one.
void show_reading(Baseline &b)
{
	if (!b.progress || !progress_due(*b.progress))
		return;
	std::string text = "normcheck: reading ";
	append_visible(text, b.file);
	progress_draw(*b.progress, text + ": " + std::to_string(b.cases.size()) + " cases");
}

// A case as read, its name's end aside (name_end).
BaseCase base_case(const CaseRecord &c, std::uint32_t name_end)
{
	bool named = own_name(c.name, c.number);
	std::uint64_t identity = is_utf8(c.text) ? case_identity(c.text, c.expected)
	                                         : case_identity(as_utf8(c.text), c.expected);
	return {c.computed, c.expected, c.tolerance, c.atol,        case_cpu(c), identity,
	        name_end,   c.pass,     false,       c.number == 1, named};
}

struct Taking {
	Baseline &b;
	const ExactPaths &paths;
};

bool take_log(void *ctx, const std::string &log, const std::string &key, std::string &)
{
	Taking &t = *static_cast<Taking *>(ctx);
	add_log(t.b, t.paths, log, key, t.b.cases.size(), t.b.names.size());
	return true;
}

// The end of a log of the report: where it was not read to its end, the
// cases after its last are beyond what it can say.
bool end_log(Baseline &b, const Summary &s)
{
	if (!b.logs.empty())
		b.logs.back().stopped = !s.complete;
	return true;
}

bool take_end(void *ctx, const Summary &s, std::string &)
{
	return end_log(static_cast<Taking *>(ctx)->b, s);
}

bool take_case(void *ctx, const CaseRecord &c, std::string &why)
{
	Baseline &b = static_cast<Taking *>(ctx)->b;
	show_reading(b);
	BaseLog &l = b.logs.back();
	b.names.insert(b.names.end(), c.name.begin(), c.name.end());
	unsigned long long end = b.names.size() - l.names_first;
	if (end > std::numeric_limits<std::uint32_t>::max()) {
		why = "the names of the log '" + l.path + "' take more than 4 GiB";
		return false;
	}
	b.cases.push_back(base_case(c, std::uint32_t(end)));
	l.count++;
	return true;
}

} // namespace

std::string_view baseline_name(const Baseline &b, const BaseLog &l, size_t i, std::string &buf)
{
	unsigned long long from = l.names_first + (i ? b.cases[l.first + i - 1].name_end : 0);
	unsigned long long to = l.names_first + b.cases[l.first + i].name_end;
	buf.assign(b.names.begin() + std::ptrdiff_t(from), b.names.begin() + std::ptrdiff_t(to));
	return buf;
}

namespace
{

// --- the case lines on threads ---

// A piece of a block, a run of whole lines: its cases as read, in order,
// and the document without them.
struct Piece {
	const char *from, *to;
	std::vector<BaseCase> cases; // name_end: the name's length, for now
	std::string names;
	std::string skeleton;
	unsigned long long first_number = 0, last_number = 0;
	bool ok = true; // its cases' numbers run on, or start again at 1
};

void read_piece(Piece &p, CaseLineReader &r)
{
	CaseRecord c;
	for (const char *line = p.from; line < p.to;) {
		const char *nl =
		    static_cast<const char *>(std::memchr(line, '\n', size_t(p.to - line)));
		const char *end = nl ? nl : p.to;
		const char *obj = case_line_end(line, end);
		if (obj && read_case_line(r, line, obj, c)) {
			if (p.last_number && c.number != 1 && c.number != p.last_number + 1)
				p.ok = false;
			if (!p.first_number)
				p.first_number = c.number;
			p.last_number = c.number;
			p.names += c.name;
			p.cases.push_back(base_case(c, std::uint32_t(c.name.size())));
			p.skeleton += '0';
			p.skeleton.append(obj, end);
		} else {
			p.skeleton.append(line, end);
		}
		if (nl)
			p.skeleton += '\n';
		line = nl ? nl + 1 : p.to;
	}
}

// The skeleton's steps: each log's cases, as placed, from the pieces'.
struct Placing {
	Baseline &b;
	const ExactPaths &paths;
	size_t next = 0;                 // the next case in b.cases
	unsigned long long names_at = 0; // where its name begins in b.names
};

bool place_log(void *ctx, const std::string &log, const std::string &key, std::string &)
{
	Placing &p = *static_cast<Placing *>(ctx);
	add_log(p.b, p.paths, log, key, p.next, p.names_at);
	return true;
}

bool place_end(void *ctx, const Summary &s, std::string &)
{
	return end_log(static_cast<Placing *>(ctx)->b, s);
}

bool place_case(void *ctx, std::string &why)
{
	Placing &p = *static_cast<Placing *>(ctx);
	Baseline &b = p.b;
	BaseLog &l = b.logs.back();
	if (p.next >= b.cases.size() || b.cases[p.next].first != (l.count == 0)) {
		why = "not a report of normcheck's: cases out of their order";
		return false;
	}
	BaseCase &c = b.cases[p.next++];
	p.names_at += c.name_end;
	unsigned long long end = p.names_at - l.names_first;
	if (end > std::numeric_limits<std::uint32_t>::max()) {
		why = "the names of the log '" + l.path + "' take more than 4 GiB";
		return false;
	}
	c.name_end = std::uint32_t(end);
	l.count++;
	return true;
}

// The file in blocks, two of them: one read while the other's lines are
// read on threads; a block ends at its last line end, and the rest (the
// carry) goes with the next.
struct Blocks {
	std::FILE *f = nullptr;
	std::string carry;
	std::unique_ptr<char[]> buf[2];
	size_t size[2] = {0, 0}, len[2] = {0, 0};
};

// Blocks of 32 MiB, or of the file where it is smaller (a device or a pipe
// tells no size).
size_t block_size(std::FILE *f)
{
	size_t block = size_t(1) << 25;
	if (std::fseek(f, 0, SEEK_END) == 0) {
		long long size = file_tell(f);
		if (size > 0 && (unsigned long long)size < block)
			block = size_t(size) + 1;
	}
	std::rewind(f);
	return block;
}

// The carry and up to want bytes more into block k; the bytes read.
size_t read_block(Blocks &bl, int k, size_t want)
{
	size_t have = bl.carry.size();
	if (bl.size[k] < have + want) {
		bl.size[k] = have + want;
		bl.buf[k].reset(new char[bl.size[k]]);
	}
	char *buf = bl.buf[k].get();
	std::copy(bl.carry.begin(), bl.carry.end(), buf);
	size_t n = std::fread(buf + have, 1, want, bl.f);
	bl.len[k] = have + n;
	bl.carry.clear();
	if (n == want) {
		size_t at = bl.len[k];
		while (at > 0 && buf[at - 1] != '\n')
			at--;
		if (at > 0) {
			bl.carry.assign(buf + at, buf + bl.len[k]);
			bl.len[k] = at;
		}
	}
	return n;
}

// What the reading on threads holds from block to block.
struct Threaded {
	Blocks blocks;
	size_t block = 0;   // the most bytes of a block
	size_t threads = 1; // a thread for each MiB of a block, at most one a CPU
	std::vector<std::unique_ptr<CaseLineReader, void (*)(CaseLineReader *)>> readers;
	std::vector<Piece> pieces; // their room kept from block to block
	// The document without its case lines, held to what the writers write
	// as it grows: what no report has ends the reading there.
	std::unique_ptr<ReportGuard, void (*)(ReportGuard *)> guard = report_guard();
	std::string skeleton;
	unsigned long long last_number = 0; // of the last case taken
};

void start_threaded(Threaded &t, std::FILE *f)
{
	t.blocks.f = f;
	t.block = block_size(f);
	t.threads = std::max<size_t>(1, std::min<size_t>(cpu_count(), t.block >> 20));
	for (size_t k = 0; k < t.threads; k++)
		t.readers.push_back(case_line_reader());
	t.pieces.resize(t.threads);
}

// The first n pieces made empty runs of whole lines of data[0, len).
void cut_pieces(std::vector<Piece> &pieces, size_t n, const char *data, size_t len)
{
	size_t at = 0;
	for (size_t k = 0; k < n; k++) {
		Piece &p = pieces[k];
		p.cases.clear();
		p.names.clear();
		p.skeleton.clear();
		p.first_number = p.last_number = 0;
		p.ok = true;
		size_t to = k + 1 == n ? len : std::max(at, len * (k + 1) / n);
		while (to < len && to > 0 && data[to - 1] != '\n')
			to++;
		p.from = data + at;
		p.to = data + to;
		at = to;
	}
}

// Pieces 1 to n - 1 read on threads of their own (here, where no thread
// can be started); the threads, to be joined.
std::vector<std::thread> start_pieces(Threaded &t, size_t n)
{
	std::vector<std::thread> running;
	for (size_t k = 1; k < n; k++) {
		try {
			running.emplace_back(read_piece, std::ref(t.pieces[k]),
			                     std::ref(*t.readers[k]));
		} catch (const std::system_error &) {
			read_piece(t.pieces[k], *t.readers[k]);
		}
	}
	return running;
}

// The first n pieces' cases into the baseline in order, their skeletons
// after the skeleton; false where their numbers do not run on from the
// last case's (or start again at 1), or the skeleton is no report's.
bool take_pieces(Threaded &t, Baseline &b, size_t n)
{
	for (size_t k = 0; k < n; k++) {
		Piece &p = t.pieces[k];
		if (!p.ok || (p.first_number && t.last_number && p.first_number != 1 &&
		              p.first_number != t.last_number + 1))
			return false;
		if (p.last_number)
			t.last_number = p.last_number;
		if (!report_guard_take(*t.guard, p.skeleton.data(), p.skeleton.size()))
			return false;
		b.cases.insert(b.cases.end(), p.cases.begin(), p.cases.end());
		b.names.insert(b.names.end(), p.names.begin(), p.names.end());
		t.skeleton += p.skeleton;
	}
	return true;
}

// Block cur's lines read in pieces, a thread for each MiB of it (the
// first, small blocks on this one), while the next block is read into the
// other; after the first block, which is read through before the next.
// Each block wants four times the bytes of the one before, up to a whole
// block. more: the file has more. False where it is no report's, or
// cannot be read (why).
bool take_block(Threaded &t, Baseline &b, int cur, bool first, size_t &want, bool &more,
                std::string &why)
{
	size_t len = t.blocks.len[cur];
	size_t n = std::max<size_t>(1, std::min(t.threads, len >> 20));
	cut_pieces(t.pieces, n, t.blocks.buf[cur].get(), len);
	std::vector<std::thread> running = start_pieces(t, n);
	read_piece(t.pieces[0], *t.readers[0]);
	int next = 1 - cur;
	more = !std::feof(t.blocks.f) && !std::ferror(t.blocks.f);
	t.blocks.len[next] = 0;
	bool ahead = more && !first;
	want = std::min(t.block, 4 * want);
	if (ahead)
		read_block(t.blocks, next, want);
	for (std::thread &th : running)
		th.join();
	if (!take_pieces(t, b, n))
		return false;
	show_reading(b);
	if (more && !ahead)
		read_block(t.blocks, next, want);
	if (std::ferror(t.blocks.f)) {
		why = std::strerror(errno ? errno : EIO);
		return false;
	}
	return true;
}

// The skeleton read, each of its placeholders the next case in its log.
bool place_cases(Baseline &b, const std::string &skeleton, const ExactPaths &paths,
                 std::string &why)
{
	Placing placing{b, paths};
	ReportVisitor v;
	v.ctx = &placing;
	v.log = place_log;
	v.placeholder = place_case;
	v.end = place_end;
	SuiteFacts facts;
	if (!read_skeleton(skeleton, v, facts, why) || placing.next != b.cases.size())
		return false;
	b.suite = facts.suite;
	return true;
}

// Reads f in blocks, each block's lines in pieces on threads while the
// next block is read; then the rest of the document in one pass. The first
// block is small: what is no report is told before the room of a whole
// block is taken.
bool read_on_threads(Baseline &b, std::FILE *f, const ExactPaths &paths, std::string &why)
{
	Threaded t;
	start_threaded(t, f);
	size_t want = std::min(t.block, size_t(1) << 16);
	read_block(t.blocks, 0, want);
	if (t.blocks.len[0] == 0 || t.blocks.buf[0][0] != '{')
		return false;
	bool first = true, more = true;
	for (int cur = 0; t.blocks.len[cur] > 0; cur = 1 - cur, first = false) {
		if (!take_block(t, b, cur, first, want, more, why))
			return false;
		if (!more && t.blocks.carry.empty())
			break;
	}
	return place_cases(b, t.skeleton, paths, why);
}

} // namespace

bool read_baseline(Baseline &b, const char *file, std::string &why)
{
	b.file = file;
	std::FILE *f = std::fopen(file, "rb");
	if (!f) {
		why = std::strerror(errno ? errno : ENOENT);
		return false;
	}
	bool ok = read_baseline(b, f, why);
	std::fclose(f);
	if (b.progress)
		progress_clear(*b.progress);
	return ok;
}

bool read_baseline(Baseline &b, std::FILE *f, std::string &why)
{
	// Where the file can be read again: a suite's summary first, from the
	// end, for the exact bytes of its paths; then the case lines on
	// threads, and should they not read, the one pass for the reason. Else
	// the one pass alone.
	bool again = std::fseek(f, 0, SEEK_END) == 0 && std::fseek(f, 0, SEEK_SET) == 0;
	SuiteFacts suite;
	std::string no_suite;
	if (again && !read_suite_facts(f, suite, no_suite))
		suite = SuiteFacts{};
	ExactPaths paths = exact_paths(suite);
	if (again)
		std::rewind(f);
	std::string fast_why;
	if (again && read_on_threads(b, f, paths, fast_why)) {
		if (b.cases.empty()) {
			why = "no test case to compare with";
			return false;
		}
		return true;
	}
	// Again in one pass, for the reason: the positions of the file's own.
	std::string file = b.file;
	double drift = b.drift;
	Progress *progress = b.progress;
	KeyFolders keys = b.keys;
	b = Baseline{};
	b.keys = keys;
	b.file = file;
	b.drift = drift;
	b.progress = progress;
	if (again && std::fseek(f, 0, SEEK_SET) != 0) {
		why = fast_why.empty() ? "cannot be read again" : fast_why;
		return false;
	}
	// A read that failed once is tried again, and told with its own error
	// where it fails again.
	std::clearerr(f);
	Taking taking{b, paths};
	ReportVisitor v;
	v.ctx = &taking;
	v.log = take_log;
	v.write_case = take_case;
	v.end = take_end;
	SuiteFacts facts;
	if (!read_report(f, v, facts, why))
		return false;
	b.suite = facts.suite;
	if (b.cases.empty()) {
		why = "no test case to compare with";
		return false;
	}
	return true;
}

BaseLog *baseline_log(Baseline &b, const std::string &key)
{
	auto it = b.by_path.find(key);
	// A report that did not carry the key's bytes has its UTF-8 text.
	if (it == b.by_path.end() && !is_utf8(key))
		it = b.by_path.find(as_utf8(key));
	if (it == b.by_path.end())
		return nullptr;
	size_t i = it->second;
	while (b.logs[i].judged && b.logs[i].repeat_at)
		i = b.logs[i].repeat_at;
	return &b.logs[i];
}

bool baseline_unreached(const Baseline &b, BaseLog *log, const BaseCase *partner)
{
	if (!log || !log->stopped)
		return false;
	if (partner) {
		log->past_end = log->past_end || partner == &b.cases[log->first + log->count - 1];
		return false;
	}
	return log->count == 0 || log->past_end;
}

bool baseline_log_matched(const Baseline &b, const BaseLog *log)
{
	if (!log)
		return false;
	for (size_t i = 0; i < log->count; i++)
		if (b.cases[log->first + i].matched)
			return true;
	return false;
}

bool baseline_matched(const Baseline &b)
{
	for (const BaseCase &c : b.cases)
		if (c.matched)
			return true;
	return false;
}

std::string baseline_unmatched(const Baseline &b)
{
	return b.file + ": no case of this run is in the baseline; are the logs named alike?";
}

void baseline_missing(Baseline &b, const BaseLog *log, std::vector<MissingCase> &out)
{
	if (!log)
		return;
	std::string buf;
	for (size_t i = 0; i < log->count; i++) {
		const BaseCase &c = b.cases[log->first + i];
		if (c.matched)
			continue;
		MissingCase m;
		m.number = i + 1;
		m.name = std::string(baseline_name(b, *log, i, buf));
		m.base = base_figures(c);
		out.push_back(std::move(m));
	}
}
