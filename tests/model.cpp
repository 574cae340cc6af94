/*
 * Scans a log the slow, plain way and records what either scanner tells its sink, so that the two
 * can be compared. The scan goes line by line, cuts each line into chunks of at most 254 bytes,
 * lets strstr() classify each chunk, updates the run state and hands over an event. Findings that
 * need the whole line wait in a list and are merged into the events by offset. Both scanners run
 * through the same recorder, which builds the outcome.
 */
#include "model.h"

#include "compare.h"
#include "number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// On 0 neither *out nor *stop is written: the scan relies on this to keep an earlier value and to
// see from a null stop that nothing was read.
int model_lf(const char *s, double *out, const char **stop)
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
	for (size_t i = from; i + n <= to; i++)
		if (s.compare(i, n, word) == 0)
			at.push_back(i);
	return at;
}

// Tells whether the number just read stopped at a Fortran exponent: "1.0D-06" stops at the D and a
// sign follows, while the x in "1.0Dx" rules it out.
bool fortran(const char *stop)
{
	return stop && (stop[0] == 'D' || stop[0] == 'd') &&
	       (stop[1] == '+' || stop[1] == '-' || std::isdigit((unsigned char)stop[1]));
}

struct Pending {
	size_t at;
	Event ev;
};

} // namespace

ScanResult model_scan_to(const std::string &log, RunState &st, Sink sink)
{
	ScanResult res;
	bool every = sink.every_line;
	unsigned long long lineno = 0;
	// Findings between chunks wait here until the scan passes their place.
	std::vector<Pending> pending;
	// Hands over, in order of offset, the findings that lie before upto; false means the sink
	// stopped the scan. Called with a chunk's start, it leaves a finding inside that chunk until
	// the chunk's own event is out.
	auto flush = [&](size_t upto) {
		std::stable_sort(pending.begin(), pending.end(),
		                 [](const Pending &a, const Pending &b) { return a.at < b.at; });
		size_t n = 0;
		for (; n < pending.size() && pending[n].at < upto; n++)
			if (!sink.take(sink.ctx, pending[n].ev, st)) {
				res.stopped = true;
				return false;
			}
		pending.erase(pending.begin(), pending.begin() + long(n));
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
			if (!flush(cs))
				return res;
			// What a 255-byte fgets() delivers: the chunk up to its NUL.
			char line[256];
			std::memcpy(line, log.data() + cs, ce - cs);
			line[ce - cs] = 0;
			size_t view = std::strlen(line);
			Event ev;
			ev.offset = cs;
			bool whole = false, seen = false;
			// This looks at the log's bytes, whereas strstr() below ends at a NUL; a marker behind
			// a NUL is thus whole but not seen.
			for (size_t o : closes)
				if (o >= cs && o + CLOSE_LEN <= ce)
					whole = true;
			char *p;
			// The closing marker is tested first, so a chunk that also holds a norm or time marker
			// counts as a case only. The fields are searched from the chunk's start, before the
			// marker as well as after it.
			if ((p = std::strstr(line, CLOSE))) {
				seen = true;
				ev.kind = EV_CASE;
				ev.text = log.data() + cs;
				ev.text_len = view;
				const char *stop = nullptr;
				if ((p = std::strstr(line, "NRM="))) {
					ev.fields |= 1u << FIELD_NRM;
					// A field without a readable number still sets its bit, but the target of an
					// earlier case stays in force.
					if (model_lf(p + 4, &st.target_nrm, &stop) && fortran(stop))
						ev.findings |= F_FORTRAN;
				}
				if ((p = std::strstr(line, "EPS="))) {
					ev.fields |= 1u << FIELD_EPS;
					if (model_lf(p + 4, &st.target_eps, &stop) && fortran(stop))
						ev.findings |= F_FORTRAN;
				}
				if (!st.norm_set)
					ev.findings |= F_STALE_NORM;
				// Each case uses up the norm, so a second case with no new norm between them is
				// flagged as stale, though judged by the same value.
				st.norm_set = false;
				ev.judgement = judge(st.norm, st.target_nrm, st.target_eps);
				st.verdict = ev.judgement.verdict;
			} else if ((p = std::strstr(line, "(NRM,RELC)")) ||
			           (p = std::strstr(line, "Check NRM="))) {
				ev.kind = EV_NORM;
				// Skips to the first byte that can start a number, so an unsigned "nan" is passed
				// over while "-nan" is read.
				while (*p && !std::strchr("+-.0123456789", *p))
					p++;
				const char *stop = nullptr;
				if (model_lf(p, &st.f, &stop) != 1)
					ev.findings |= F_NO_NUMBER;
				else if (fortran(stop))
					ev.findings |= F_FORTRAN;
				// A zero leaves the earlier norm in place. Without the test of stop, a line with
				// no number would take the old st.f again as a new norm.
				if (stop && st.f != 0) {
					st.norm = st.f;
					st.norm_set = true;
				}
			} else if ((p = std::strstr(line, "(CPU,REAL):"))) {
				ev.kind = EV_TIME;
				const char *stop = nullptr;
				if (model_lf(p + 11, &st.CPUT, &stop) && fortran(stop))
					ev.findings |= F_FORTRAN;
			}
			if (whole && !seen) {
				ev.findings |= F_MARKER_HIDDEN;
				if (ev.kind == EV_NONE)
					ev.kind = EV_MARKER;
			}
			if (ev.kind == EV_CASE && every && (cs > ls || ce < content)) {
				// A closing chunk of a longer line: the fields of its
				// line that lie outside it.
				unsigned before = 0;
				// The limit cs + 3 lets in a four-byte field that straddles the chunk's start: one
				// at cs - 1 ends exactly there.
				for (int k = 0; k < FIELDS; k++)
					for (size_t o : places(log, ls, std::min(cs + 3, content),
					                       field_text[k]))
						if (o < cs)
							before |= 1u << k;
				ev.outside = before & ~ev.fields;
				if (ev.outside)
					ev.findings |= F_FIELD_OUTSIDE;
				unsigned missing = ~(ev.fields | before) & ((1u << FIELDS) - 1);
				if (log[ce - 1] != '\n' && missing) {
					// It takes over the search of an earlier closing
					// chunk of its line.
					pending.erase(std::remove_if(pending.begin(), pending.end(),
					                             [](const Pending &e) {
						                             return e.ev.kind ==
						                                    EV_FIELD;
					                             }),
					              pending.end());
					// Finds the nearest missing field after the chunk, SIZE_MAX meaning none. The
					// search starts at ce - 3, the first place from which a four-byte field runs
					// past the chunk's end.
					Pending after{SIZE_MAX, Event{}};
					for (int k = 0; k < FIELDS; k++)
						if (missing & (1u << k))
							for (size_t o : places(log, ce - 3, content,
							                       field_text[k]))
								if (o < after.at) {
									after.at = o;
									after.ev.outside = 1u << k;
								}
					if (after.at != SIZE_MAX) {
						after.ev.kind = EV_FIELD;
						after.ev.findings = F_FIELD_OUTSIDE;
						after.ev.offset = after.at;
						after.ev.line = lineno;
						pending.push_back(after);
					}
				}
			}
			if (ev.kind == EV_CASE || (every && (ev.kind != EV_NONE || ev.findings))) {
				ev.line = every ? lineno : 0;
				if (!sink.take(sink.ctx, ev, st)) {
					res.stopped = true;
					return res;
				}
			}
		}
		// Empties the list before the next line, so a finding comes out ahead of the events of
		// later lines.
		if (!flush(SIZE_MAX))
			return res;
		ls = le;
	}
	res.stop = log.size();
	return res;
}

