#include "memory_exhausted.h"

#include "output_file.h"
#include "status.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{

std::terminate_handler next_handler = nullptr;

void on_new_failure()
{
	memory_exhausted();
}

// An exception that left its thread: a failed allocation (or a size beyond
// any allocation) is memory exhausted; anything else goes on as it would
// have, once the temporary outputs are gone.
void on_terminate()
{
	if (std::exception_ptr e = std::current_exception()) {
		try {
			std::rethrow_exception(e);
		} catch (const std::bad_alloc &) {
			memory_exhausted();
		} catch (const std::length_error &) {
			memory_exhausted();
		} catch (...) {
		}
	}
	discard_pending_outputs();
	if (next_handler)
		next_handler();
	std::abort();
}

} // namespace

void memory_exhausted()
{
	static const char text[] = "normcheck: memory exhausted\n";
	// Threads may run out at once: one says so and ends the process, the
	// others wait for it.
	static std::atomic<bool> said{false};
	if (said.exchange(true))
		for (;;)
			std::this_thread::sleep_for(std::chrono::hours(1));
	discard_pending_outputs();
#ifdef _WIN32
	int n = _write(2, text, sizeof text - 1);
#else
	ssize_t n = write(2, text, sizeof text - 1);
#endif
	(void)n; // nothing more can be said where even this fails
	std::_Exit(STATUS_TROUBLE);
}

void catch_memory_exhaustion()
{
	std::set_new_handler(on_new_failure);
	std::terminate_handler old = std::set_terminate(on_terminate);
	if (old != on_terminate)
		next_handler = old;
}
