#include "file_limit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <stdio.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace
{

std::string threads_text(unsigned long long n)
{
	return std::to_string(n) + (n == 1 ? " thread" : " threads");
}

// The wait before the tries-th open again: from 1 ms, doubled up to 250.
unsigned delay_ms(unsigned tries)
{
	return tries >= 8 ? 250 : 1u << tries;
}

} // namespace

ThreadRoom threads_that_fit(unsigned want, unsigned per_thread)
{
	ThreadRoom r;
	unsigned long long need = (unsigned long long)want * per_thread + SPARE_FILES;
#ifdef _WIN32
	// No count of the open ones: the C library's limit of streams, which
	// the threads' files are, less the standard three.
	r.limit = (unsigned long long)_getmaxstdio();
	unsigned long long free = r.limit > 3 ? r.limit - 3 : 0;
	r.free = unsigned(free < need ? free : need);
#else
	rlimit lim{};
	if (getrlimit(RLIMIT_NOFILE, &lim) != 0) {
		r.threads = want;
		return r;
	}
	r.limit = lim.rlim_cur == RLIM_INFINITY ? ~0ull : (unsigned long long)lim.rlim_cur;
	// A new descriptor is the lowest free one below the limit: those are
	// what may be opened, whatever is open above it.
	for (unsigned long long fd = 0; fd < r.limit && fd <= INT_MAX && r.free < need; fd++)
		if (fcntl(int(fd), F_GETFD) == -1 && errno == EBADF)
			r.free++;
#endif
	if (per_thread == 0)
		r.threads = want;
	else if (r.free > SPARE_FILES)
		r.threads = unsigned(
		    std::min<unsigned long long>(want, (r.free - SPARE_FILES) / per_thread));
	return r;
}

std::string fewer_threads(unsigned jobs, const ThreadRoom &r)
{
	return "--jobs=" + std::to_string(jobs) + ": " + threads_text(r.threads) +
	       ", as the limit of open files (" + std::to_string(r.limit) + ") allows";
}

std::string no_room(const ThreadRoom &r, unsigned per_thread)
{
	return "the limit of open files (" + std::to_string(r.limit) + ") leaves room for " +
	       std::to_string(r.free) + " more, and one thread takes " +
	       std::to_string(per_thread + SPARE_FILES);
}

bool wait_to_open(FileWait &w, int error, unsigned tries)
{
	if (!(error == ENFILE || (error == EMFILE && w.own_limit)) || w.lasting)
		return false;
	unsigned spent = 0;
	for (unsigned k = 0; k + 1 < tries; k++)
		spent += delay_ms(k);
	if (spent >= OPEN_WAIT_MS) {
		w.lasting = true;
		return false;
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(tries - 1)));
	return true;
}

std::string open_failure(int error, unsigned tries)
{
	std::string why = std::strerror(error);
	if (tries > 1 && (error == EMFILE || error == ENFILE))
		why +=
		    ", and no file was closed within " + std::to_string(OPEN_WAIT_MS / 1000) + " s";
	return why;
}
