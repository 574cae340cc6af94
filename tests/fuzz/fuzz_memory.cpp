// operator new and delete over malloc, each allocation's usable size
// counted in and out (malloc_usable_size: no header of its own, and
// AddressSanitizer's allocator answers it).

#include "fuzz_memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{

// Keeps a running total of the bytes the process holds through operator new, and its high mark,
// and aborts when an input holds too much. Each new goes through take(), which adds, raises the
// mark and tests the bound; each delete goes through give(), which subtracts. memory_bound() must
// run before the measured code and memory_peak() after it, as in test_bounded(). The totals are
// atomic, so threads can share them.
std::atomic<size_t> held{0}, base{0}, peak{0}, limit{0};
std::atomic<const char *> bounded{nullptr}; // null: no bound

void *take(size_t n, size_t align)
{
	// aligned_alloc gets a whole multiple of the alignment: 100 bytes at 64 become 128. A plain
	// request for 0 bytes takes 1, since malloc(0) may return null, which would pass for a
	// failure.
	void *p = align > alignof(std::max_align_t)
	              ? std::aligned_alloc(align, (n + align - 1) / align * align)
	              : std::malloc(n ? n : 1);
	if (!p)
		return nullptr;
	size_t now = held.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
	size_t top = peak.load();
	// A failed exchange reloads top, so the loop ends once this total is stored or another
	// thread's is as high.
	while (now > top && !peak.compare_exchange_weak(top, now)) {
	}
	if (bounded && now > base + limit) {
		std::fprintf(stderr, "%s: %zu bytes held, beyond the bound of %zu for this input\n",
		             bounded.load(), now - base, limit.load());
		std::abort();
	}
	return p;
}

void give(void *p)
{
	if (!p)
		return;
	// The size has to be read before free(), while p is still an allocation.
	held.fetch_sub(malloc_usable_size(p));
	std::free(p);
}

void *take_or_throw(size_t n, size_t align)
{
	void *p = take(n, align);
	if (!p)
		throw std::bad_alloc();
	return p;
}

} // namespace

void memory_bound(size_t bytes, const char *target)
{
	// The mark starts at what is already held, so earlier allocations don't count; bounded goes
	// last, as it switches on the test in take().
	base = held.load();
	peak = base.load();
	limit = bytes;
	bounded = target;
}

size_t memory_peak()
{
	bounded = nullptr;
	return peak - base;
}

int test_bounded(size_t limit, const char *target,
                 int (*test_one)(const std::uint8_t *data, size_t size), const std::uint8_t *data,
                 size_t size)
{
	memory_bound(limit, target);
	int done = test_one(data, size);
	size_t peak = memory_peak();
	if (std::getenv("FUZZ_MEMORY_LOG"))
		std::fprintf(stderr, "MEM %zu %zu\n", size, peak);
	return done;
}

void *operator new(size_t n)
{
	return take_or_throw(n, 0);
}
void *operator new[](size_t n)
{
	return take_or_throw(n, 0);
}
void *operator new(size_t n, std::align_val_t a)
{
	return take_or_throw(n, size_t(a));
}
void *operator new[](size_t n, std::align_val_t a)
{
	return take_or_throw(n, size_t(a));
}
void *operator new(size_t n, const std::nothrow_t &) noexcept
{
	return take(n, 0);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept
{
	return take(n, 0);
}
void operator delete(void *p) noexcept
{
	give(p);
}
void operator delete[](void *p) noexcept
{
	give(p);
}
void operator delete(void *p, size_t) noexcept
{
	give(p);
}
void operator delete[](void *p, size_t) noexcept
{
	give(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
	give(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
	give(p);
}
void operator delete(void *p, size_t, std::align_val_t) noexcept
{
	give(p);
}
void operator delete[](void *p, size_t, std::align_val_t) noexcept
{
	give(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
	give(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
	give(p);
}
