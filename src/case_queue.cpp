#include "case_queue.h"

#include "temp_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace
{

// The bytes of memory a queue holds before the rest goes to its file.
constexpr size_t QUEUE_BLOCK = size_t(1) << 20;

// Every field of a case is written here and read back below: a field that
// CaseRecord gains must be added to both, or a case held for its partner
// would lose it (its change, set after the queue, excepted).
#if defined(__x86_64__) && defined(__GLIBCXX__) && !defined(_GLIBCXX_DEBUG)
static_assert(sizeof(CaseRecord) == 432, "a field of CaseRecord: keep it in case_queue.cpp");
#endif

void put_bytes(std::string &b, const void *p, size_t n)
{
	b.append(static_cast<const char *>(p), n);
}

template <class T> void put(std::string &b, T v)
{
	put_bytes(b, &v, sizeof v);
}

void put_text(std::string &b, const std::string &s)
{
	put<std::uint64_t>(b, s.size());
	b += s;
}

void serialise(std::string &b, const CaseRecord &r)
{
	size_t at = b.size();
	put<std::uint64_t>(b, 0); // the case's length, set below
	put(b, r.number);
	put(b, r.line);
	put(b, r.offset);
	put_text(b, r.text);
	put_text(b, r.name);
	put_text(b, r.message);
	put(b, r.computed);
	put(b, r.expected);
	put(b, r.tolerance);
	put<std::int32_t>(b, r.rule);
	put(b, r.difference);
	put(b, r.margin);
	put(b, r.atol);
	put_text(b, r.tolerance_from);
	put_text(b, r.atol_from);
	put_text(b, r.xfail_from);
	put<std::int32_t>(b, r.known);
	put(b, r.cpu);
	put(b, r.cpu_delta);
	unsigned char flags = (r.has_margin ? 1 : 0) | (r.accepted ? 2 : 0) | (r.pass ? 4 : 0) |
	                      (r.near_miss ? 8 : 0) | (r.has_cpu ? 16 : 0) |
	                      (r.has_policy ? 32 : 0) | (r.xfail ? 64 : 0);
	put(b, flags);
	put<std::uint64_t>(b, r.warnings.size());
	for (const Warning &w : r.warnings) {
		put(b, w.line);
		put_text(b, w.what);
	}
	put(b, r.more_warnings);
	std::uint64_t n = b.size() - at - sizeof n;
	std::memcpy(&b[at], &n, sizeof n);
}

// A case's bytes read back in order; ok false past their end.
struct Reading {
	const char *p, *end;
	bool ok = true;
};

void get_bytes(Reading &r, void *to, size_t n)
{
	if (size_t(r.end - r.p) < n) {
		r.ok = false;
		return;
	}
	std::memcpy(to, r.p, n);
	r.p += n;
}

template <class T> void get(Reading &r, T &v)
{
	get_bytes(r, &v, sizeof v);
}

void get_text(Reading &r, std::string &s)
{
	std::uint64_t n = 0;
	get(r, n);
	if (!r.ok || std::uint64_t(r.end - r.p) < n) {
		r.ok = false;
		return;
	}
	s.assign(r.p, size_t(n));
	r.p += n;
}

bool deserialise(const char *p, size_t n, CaseRecord &c)
{
	Reading r{p, p + n};
	c = CaseRecord{};
	get(r, c.number);
	get(r, c.line);
	get(r, c.offset);
	get_text(r, c.text);
	get_text(r, c.name);
	get_text(r, c.message);
	get(r, c.computed);
	get(r, c.expected);
	get(r, c.tolerance);
	std::int32_t rule = 0;
	get(r, rule);
	c.rule = Rule(rule);
	get(r, c.difference);
	get(r, c.margin);
	get(r, c.atol);
	get_text(r, c.tolerance_from);
	get_text(r, c.atol_from);
	get_text(r, c.xfail_from);
	std::int32_t known = 0;
	get(r, known);
	c.known = Known(known);
	get(r, c.cpu);
	get(r, c.cpu_delta);
	unsigned char flags = 0;
	get(r, flags);
	c.has_margin = flags & 1;
	c.accepted = flags & 2;
	c.pass = flags & 4;
	c.near_miss = flags & 8;
	c.has_cpu = flags & 16;
	c.has_policy = flags & 32;
	c.xfail = flags & 64;
	std::uint64_t warnings = 0;
	get(r, warnings);
	for (std::uint64_t k = 0; r.ok && k < warnings; k++) {
		Warning w{0, std::string()};
		get(r, w.line);
		get_text(r, w.what);
		c.warnings.push_back(std::move(w));
	}
	get(r, c.more_warnings);
	return r.ok && r.p == r.end;
}

void fail(CaseQueue &q, int error)
{
	if (!q.error)
		q.error = error ? error : EIO;
}

// The block to the file, which is made for the first.
void spill(CaseQueue &q)
{
	if (!q.file && !q.no_file) {
		errno = 0;
		q.file = temp_file();
		q.no_file = !q.file;
	}
	if (!q.file || q.error)
		return;
	errno = 0;
	if (std::fwrite(q.block.data(), 1, q.block.size(), q.file) != q.block.size())
		fail(q, errno);
	q.block.clear();
}

// Done putting: the file read from its start, then the block.
void start_reading(CaseQueue &q)
{
	q.reading = true;
	if (!q.file || q.error)
		return;
	errno = 0;
	if (std::fflush(q.file) != 0 || !file_seek(q.file, 0))
		fail(q, errno);
}

} // namespace

CaseQueue::~CaseQueue()
{
	if (file)
		std::fclose(file);
}

void queue_put(CaseQueue &q, const CaseRecord &r)
{
	serialise(q.block, r);
	if (q.block.size() >= QUEUE_BLOCK)
		spill(q);
}

bool queue_get(CaseQueue &q, CaseRecord &r)
{
	if (!q.reading)
		start_reading(q);
	if (q.error)
		return false;
	if (q.file) {
		std::uint64_t n = 0;
		errno = 0;
		size_t got = std::fread(&n, 1, sizeof n, q.file);
		if (got == sizeof n) {
			std::string bytes(size_t(n), '\0');
			if (std::fread(&bytes[0], 1, bytes.size(), q.file) != bytes.size() ||
			    !deserialise(bytes.data(), bytes.size(), r)) {
				fail(q, std::ferror(q.file) ? errno : EIO);
				return false;
			}
			return true;
		}
		if (got != 0 || std::ferror(q.file)) {
			fail(q, std::ferror(q.file) ? errno : EIO);
			return false;
		}
		std::fclose(q.file);
		q.file = nullptr;
	}
	std::uint64_t n = 0;
	if (q.block.size() - q.block_at < sizeof n)
		return false;
	std::memcpy(&n, q.block.data() + q.block_at, sizeof n);
	q.block_at += sizeof n;
	bool ok = n <= q.block.size() - q.block_at &&
	          deserialise(q.block.data() + q.block_at, size_t(n), r);
	q.block_at += size_t(n);
	if (!ok)
		fail(q, EIO);
	return ok;
}