namespace
{

// Records every event; stops at the first failing case unless all.
struct Recorder {
	Outcome *out;
	bool all;
};

bool record(void *ctx, const Event &ev, const RunState &st)
{
	Recorder &r = *static_cast<Recorder *>(ctx);
	Seen seen{ev, ev.text ? std::string(ev.text, ev.text_len) : std::string(), st};
	// The pointer leads into the log, which the record may outlive; seen.text already holds the
	// copy.
	seen.ev.text = nullptr;
	r.out->events.push_back(seen);
	if (ev.kind != EV_CASE || ev.judgement.verdict)
		return true;
	if (!r.out->failed) {
		r.out->failed = true;
		r.out->message = failure_message(ev, st);
	}
	// Returning false ends the scan at this case; with all set it goes on, but the message stays
	// that of the first failure.
	return r.all;
}

Outcome finish(Outcome out, const ScanResult &res, const RunState &st)
{
	out.verdict = st.verdict;
	out.CPUT = st.CPUT;
	out.stop = (long long)res.stop;
	return out;
}

} // namespace

Outcome model_scan(const std::string &log, bool every_line, bool all)
{
	Outcome out;
	Recorder r{&out, all};
	RunState st;
	ScanResult res = model_scan_to(log, st, Sink{record, &r, every_line});
	return finish(out, res, st);
}

Outcome fast_scan(const std::string &log, size_t block, bool every_line, bool all)
{
	Outcome out;
	Recorder r{&out, all};
	RunState st;
	ScanResult res =
	    scan_bytes(log.data(), log.size(), st, Sink{record, &r, every_line}, block);
	return finish(out, res, st);
}
