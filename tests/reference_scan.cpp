#include "reference_scan.h"

#include "compare.h"
#include "report_name.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// The acceptance test as the user reads it: -1 skips; a negative tolerance
// asks only for a larger norm; else equal finite norms agree under any
// tolerance of 0 or more, and other norms when their difference over their
// magnitudes' mean is below the tolerance.
Judgement reference_judge(double computed, double expected, double tolerance)
{
	if (computed == -1.0)
		return {1, RULE_SKIP, 0};
	if (tolerance < 0)
		return {computed > expected ? 1 : 0, RULE_ONE_SIDED, 0};
	if (computed == expected && std::isfinite(computed))
		return {tolerance >= 0 ? 1 : 0, RULE_RELATIVE, 0};
	long double c = computed, e = expected;
	long double ratio = 2 * std::fabs(c - e) / (std::fabs(c) + std::fabs(e));
	return {tolerance > ratio ? 1 : 0, RULE_RELATIVE, double(ratio)};
}

// A glob as a person reads one, by trying every split: "**" any bytes,
// "*" any but '/', "?" one byte, "\\" the next byte as it is.
bool plain_glob(const char *p, const char *s, const char *end)
{
	if (!*p)
		return s == end;
	if (p[0] == '*') {
		bool any = p[1] == '*';
		while (*p == '*')
			p++;
		for (const char *t = s;; t++) {
			if (plain_glob(p, t, end))
				return true;
			if (t == end || (!any && *t == '/'))
				return false;
		}
	}
	if (*p == '?')
		return s < end && plain_glob(p + 1, s + 1, end);
	if (*p == '\\')
		p++;
	return s < end && *s == *p && plain_glob(p + 1, s + 1, end);
}

// The words of a rule's line: its pattern (a '\\' keeps the next byte in
// it), then its settings.
std::vector<std::string> words(const std::string &line)
{
	std::vector<std::string> w;
	for (size_t i = 0; i < line.size();) {
		if (line[i] == ' ' || line[i] == '\t') {
			i++;
			continue;
		}
		size_t from = i;
		while (i < line.size() && line[i] != ' ' && line[i] != '\t')
			i += line[i] == '\\' && w.empty() ? 2 : 1;
		w.push_back(line.substr(from, i - from));
	}
	return w;
}

// What every rule that matches KEY:NAME says, the later over the earlier,
// setting by setting.
CaseSettings plain_settings(const PlainPolicy &pol, const std::string &name, double log_eps)
{
	CaseSettings s;
	s.eps = log_eps;
	s.atol = pol.atol;
	std::string target = pol.key + ":" + name;
	for (size_t k = 0; k < pol.lines.size(); k++) {
		std::vector<std::string> w = words(pol.lines[k]);
		if (w.empty() ||
		    !plain_glob(w[0].c_str(), target.data(), target.data() + target.size()))
			continue;
		From from{FROM_RULE, unsigned(k)};
		for (size_t i = 1; i < w.size(); i++) {
			if (w[i] == "skip") {
				s.skip = true;
				s.skip_from = from;
			} else if (w[i] == "xfail") {
				s.xfail = true;
				s.xfail_from = from;
			} else if (w[i].rfind("eps=", 0) == 0) {
				s.eps = std::strtod(w[i].c_str() + 4, nullptr);
				s.eps_from = from;
			} else if (w[i].rfind("atol=", 0) == 0) {
				s.atol = std::strtod(w[i].c_str() + 5, nullptr);
				s.atol_from = from;
			}
		}
	}
	return s;
}

// The floor beside the relative test: where the relative test failed, a
// difference of at most atol passes.
Judgement plain_policy_judge(const CaseSettings &s, double computed, double expected)
{
	if (s.skip)
		return {1, RULE_SKIP, 0};
	Judgement j = reference_judge(computed, expected, s.eps);
	if (!j.verdict && j.rule == RULE_RELATIVE && s.atol > 0 &&
	    std::fabs(computed - expected) <= s.atol)
		return {1, RULE_ABSOLUTE, std::fabs(computed - expected)};
	return j;
}

} // namespace

