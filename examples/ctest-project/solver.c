/* A toy solver: prints the log of its run of two test cases, the Poisson
 * problem on two grids, which both expect the norm 1.0.
 *   solver converges|drifts|misses|crashes|overflows|loops|hangs|refuses|persists|forks
 * "drifts" misses the norm on the second grid, "misses" on the first,
 * "crashes" dies on the second, and "overflows" prints the norm as a Fortran
 * program does when it does not fit its field: no number, so that the
 * second test case is judged on the first one's norm and passes, unless
 * normcheck is --strict. "loops" misses the norm on the first grid and then
 * iterates on the second without end, and "hangs" waits for ever after the
 * first grid, writing nothing. Only these two flush their output as they
 * go; the others write it at their end, at once, as stdio does on a pipe.
 * "refuses" finds no grid in its input and ends, with exit status 0, before
 * its first test case. "persists" is "loops" with SIGPIPE ignored: a write
 * to the closed pipe fails, and it goes on. "forks" passes, leaves a child
 * that holds its output open and sleeps for ten minutes (its process id in
 * forks.child), and ends. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
static void nap(void)
{
	Sleep(10);
}
#else
#include <unistd.h>
static void nap(void)
{
	struct timespec t = {0, 10000000};
	nanosleep(&t, NULL);
}

/* A child that keeps the output open long after its parent has ended. */
static void leave_child(void)
{
	fflush(stdout);
	if (fork() != 0)
		return;
	FILE *f = fopen("forks.child", "w");
	if (f) {
		fprintf(f, "%ld\n", (long)getpid());
		fclose(f);
	}
	struct timespec t = {600, 0};
	nanosleep(&t, NULL);
	_exit(0);
}
#endif

int main(int argc, char **argv)
{
	const char *run = argc > 1 ? argv[1] : "converges";
	int persists = strcmp(run, "persists") == 0;
	int loops = persists || strcmp(run, "loops") == 0, hangs = strcmp(run, "hangs") == 0;
	const char *first = loops || strcmp(run, "misses") == 0 ? "1.01" : "1.000004";
	const char *second = "1.0000001";
	if (strcmp(run, "drifts") == 0)
		second = "1.01";
	if (strcmp(run, "overflows") == 0)
		second = "********";
#ifndef _WIN32
	if (persists)
		signal(SIGPIPE, SIG_IGN);
#endif
	if (strcmp(run, "refuses") == 0) {
		printf(" Reading the input poisson.inp\n");
		printf(" poisson.inp, line 3: no grid given; nothing to solve\n");
		return 0;
	}

	for (int grid = 64; grid <= 128; grid *= 2) {
		printf(" Solving the Poisson problem on %dx%d cells\n", grid, grid);
		/* Without end: the pipe that normcheck closed ends it. */
		for (long i = 1; i <= 25 || (grid == 128 && loops); i++) {
			printf("  iter %3ld  residual = %.1e\n", i, 1.0 / ((double)i * i * grid));
			if (i > 25) {
				fflush(stdout);
				nap();
			}
		}
		if (grid == 128 && strcmp(run, "crashes") == 0) {
			printf("  the time step went to zero\n");
			fflush(stdout);
			raise(SIGSEGV);
		}
		if (grid == 128 && hangs) {
			fflush(stdout);
			for (;;)
				nap();
		}
		printf(" Check NRM= %s\n", grid == 64 ? first : second);
		printf(" (CPU,REAL):   %.2f   %.2f\n", grid / 128.0, grid / 120.0);
		printf("END TEST CASE NRM=1.0 EPS=1.0E-05\n");
		if (loops || hangs)
			fflush(stdout);
	}
#ifndef _WIN32
	if (strcmp(run, "forks") == 0)
		leave_child();
#endif
	return 0;
}
