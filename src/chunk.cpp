#include "chunk.h"

#include "compare.h"
#include "format.h"
#include "number.h"

#include <cstring>
#include <string_view>

namespace
{

// Reads the number after the first occurrence of a field ("NRM=") into v.
// Fields end in '=', which is rarer than their first letters.
void read_field(const char *p, const char *end, const char (&field)[5], double &v)
{
	for (const char *q = p + 3; q < end; q++) {
		q = static_cast<const char *>(std::memchr(q, '=', size_t(end - q)));
		if (!q)
			return;
		if (std::memcmp(q - 3, field, 3) == 0) {
			read_number(q + 1, end, v);
			return;
		}
	}
}

// A norm line: walk from the marker to the first sign, point or digit and
// read the number there; zero never replaces the norm. No byte of the
// markers stops the walk, so it starts right after the marker.
void read_norm(const char *p, const char *end, RunState &st)
{
	while (p < end && !(*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')))
		p++;
	if (read_number(p, end, st.f) && st.f != 0)
		st.norm = st.f;
}

bool close_test_case(std::string_view text, RunState &st, std::string &message)
{
	const char *end = text.data() + text.size();
	read_field(text.data(), end, "NRM=", st.target_nrm);
	read_field(text.data(), end, "EPS=", st.target_eps);
	st.verdict = compare(st.norm, st.target_nrm, st.target_eps);
	if (st.verdict)
		return false;
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
		text.remove_suffix(1);
	message = "[FAILED]: ";
	message.append(text);
	message += ", Computed NRM=" + format_g(st.norm) + ": ";
	return true;
}

} // namespace

bool handle_chunk(const char *p, const Chunk &ch, RunState &st, std::string &message)
{
	// What lies beyond the view is not there for the string routines.
	const char *end = p + ch.view;
	const char *first[NO_MARKER];
	for (int k = 0; k < NO_MARKER; k++)
		first[k] = ch.first[k] && ch.first[k] < end ? ch.first[k] : nullptr;
	if (first[END_TEST_CASE])
		return close_test_case(std::string_view(p, ch.view), st, message);
	if (first[NRM_RELC])
		read_norm(first[NRM_RELC] + marker_text[NRM_RELC].len, end, st);
	else if (first[CHECK_NRM])
		read_norm(first[CHECK_NRM] + marker_text[CHECK_NRM].len, end, st);
	else if (first[CPU_REAL])
		read_number(first[CPU_REAL] + marker_text[CPU_REAL].len, end, st.CPUT);
	return false;
}
