// genlog: writes a deterministic test log for the benchmark.
//   genlog typical|long|dense|named|wide|line MIB [FAIL_AT_MIB]
// typical: solver chatter, a norm line every ~20 lines, a time line now and
//          then, a closing line every ~400 lines;
// long:    lines of 2 to 20 KiB of numbers, with marker lines between them;
// dense:   every line a norm, time or closing line;
// wide:    dense at full precision: two or three norm lines a test case in
//          exponent form inside punctuation, a time line, and a closing
//          line written with %.15g or %.17g, in runs of test cases;
// named:   dense, each closing line naming its case ("heat_3d run 7 step
//          12"), as suites that print their cases' names do;
// line:    one line without a line end, numbers with markers among them.
// Every test case passes, unless FAIL_AT_MIB puts a failing one there.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace
{

std::mt19937_64 rng(42);

unsigned pick(unsigned n)
{
	return unsigned(rng() % n);
}

double unit()
{
	return double(rng() >> 11) * 0x1p-53;
}

std::string chatter()
{
	char b[160];
	switch (pick(8)) {
	case 0:
		std::snprintf(b, sizeof b, "  iter %6u  residual = %.6e  rate %.3f\n", pick(100000),
		              unit() * 1e-3, unit());
		break;
	case 1:
		std::snprintf(b, sizeof b, "Assembling matrix block %u of %u (%u nonzeros)\n",
		              pick(64), 64u, pick(1u << 24));
		break;
	case 2:
		std::snprintf(b, sizeof b, "  CG iteration %u: |r| = %.4e\n", pick(500), unit());
		break;
	case 3:
		std::snprintf(b, sizeof b, "Newton step %u: |dx| = %.3e, damping %.2f\n", pick(30),
		              unit() * 1e-2, unit());
		break;
	case 4:
		std::snprintf(b, sizeof b, "    time step %u, t = %.5f, dt = %.3e\n", pick(10000),
		              unit() * 100, unit() * 1e-3);
		break;
	case 5:
		std::snprintf(b, sizeof b, "Converged after %u iterations\n", pick(200));
		break;
	case 6:
		std::snprintf(b, sizeof b, " writing output file solution_%05u.vtk\n",
		              pick(100000));
		break;
	default:
		std::snprintf(b, sizeof b, "  level %u smoother: pre %u post %u, energy %.8f\n",
		              pick(8), pick(4), pick(4), unit());
	}
	return b;
}

double target = 1.0;

std::string norm_line()
{
	char b[96];
	double n = target * (1 + (unit() - 0.5) * 1e-6);
	if (pick(2))
		std::snprintf(b, sizeof b, " Check NRM= %.10f\n", n);
	else
		std::snprintf(b, sizeof b, " (NRM,RELC) %.12e %.4e\n", n, unit() * 1e-7);
	return b;
}

std::string time_line()
{
	char b[64];
	std::snprintf(b, sizeof b, " (CPU,REAL): %10.3f %10.3f\n", unit() * 1000, unit() * 1000);
	return b;
}

std::string closing_line(bool fail, const char *name = "")
{
	char b[160];
	std::snprintf(b, sizeof b, "END TEST CASE %sNRM=%.10f EPS=%s\n", name, target,
	              fail ? "1.0E-12" : "1.0E-05");
	target = 1 + unit() * 10;
	return b;
}

// A norm line of a solver that prints its norms at full precision, in
// exponent form inside punctuation.
std::string wide_norm_line()
{
	static const char *what[] = {"flow", "pressure", "energy"};
	char b[128];
	double n = target * (1 + (unit() - 0.5) * 1e-6);
	std::snprintf(b, sizeof b, "(NRM,RELC): ( %.*E %.4E ) :: %s\n", pick(2) ? 10 : 16, n,
	              unit() * 1e-4, what[pick(3)]);
	return b;
}

// The digits of the closing lines: the test cases of a suite come in runs,
// each from a solver that writes its figures with %.15g or with %.17g.
int closing_digits()
{
	static int digits = 17;
	if (pick(50) == 0)
		digits = pick(2) ? 15 : 17;
	return digits;
}

// A test case of that solver: its norm lines, of which the last counts, a
// time line, and the closing line with its figures written in full.
std::string wide_test_case(bool fail)
{
	std::string s;
	for (unsigned n = 2 + pick(2); n > 0; n--)
		s += wide_norm_line();
	char b[128];
	std::snprintf(b, sizeof b, " (CPU,REAL): %.9E %.9E\n", unit() * 1000, unit() * 1000);
	s += b;
	int digits = closing_digits();
	std::snprintf(b, sizeof b, "END TEST CASE NRM=%.*g EPS=%.*g\n", digits, target, digits,
	              fail ? 1e-12 : 1e-5);
	target = 1 + unit() * 10;
	return s + b;
}

// A norm line and the closing line that judges it.
std::string test_case_end(bool fail)
{
	std::string s = norm_line();
	return s + closing_line(fail);
}

// The same, the closing line naming its case: a solver, a dimension, the
// run of the solver's and its step.
std::string named_case_end(bool fail)
{
	static const char *solver[] = {"heat", "wave", "stokes", "poisson", "elastic"};
	static unsigned at = 0, run = 0, step = 0;
	if (step == 0 || pick(40) == 0) {
		at = pick(5);
		run++;
		step = 0;
	}
	char name[80];
	std::snprintf(name, sizeof name, "%s_%ud run %u step %u ", solver[at], 1 + pick(3), run,
	              ++step);
	std::string s = norm_line();
	return s + closing_line(fail, name);
}

// Numbers in scientific notation, about n bytes of them.
std::string numbers(size_t n)
{
	std::string s;
	char b[32];
	while (s.size() < n) {
		std::snprintf(b, sizeof b, "%.9e ", (unit() - 0.5) * 100);
		s += b;
	}
	return s;
}

// True once, for the first test case at or after fail_at.
bool failing(unsigned long long written, unsigned long long &fail_at)
{
	if (written < fail_at)
		return false;
	fail_at = ~0ULL;
	return true;
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc < 3) {
		std::fputs("usage: genlog typical|long|dense|named|wide|line MIB [FAIL_AT_MIB]\n",
		           stderr);
		return 2;
	}
	std::string kind = argv[1];
	unsigned long long size = std::strtoull(argv[2], nullptr, 10) << 20;
	unsigned long long fail_at = argc > 3 ? std::strtoull(argv[3], nullptr, 10) << 20 : ~0ULL;
	std::string out;
	unsigned long long written = 0;
	unsigned line = 0;
	while (written < size) {
		out.clear();
		if (kind == "typical") {
			line++;
			if (line % 400 == 0)
				out = test_case_end(failing(written, fail_at));
			else if (line % 20 == 0)
				out = norm_line();
			else if (line % 150 == 0)
				out = time_line();
			else
				out = chatter();
		} else if (kind == "long") {
			line++;
			out = numbers(2048 + pick(18 * 1024)) + "\n";
			if (line % 4 == 0)
				out += time_line() + test_case_end(failing(written, fail_at));
		} else if (kind == "line") {
			// One piece, written again and again: the log's size, not
			// the generator, should set the pace.
			static std::string piece;
			for (int i = 0; piece.size() < 65536; i++)
				piece += i % 64 ? numbers(120) : " Check NRM= 1.5 ";
			out = piece;
		} else if (kind == "dense" || kind == "named") {
			unsigned k = pick(6);
			if (k < 3)
				out = norm_line();
			else if (k < 4)
				out = time_line();
			else if (kind == "named")
				out = named_case_end(failing(written, fail_at));
			else
				out = test_case_end(failing(written, fail_at));
		} else if (kind == "wide") {
			out = wide_test_case(failing(written, fail_at));
		} else {
			std::fprintf(stderr, "genlog: %s: unknown kind\n", argv[1]);
			return 2;
		}
		std::fwrite(out.data(), 1, out.size(), stdout);
		written += out.size();
	}
	return std::fflush(stdout) == 0 ? 0 : 2;
}
