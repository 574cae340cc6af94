/* A toy solver: prints the log of its run of two test cases, the Poisson
 * problem on two grids, which both expect the norm 1.0.
 *   solver converges|drifts|crashes|overflows
 * "drifts" misses the norm on the second grid, "crashes" dies on it, and
 * "overflows" prints the norm as a Fortran program does when it does not
 * fit its field: no number, so that the second test case is judged on the
 * first one's norm and passes, unless normcheck is --strict. */
#include <signal.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
	const char *run = argc > 1 ? argv[1] : "converges";
	const char *second = "1.0000001";
	if (strcmp(run, "drifts") == 0)
		second = "1.01";
	if (strcmp(run, "overflows") == 0)
		second = "********";

	for (int grid = 64; grid <= 128; grid *= 2) {
		printf(" Solving the Poisson problem on %dx%d cells\n", grid, grid);
		for (int i = 1; i <= 25; i++)
			printf("  iter %3d  residual = %.1e\n", i, 1.0 / (i * i * grid));
		fflush(stdout);
		if (grid == 128 && strcmp(run, "crashes") == 0) {
			printf("  the time step went to zero\n");
			fflush(stdout);
			raise(SIGSEGV);
		}
		printf(" Check NRM= %s\n", grid == 64 ? "1.000004" : second);
		printf(" (CPU,REAL):   %.2f   %.2f\n", grid / 128.0, grid / 120.0);
		printf("END TEST CASE NRM=1.0 EPS=1.0E-05\n");
	}
	return 0;
}
