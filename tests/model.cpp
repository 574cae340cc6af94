#include "model.h"

#include "compare.h"
#include "scan.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int model_lf(const char *s, double *out)
{
	while (std::isspace((unsigned char)*s))
		s++;
	const char *t = s + (*s == '+' || *s == '-');
	if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
		*out = *s == '-' ? -0.0 : 0.0; // only the "0" is decimal
		return 1;
	}
	char *end;
	double v = std::strtod(s, &end);
	if (end == s)
		return 0;
	*out = v;
	return 1;
}

Outcome model_scan(const std::string &log)
{
	double norm = 0.0, f = 0.0, target_nrm = 0.0, target_eps = 1e-5, CPUT = 0.0;
	Outcome out;
	if (log.empty())
		return out;
	std::FILE *fp = fmemopen(const_cast<char *>(log.data()), log.size(), "r");
	char line[256];
	while (std::fgets(line, 255, fp)) {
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
				char msg[512];
				std::snprintf(msg, sizeof msg,
				              "[FAILED]: %s, Computed NRM=%g: ", line, norm);
				out.failed = true;
				out.message = msg;
				out.stop = std::ftell(fp);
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
	std::fclose(fp);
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
