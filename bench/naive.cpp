// naive: the straightforward checker, for the benchmark to measure normcheck
// against: a 255-byte fgets() per chunk, strstr() for each marker, sscanf()
// for each number.

#include "compare.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Scans a log chunk by chunk, keeping the latest nonzero norm until a closing line judges it
// against its targets; the first failure ends the scan, and the last verdict sets the exit status.
int main(int argc, char *argv[])
{
	static double norm = 0.0, f = 0.0, target_nrm = 0.0, target_eps = 1e-5, CPUT = 0.0;
	if (argc < 2)
		return 2;
	std::FILE *fp = std::fopen(argv[1], "rb");
	if (!fp)
		return 2;
	char line[256];
	int verdict = 0;
	// Takes at most 254 bytes, so a longer line is handled in pieces and a marker split between
	// two is missed.
	while (std::fgets(line, 255, fp)) {
		char *p;
		if (std::strstr(line, "END TEST CASE")) {
			if ((p = std::strstr(line, "NRM=")))
				std::sscanf(p, "NRM=%lf", &target_nrm);
			if ((p = std::strstr(line, "EPS=")))
				std::sscanf(p, "EPS=%lf", &target_eps);
			verdict = compare(norm, target_nrm, target_eps);
			if (!verdict) {
				size_t n = std::strlen(line);
				while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
					line[--n] = 0;
				std::fprintf(stderr, "[FAILED]: %s, Computed NRM=%g: ", line, norm);
				break;
			}
		} else if ((p = std::strstr(line, "(NRM,RELC)")) ||
		           (p = std::strstr(line, "Check NRM="))) {
			while (*p && !std::strchr("+-.0123456789", *p))
				p++;
			// A zero or unreadable number leaves the earlier norm standing.
			if (std::sscanf(p, "%lf", &f) == 1 && f != 0)
				norm = f;
		} else if ((p = std::strstr(line, "(CPU,REAL):"))) {
			double real;
			std::sscanf(p + 11, "%lf %lf", &CPUT, &real);
		}
	}
	if (argc > 2)
		std::printf("%g\n", std::atof(argv[2]) + CPUT);
	else
		std::printf("%d\n", verdict);
	// Without a closing line verdict is still 0, so the exit status is 1.
	return verdict ? 0 : 1;
}
