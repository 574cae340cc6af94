/*
 * Counts the CPUs in the process's affinity mask, falling back to the hardware's count and then to
 * 1 where a count comes out as 0.
 */
#include "cpu_count.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace
{

unsigned affinity_count()
{
#ifdef _WIN32
	DWORD_PTR process = 0, system = 0;
	if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
		return 0;
	unsigned n = 0;
	// Each step clears the lowest set bit: 1011 takes three.
	for (; process; process &= process - 1)
		n++;
	return n;
#elif defined(__linux__)
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof set, &set) != 0)
		return 0;
	return unsigned(CPU_COUNT(&set));
#else
	return 0;
#endif
}

} // namespace

unsigned cpu_count()
{
	unsigned n = affinity_count();
	if (n == 0)
		n = std::thread::hardware_concurrency();
	return n ? n : 1;
}
