#include "random_logs.h"

#include <cstdio>

namespace
{

size_t pick(std::mt19937_64 &rng, size_t n)
{
	return size_t(rng() % n);
}

std::string number(std::mt19937_64 &rng)
{
	static const char *odd[] = {"0",       "-0",    "-1",   "1e",   "1e+",      ".",
	                            "+",       "-.",    ".5",   "5.",   "1.e1",     "0x1p3",
	                            "nan",     "-nan",  "inf",  "-INF", "1e999",    "1e-999999999",
	                            "1e-320",  " 7",    "\t-3", "",     "1.0E-05",  "abc",
	                            "1.0D-06", "2d+02", "3D5",  "NaN",  "Infinity", "****"};
	char buf[64];
	switch (pick(rng, 6)) {
	case 0:
		return odd[pick(rng, sizeof odd / sizeof *odd)];
	case 5:
		// Negative norms, whose sum with a positive one may be negative
		// or zero.
		std::snprintf(buf, sizeof buf, "%.*g", int(1 + pick(rng, 17)),
		              -(double(pick(rng, 5)) + 1.0 + double(pick(rng, 3)) * 1e-6));
		return buf;
	case 1:
		return std::string(1 + pick(rng, 250), char('1' + pick(rng, 9)));
	case 2:
		std::snprintf(buf, sizeof buf, "%.17g", 1.0 + double(pick(rng, 40)) * 1e-6);
		return buf;
	default:
		std::snprintf(buf, sizeof buf, "%.*g", int(1 + pick(rng, 17)),
		              double(pick(rng, 5)) + 1.0 + double(pick(rng, 3)) * 1e-6);
		return buf;
	}
}

std::string junk(std::mt19937_64 &rng)
{
	static const char *bits[] = {
	    "x",        " ",    "C",    "\0",    "\r",        "\xff", "\x1a", "-", "END TEST CAS",
	    "(CPU,REA", "NRM=", "EPS=", "Check", "(NRM,RELC", "CASE", "e5"};
	std::string s;
	for (size_t n = pick(rng, 8); n > 0; n--) {
		const char *b = bits[pick(rng, sizeof bits / sizeof *bits)];
		s += *b ? std::string(b) : std::string(1, '\0');
	}
	return s;
}

std::string closing(std::mt19937_64 &rng)
{
	// Half the closing lines ask only for a norm above 0.5, which most
	// norms here pass, so that scans reach deep into the log.
	bool easy = pick(rng, 2);
	std::string nrm = "NRM=" + (easy ? std::string("0.5") : number(rng)), eps = "EPS=";
	static const char *tol[] = {"1e-5", "-1", "1e-3", "0", "-0", "1e-7", "nan", "0.5"};
	eps += easy ? "-1" : tol[pick(rng, 8)];
	// Now and then a gap that puts a field beyond the marker's chunk.
	std::string gap = pick(rng, 6) ? " " : std::string(200 + pick(rng, 120), ' ');
	std::string s;
	switch (pick(rng, easy ? 2 : 7)) {
	case 0:
		s = "END TEST CASE " + nrm + gap + eps;
		break;
	case 1:
		s = eps + gap + "END TEST CASE " + nrm;
		break;
	case 2:
		s = "END TEST CASE" + gap + nrm;
		break;
	case 3:
		s = nrm + gap + "END TEST CASE";
		break;
	case 4:
		s = "END TEST CASE" + gap + nrm + " " + eps;
		break;
	case 5:
		// No NRM= at all: judged on the expected norm before.
		s = "END TEST CASE" + gap + eps;
		break;
	default:
		// Fields behind a NUL, which the string routines do not see.
		s = "END TEST CASE " + std::string(1, '\0') + gap + nrm + " " + eps;
	}
	return s;
}

// A figure written in full, at 15 to 17 digits, in exponent form or not.
std::string wide_number(std::mt19937_64 &rng, double v)
{
	static const char *forms[] = {"%.17g", "%.15g", "%.16E", "%.10E", "%.16e"};
	char buf[64];
	std::snprintf(buf, sizeof buf, forms[pick(rng, 5)], v);
	return buf;
}

// A test case of a solver that writes its figures in full: two or three norm
// lines in exponent form inside punctuation, of which the last counts, a
// time line and the closing line. The blanks put the lines' ends either
// side of where a chunk is cut near its marker, or far from it.
std::string wide_case(std::mt19937_64 &rng)
{
	double target = 1 + double(pick(rng, 10000)) / 7;
	std::string s;
	for (size_t n = 2 + pick(rng, 2); n > 0; n--) {
		double norm = target * (1 + (double(pick(rng, 2001)) - 1000) * 1e-9);
		s += std::string(pick(rng, 12), ' ') + "(NRM,RELC): (" +
		     std::string(1 + pick(rng, 60), ' ') + wide_number(rng, norm) + " " +
		     wide_number(rng, double(pick(rng, 100000)) * 1e-9) + " ) :: flow\n";
	}
	s += " (CPU,REAL): " + wide_number(rng, double(pick(rng, 100000)) / 3) + "\n";
	return s + "END TEST CASE NRM=" + wide_number(rng, target) +
	       " EPS=" + wide_number(rng, pick(rng, 8) ? 1e-5 : 1e-9);
}

// A test case whose expected norm is its computed one, written alike: of
// either sign, under a tolerance of zero, negative zero or more.
std::string equal_case(std::mt19937_64 &rng)
{
	static const char *norms[] = {"2", "-3.5", "1e-300", "-7e10", "0.1"};
	static const char *tol[] = {"0", "-0", "0.0", "1e-5"};
	std::string v = norms[pick(rng, 5)];
	return "Check NRM= " + v + "\nEND TEST CASE NRM=" + v + " EPS=" + tol[pick(rng, 4)];
}

std::string line(std::mt19937_64 &rng)
{
	switch (pick(rng, 10)) {
	case 0:
	case 1:
		return "Check NRM=" + number(rng);
	case 2:
		return "(NRM,RELC) " + junk(rng) + number(rng);
	case 3:
		return " (CPU,REAL): " + number(rng) + " " + number(rng);
	case 4:
		return closing(rng);
	case 5:
		return "Check NRM=-1";
	case 6:
		return wide_case(rng);
	case 7:
		return equal_case(rng);
	default:
		return junk(rng);
	}
}

} // namespace

std::string random_log(std::mt19937_64 &rng)
{
	static const char *ends[] = {"\n", "\n", "\n", "\r\n", "\r", ""};
	static const size_t edges[] = {253, 254, 255, 256, 507, 508, 509};
	std::string log;
	for (size_t n = 1 + pick(rng, 40); n > 0; n--) {
		std::string s = line(rng);
		if (pick(rng, 4) == 0) {
			// Put the line's end, or its marker, at a chunk edge.
			size_t edge = edges[pick(rng, 7)] - pick(rng, 14);
			std::string fill(edge > s.size() ? edge - s.size() : 0, ' ');
			s = pick(rng, 2) ? fill + s : s + fill;
		}
		log += s + ends[pick(rng, 6)];
	}
	return log;
}
