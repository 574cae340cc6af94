#include "chunk.h"

#include "compare.h"
#include "format.h"
#include "number.h"

#include <cstring>

namespace
{

// A number that stops right before a Fortran exponent ("1.0D-06") was read
// without it: the 'D' and what follows are not part of a C number.
bool fortran_exponent(const char *stop, const char *end)
{
	if (!stop || end - stop < 2 || (*stop != 'D' && *stop != 'd'))
		return false;
	char c = stop[1];
	return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

// Reads the number after the first occurrence of a field ("NRM=") into v.
// Fields end in '=', which is rarer than their first letters.
void read_field(const char *p, const char *end, Field field, double &v, Event &ev)
{
	const char *text = field_text[field];
	for (const char *q = p + 3; q < end; q++) {
		q = static_cast<const char *>(std::memchr(q, '=', size_t(end - q)));
		if (!q)
			return;
		if (std::memcmp(q - 3, text, 3) == 0) {
			ev.fields |= 1u << field;
			if (fortran_exponent(read_number(q + 1, end, v), end))
				ev.findings |= F_FORTRAN;
			return;
		}
	}
}

// A norm line: walk from the marker to the first sign, point or digit and
// read the number there; zero never replaces the norm. No byte of the
// markers stops the walk, so it starts right after the marker.
void read_norm(const char *p, const char *end, RunState &st, Event &ev)
{
	ev.kind = EV_NORM;
	while (p < end && !(*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')))
		p++;
	const char *stop = read_number(p, end, st.f);
	if (!stop)
		ev.findings |= F_NO_NUMBER;
	else if (fortran_exponent(stop, end))
		ev.findings |= F_FORTRAN;
	if (stop && st.f != 0) {
		st.norm = st.f;
		st.norm_set = true;
	}
}

void close_test_case(const char *p, size_t len, RunState &st, Event &ev)
{
	const char *end = p + len;
	ev.kind = EV_CASE;
	ev.text = p;
	ev.text_len = len;
	read_field(p, end, FIELD_NRM, st.target_nrm, ev);
	read_field(p, end, FIELD_EPS, st.target_eps, ev);
	if (!st.norm_set)
		ev.findings |= F_STALE_NORM;
	st.norm_set = false;
	ev.judgement = judge(st.norm, st.target_nrm, st.target_eps);
	st.verdict = ev.judgement.verdict;
}

} // namespace

void handle_chunk(const char *p, const Chunk &ch, RunState &st, Event &ev)
{
	// What lies beyond the view is not there for the string routines.
	const char *end = p + ch.view;
	const char *first[NO_MARKER];
	for (int k = 0; k < NO_MARKER; k++)
		first[k] = ch.first[k] && ch.first[k] < end ? ch.first[k] : nullptr;
	if (ch.first[END_TEST_CASE] && !first[END_TEST_CASE])
		ev.findings |= F_MARKER_HIDDEN;
	if (first[END_TEST_CASE])
		close_test_case(p, ch.view, st, ev);
	else if (first[NRM_RELC])
		read_norm(first[NRM_RELC] + marker_text[NRM_RELC].len, end, st, ev);
	else if (first[CHECK_NRM])
		read_norm(first[CHECK_NRM] + marker_text[CHECK_NRM].len, end, st, ev);
	else if (first[CPU_REAL]) {
		ev.kind = EV_TIME;
		if (fortran_exponent(
		        read_number(first[CPU_REAL] + marker_text[CPU_REAL].len, end, st.CPUT),
		        end))
			ev.findings |= F_FORTRAN;
	} else if (ev.findings & F_MARKER_HIDDEN) {
		ev.kind = EV_MARKER;
	}
}

std::string failure_message(const Event &ev, const RunState &st)
{
	size_t n = ev.text_len;
	while (n > 0 && (ev.text[n - 1] == '\n' || ev.text[n - 1] == '\r'))
		n--;
	std::string message = "[FAILED]: ";
	message.append(ev.text, n);
	message += ", Computed NRM=" + format_g(st.norm) + ": ";
	return message;
}
