// normcheck: judge the test cases in the log of a numerical test run.

#include "memory_exhausted.h"
#include "run.h"

#include <cstdio>
#include <new>
#include <stdexcept>

int main(int argc, char *argv[])
{
	catch_memory_exhaustion();
	try {
		return run(argc, argv, stdout, stderr);
	} catch (const std::bad_alloc &) {
		memory_exhausted();
	} catch (const std::length_error &) {
		memory_exhausted();
	}
}
