// normcheck: judge the test cases in the log of a numerical test run.

#include "run.h"

#include <cstdio>

int main(int argc, char *argv[])
{
	return run(argc, argv, stdout, stderr);
}
