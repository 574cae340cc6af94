#include "case_queue.h"

#include "temp_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace
{

// The bytes of memory a queue holds before the rest goes to its file.
constexpr size_t QUEUE_BLOCK = size_t(1) << 20;

// Every field of a case, in the order its bytes hold them: the one list
// that writing and reading both follow. A field that CaseRecord gains must
// be added here, or a case held for its partner would lose it (its change,
// set after the queue, excepted).
#if defined(__x86_64__) && defined(__GLIBCXX__) && !defined(_GLIBCXX_DEBUG)
static_assert(sizeof(CaseRecord) == 440, "a field of CaseRecord: keep it in case_queue.cpp");
#endif

template <class Io, class Record> void each_field(Io &io, Record &r)
{
	io.plain(r.number);
	io.plain(r.line);
	io.plain(r.offset);
	io.text(r.text);
	io.text(r.name);
	io.text(r.message);
	io.plain(r.computed);
	io.plain(r.expected);
	io.plain(r.tolerance);
	io.code(r.rule);
	io.plain(r.difference);
	io.plain(r.margin);
	io.plain(r.atol);
	io.text(r.tolerance_from);
	io.text(r.atol_from);
	io.text(r.xfail_from);
	io.code(r.known);
	io.plain(r.cpu);
	io.plain(r.cpu_delta);
	io.flags(r.has_margin, r.accepted, r.pass, r.near_miss, r.has_cpu, r.has_policy, r.xfail);
	io.list(r.warnings, [](Io &sub, auto &w) {
		sub.plain(w.line);
		sub.text(w.what);
	});
	io.plain(r.more_warnings);
}

// A case's bytes appended to b.
struct Writing {
	std::string &b;

	void bytes(const void *p, size_t n)
	{
		b.append(static_cast<const char *>(p), n);
	}
	template <class T> void plain(const T &v)
	{
		bytes(&v, sizeof v);
	}
	void text(const std::string &s)
	{
		plain(std::uint64_t(s.size()));
		b += s;
	}
	template <class E> void code(E e)
	{
		plain(std::int32_t(e));
	}
	// Each bool a bit of one byte, the first the lowest.
	template <class... Bits> void flags(Bits... bits)
	{
		unsigned char f = 0, bit = 1;
		((f |= bits ? bit : 0, bit <<= 1), ...);
		plain(f);
	}
	template <class List, class Each> void list(const List &l, Each each)
	{
		plain(std::uint64_t(l.size()));
		for (const auto &x : l)
			each(*this, x);
	}
};

void serialise(std::string &b, const CaseRecord &r)
{
	size_t at = b.size();
	Writing out{b};
	out.plain(std::uint64_t(0)); // the case's length, set below
	each_field(out, r);
	std::uint64_t n = b.size() - at - sizeof n;
	std::memcpy(&b[at], &n, sizeof n);
}

// A case's bytes read back in order; ok false past their end.
struct Reading {
	const char *p, *end;
	bool ok = true;

	void bytes(void *to, size_t n)
	{
		if (size_t(end - p) < n) {
			ok = false;
			return;
		}
		std::memcpy(to, p, n);
		p += n;
	}
	template <class T> void plain(T &v)
	{
		bytes(&v, sizeof v);
	}
	void text(std::string &s)
	{
		std::uint64_t n = 0;
		plain(n);
		if (!ok || std::uint64_t(end - p) < n) {
			ok = false;
			return;
		}
		s.assign(p, size_t(n));
		p += n;
	}
	template <class E> void code(E &e)
	{
		std::int32_t v = 0;
		plain(v);
		e = E(v);
	}
	template <class... Bits> void flags(Bits &...bits)
	{
		unsigned char f = 0, bit = 1;
		plain(f);
		((bits = f & bit, bit <<= 1), ...);
	}
	template <class List, class Each> void list(List &l, Each each)
	{
		std::uint64_t n = 0;
		plain(n);
		for (std::uint64_t k = 0; ok && k < n; k++) {
			typename List::value_type x{};
			each(*this, x);
			l.push_back(std::move(x));
		}
	}
};

bool deserialise(const char *p, size_t n, CaseRecord &c)
{
	Reading in{p, p + n};
	c = CaseRecord{};
	each_field(in, c);
	return in.ok && in.p == in.end;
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
