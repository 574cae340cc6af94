/* A toy solver: prints the log of its run of two test cases.
 *   solver converges|drifts|crashes|unchecked
 * "drifts" misses the second expected norm, "crashes" dies in the second
 * test case, "unchecked" prints a norm that cannot be read, which only
 * normcheck --strict catches. */
#include <signal.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
	const char *run = argc > 1 ? argv[1] : "converges";
	const char *second = "2.0000001";
	if (strcmp(run, "drifts") == 0)
		second = "2.01";
	if (strcmp(run, "unchecked") == 0)
		second = "NaN";

	printf(" Solving the Poisson problem on 64x64 cells\n");
	for (int i = 1; i <= 25; i++)
		printf("  iter %3d  residual = %.1e\n", i, 1.0 / (i * i));
	printf(" Check NRM= 1.000004\n");
	printf(" (CPU,REAL):   0.50   0.52\n");
	printf("END TEST CASE NRM=1.0 EPS=1.0E-05\n");
	printf(" Solving the heat problem on 128 cells\n");
	fflush(stdout);
	if (strcmp(run, "crashes") == 0) {
		printf("  the time step went to zero\n");
		fflush(stdout);
		raise(SIGSEGV);
	}
	printf(" (NRM,RELC) %s 3.1e-08\n", second);
	printf(" (CPU,REAL):   1.25   1.31\n");
	printf("END TEST CASE NRM=2.0 EPS=1.0E-05\n");
	return 0;
}