int reference_lf(const char *s, double *out, const char **stop)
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
		if (stop)
			*stop = s + 1;
		return 1;
	}
	char *end;
	double v = std::strtod(s, &end);
	if (end == s)
		return 0;
	if (std::isnan(v)) // and some give their NaN a sign of its own
		v = std::numeric_limits<double>::quiet_NaN();
	*out = neg ? -v : v;
	if (stop)
		*stop = end;
	return 1;
}

namespace
{

const char CLOSE[] = "END TEST CASE";
const size_t CLOSE_LEN = sizeof CLOSE - 1;

// Every place in s[from, to) where word starts and ends by to.
std::vector<size_t> places(const std::string &s, size_t from, size_t to, const char *word)
{
	std::vector<size_t> at;
	size_t n = std::strlen(word);
	const char *lo = s.data();
	for (size_t i = from; i < to && to - i >= n; i++) {
		const void *hit = std::memchr(lo + i, word[0], to - i - n + 1);
		if (!hit)
			break;
		i = size_t(static_cast<const char *>(hit) - lo);
		size_t k = 1;
		while (k < n && lo[i + k] == word[k])
			k++;
		if (k == n)
			at.push_back(i);
	}
	return at;
}

bool fortran(const char *stop)
{
	return stop && (stop[0] == 'D' || stop[0] == 'd') &&
	       (stop[1] == '+' || stop[1] == '-' || std::isdigit((unsigned char)stop[1]));
}

// The number read from p stopped at the 'x' of a "0x" that strtod would
// take as a hexadecimal number's start.
bool hexadecimal(const char *p, const char *stop)
{
	while (std::isspace((unsigned char)*p))
		p++;
	if (*p == '+' || *p == '-')
		p++;
	return stop == p + 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
	       (std::isxdigit((unsigned char)p[2]) ||
	        (p[2] == '.' && std::isxdigit((unsigned char)p[3])));
}

// Whether bytes hold any of the four markers.
bool holds_any_marker(const std::string &bytes)
{
	for (const char *m : {CLOSE, "(NRM,RELC)", "Check NRM=", "(CPU,REAL):"})
		if (bytes.find(m) != std::string::npos)
			return true;
	return false;
}

struct Pending {
	size_t at;
	Event ev;
};

// Whether the view of the chunk log[cs, ce), up to its first NUL, holds word.
bool view_holds(const std::string &log, size_t cs, size_t ce, const char *word)
{
	std::string chunk = log.substr(cs, ce - cs);
	return std::strstr(chunk.c_str(), word) != nullptr;
}

// The end of the search for the fields missing from the closing chunk that
// ends at ce, in the rest of its line [ce, le) (content: without its LF):
// where the last of them is found, else where the line ends or the next
// closing chunk in it starts. Fields may straddle either chunk edge.
Pending search_after(const std::string &log, size_t ce, size_t le, size_t content, unsigned missing,
                     unsigned long long lineno)
{
	size_t limit = content, to = content;
	for (size_t n = ce; n < le; n += 254)
		if (view_holds(log, n, std::min(n + 254, le), CLOSE)) {
			limit = n;
			to = std::min(n + 3, content);
			break;
		}
	Pending p{limit, Event{}};
	unsigned found = 0;
	size_t last = 0;
	for (int k = 0; k < FIELDS; k++)
		if (missing & (1u << k))
			for (size_t o : places(log, ce - 3, to, field_text[k]))
				if (o < limit) {
					found |= 1u << k;
					last = std::max(last, o);
					break;
				}
	if (found == missing)
		p.at = last;
	p.ev.kind = EV_FIELD;
	p.ev.findings = found ? unsigned(F_FIELD_OUTSIDE) : 0u;
	if (missing & ~found & (1u << FIELD_NRM))
		p.ev.findings |= F_NO_EXPECTED;
	p.ev.outside = found;
	p.ev.offset = p.at;
	p.ev.line = lineno;
	return p;
}

} // namespace

