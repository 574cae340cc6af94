#include "model.h"

#include "compare.h"
#include "format.h"
#include "scan.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

int model_lf(const char *s, double *out)
{
	while (std::isspace((unsigned char)*s))
		s++;
	// The sign is taken here, as some C runtimes drop it from a NaN.
	bool neg = *s == '-';
	if (*s == '+' || *s == '-')
		s++;
	if (*s == '+' || *s == '-' || std::isspace((unsigned char)*s))
		return 0; // strtod would take these after the sign we took
	if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
		*out = neg ? -0.0 : 0.0; // only the "0" is decimal
		return 1;
	}
	char *end;
	double v = std::strtod(s, &end);
	if (end == s)
		return 0;
	if (std::isnan(v)) // and some give their NaN a sign of its own
		v = std::numeric_limits<double>::quiet_NaN();
	*out = neg ? -v : v;
	return 1;
}

namespace
{

// fgets() on bytes in memory: up to size - 1 bytes, through the first LF.
char *mem_fgets(char *buf, int size, const std::string &log, size_t &pos)
{
	if (pos >= log.size())
		return nullptr;
	size_t n = 0;
	while (n + 1 < size_t(size) && pos < log.size() && (n == 0 || buf[n - 1] != '\n'))
		buf[n++] = log[pos++];
	buf[n] = 0;
	return buf;
}

} // namespace

Outcome model_scan(const std::string &log)
{
	double norm = 0.0, f = 0.0, target_nrm = 0.0, target_eps = 1e-5, CPUT = 0.0;
	Outcome out;
	char line[256];
	size_t pos = 0;
	while (mem_fgets(line, 255, log, pos)) {
		char *p;
		if (std::strstr(line, "END TEST CASE")) {
			if ((p = std::strstr(line, "NRM=")))
				model_lf(p + 4, &target_nrm);
			if ((p = std::strstr(line, "EPS=")))
				model_lf(p + 4, &target_eps);
			out.verdict = compare(norm, target_nrm, target_eps);
			if (!out.verdict) {
				size_t n = std::strlen(line);
				while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
					line[--n] = 0;
				// The program writes %g itself (format_test holds it to
				// glibc's printf), since C runtimes differ on NaN.
				out.failed = true;
				out.message = std::string("[FAILED]: ") + line +
				              ", Computed NRM=" + format_g(norm) + ": ";
				out.stop = (long long)pos;
				break;
			}
		} else if ((p = std::strstr(line, "(NRM,RELC)")) ||
		           (p = std::strstr(line, "Check NRM="))) {
			while (*p && !std::strchr("+-.0123456789", *p))
				p++;
			if (model_lf(p, &f) == 1 && f != 0)
				norm = f;
		} else if ((p = std::strstr(line, "(CPU,REAL):"))) {
			model_lf(p + 11, &CPUT);
		}
	}
	if (!out.failed)
		out.stop = (long long)log.size();
	out.CPUT = CPUT;
	return out;
}

Outcome fast_scan(const std::string &log, size_t block)
{
	RunState st;
	ScanResult res = scan_bytes(log.data(), log.size(), st, block);
	Outcome out;
	out.verdict = st.verdict;
	out.CPUT = st.CPUT;
	out.failed = res.failed;
	out.message = res.message;
	out.stop = (long long)res.stop;
	return out;
}