ScanResult reference_scan_to(const std::string &log, RunState &st, Sink sink,
                             const PlainPolicy *policy)
{
	ScanResult res;
	bool every = sink.every_line;
	unsigned long long lineno = 0;
	// Findings between chunks wait here until the scan passes their place;
	// the end of a search for a closing line's fields that ends at the next
	// closing chunk comes right before that chunk.
	std::vector<Pending> pending;
	// The last norm line since the last closing line, and whether it was
	// told at its place.
	bool open_norm = false, open_told = false;
	Event open_event;
	// Under a policy: the cases so far, for the name of one without its
	// own, and what the last was judged with.
	unsigned long long cases = 0;
	CaseSettings settings;
	// The sink said stop: it is still told the end of the open search.
	auto stop_scan = [&]() {
		res.stopped = true;
		for (const Pending &p : pending)
			if (p.ev.kind == EV_FIELD)
				sink.take(sink.ctx, p.ev, st);
		return false;
	};
	auto flush = [&](size_t upto, bool closing) {
		std::stable_sort(pending.begin(), pending.end(),
		                 [](const Pending &a, const Pending &b) { return a.at < b.at; });
		while (!pending.empty()) {
			auto due =
			    std::find_if(pending.begin(), pending.end(), [&](const Pending &p) {
				    return p.at < upto ||
				           (closing && p.at == upto && p.ev.kind == EV_FIELD);
			    });
			if (due == pending.end())
				break;
			Event ev = due->ev;
			pending.erase(due);
			if (!sink.take(sink.ctx, ev, st))
				return stop_scan();
		}
		return true;
	};
	for (size_t ls = 0; ls < log.size();) {
		lineno++;
		size_t lf = log.find('\n', ls);
		size_t le = lf == std::string::npos ? log.size() : lf + 1; // the line, LF included
		size_t content = lf == std::string::npos ? log.size() : lf;
		std::vector<size_t> closes = places(log, ls, le, CLOSE);
		if (every)
			for (size_t o : closes)
				if ((o - ls) / 254 != (o + CLOSE_LEN - 1 - ls) / 254) {
					Pending cut{o, Event{}};
					cut.ev.kind = EV_MARKER;
					cut.ev.findings = F_MARKER_CUT;
					cut.ev.offset = o;
					cut.ev.line = lineno;
					pending.push_back(cut);
				}
		for (size_t cs = ls; cs < le; cs += 254) {
			size_t ce = std::min(cs + 254, le);
			res.stop = ce;
			if (!flush(cs, view_holds(log, cs, ce, CLOSE)))
				return res;
			// What a 255-byte fgets() delivers: the chunk up to its NUL.
			char line[256];
			std::memcpy(line, log.data() + cs, ce - cs);
			line[ce - cs] = 0;
			size_t view = std::strlen(line);
			Event ev;
			ev.offset = cs;
			bool whole = false, seen = false;
			for (size_t o : closes)
				if (o >= cs && o + CLOSE_LEN <= ce)
					whole = true;
			char *p;
			if ((p = std::strstr(line, CLOSE))) {
				seen = true;
				ev.kind = EV_CASE;
				ev.text = log.data() + cs;
				ev.text_len = view;
				const char *stop = nullptr;
				double *target[FIELDS] = {&st.target_nrm, &st.target_eps};
				for (int k = 0; k < FIELDS; k++) {
					if (!(p = std::strstr(line, field_text[k])))
						continue;
					ev.fields |= 1u << k;
					if (!reference_lf(p + 4, target[k], &stop)) {
						ev.unread |= 1u << k;
						ev.findings |= F_FIELD_UNREAD;
					} else if (fortran(stop)) {
						ev.findings |= F_FORTRAN;
					} else if (hexadecimal(p + 4, stop)) {
						ev.findings |= F_HEX;
					}
				}
				if (!st.norm_set)
					ev.findings |= F_STALE_NORM;
				st.norm_set = false;
				if (policy) {
					std::string text(log.data() + cs, view), name;
					while (!text.empty() &&
					       (text.back() == '\n' || text.back() == '\r'))
						text.pop_back();
					case_name(name, text);
					if (name.empty())
						name = "case " + std::to_string(++cases);
					else
						++cases;
					settings = plain_settings(*policy, name, st.target_eps);
					ev.settings = &settings;
					ev.judgement =
					    plain_policy_judge(settings, st.norm, st.target_nrm);
				} else
					ev.judgement =
					    reference_judge(st.norm, st.target_nrm, st.target_eps);
				st.verdict = ev.judgement.verdict;
			} else if ((p = std::strstr(line, "(NRM,RELC)")) ||
			           (p = std::strstr(line, "Check NRM="))) {
				ev.kind = EV_NORM;
				while (*p && !std::strchr("+-.0123456789", *p))
					p++;
				const char *stop = nullptr;
				if (reference_lf(p, &st.f, &stop) != 1)
					ev.findings |= F_NO_NUMBER;
				else if (fortran(stop))
					ev.findings |= F_FORTRAN;
				else if (hexadecimal(p, stop))
					ev.findings |= F_HEX;
				if (stop && st.f != 0) {
					st.norm = st.f;
					st.norm_set = true;
				}
			} else if ((p = std::strstr(line, "(CPU,REAL):"))) {
				ev.kind = EV_TIME;
				st.time_seen = true;
				const char *stop = nullptr;
				if (reference_lf(p + 11, &st.CPUT, &stop))
					ev.findings |= fortran(stop)               ? F_FORTRAN
					               : hexadecimal(p + 11, stop) ? unsigned(F_HEX)
					                                           : 0;
			}
			if (whole && !seen) {
				ev.findings |= F_MARKER_HIDDEN;
				if (ev.kind == EV_NONE)
					ev.kind = EV_MARKER;
			}
			if (ev.kind == EV_CASE && every) {
				// The fields that its view lacks: behind a NUL in it,
				// else before it in its line, else after it where the
				// line goes on.
				unsigned before = 0;
				for (int k = 0; k < FIELDS; k++) {
					if (!places(log, cs + view + 1, ce, field_text[k]).empty())
						ev.hidden |= 1u << k;
					for (size_t o : places(log, ls, std::min(cs + 3, content),
					                       field_text[k]))
						if (o < cs)
							before |= 1u << k;
				}
				ev.hidden &= ~ev.fields;
				if (ev.hidden)
					ev.findings |= F_FIELD_HIDDEN;
				ev.outside = before & ~(ev.fields | ev.hidden);
				if (ev.outside)
					ev.findings |= F_FIELD_OUTSIDE;
				unsigned missing =
				    ~(ev.fields | ev.hidden | before) & ((1u << FIELDS) - 1);
				if (log[ce - 1] != '\n' && missing) {
					ev.fields_later = true;
					pending.push_back(
					    search_after(log, ce, le, content, missing, lineno));
				} else if (missing & (1u << FIELD_NRM)) {
					ev.findings |= F_NO_EXPECTED;
				}
			}
			// Of the norm and time lines only those with findings are
			// told, and the last norm line that no closing line follows.
			if (ev.kind == EV_CASE)
				open_norm = false;
			if (ev.kind == EV_NORM) {
				open_norm = true;
				open_told = ev.findings != 0;
				open_event = Event{};
				open_event.kind = EV_NORM;
				open_event.offset = cs;
				open_event.line = lineno;
			}
			if (ev.kind == EV_CASE || (every && ev.findings)) {
				ev.line = every ? lineno : 0;
				if (!sink.take(sink.ctx, ev, st)) {
					stop_scan();
					return res;
				}
			}
		}
		if (!flush(SIZE_MAX, false))
			return res;
		ls = le;
	}
	res.stop = log.size();
	// A last line without its line end that holds a marker anywhere.
	if (every && !log.empty() && log.back() != '\n') {
		size_t last = log.rfind('\n');
		if (holds_any_marker(log.substr(last == std::string::npos ? 0 : last + 1)))
			res.open_line = lineno;
	}
	if (every && open_norm && !open_told)
		sink.take(sink.ctx, open_event, st);
	return res;
}
