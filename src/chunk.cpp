#include "chunk.h"

#include "compare.h"
#include "format.h"
#include "number.h"

#include <cstring>
#include <string_view>

const MarkerText marker_text[NO_MARKER] = {
    {"END TEST CASE", 13, 9},
    {"(NRM,RELC)", 10, 8},
    {"Check NRM=", 10, 0},
    {"(CPU,REAL):", 11, 1},
};

Marker marker_at(const char *c, const char *lo, const char *hi)
{
	for (int k = 0; k < NO_MARKER; k++) {
		const MarkerText &m = marker_text[k];
		if (size_t(c - lo) < m.c_at)
			continue;
		const char *s = c - m.c_at;
		if (size_t(hi - s) >= m.len && std::memcmp(s, m.text, m.len) == 0)
			return Marker(k);
	}
	return NO_MARKER;
}

namespace
{

// The first occurrence of each marker in the text [p, end); nullptr where
// there is none.
void find_markers(const char *p, const char *end, const char *first[NO_MARKER])
{
	for (int k = 0; k < NO_MARKER; k++)
		first[k] = nullptr;
	for (const char *c = p; c < end; c++) {
		c = static_cast<const char *>(std::memchr(c, 'C', size_t(end - c)));
		if (!c)
			break;
		Marker k = marker_at(c, p, end);
		if (k != NO_MARKER && !first[k])
			first[k] = c - marker_text[k].c_at;
	}
}

// Reads the number after the first occurrence of field ("NRM=") into v.
void read_field(std::string_view text, std::string_view field, double &v)
{
	size_t at = text.find(field);
	if (at != std::string_view::npos)
		read_number(text.data() + at + field.size(), text.data() + text.size(), v);
}

// A norm line: walk from the marker to the first sign, point or digit and
// read the number there; zero never replaces the norm.
void read_norm(const char *p, const char *end, RunState &st)
{
	while (p < end && !(*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')))
		p++;
	if (read_number(p, end, st.f) && st.f != 0)
		st.norm = st.f;
}

bool close_test_case(std::string_view text, RunState &st, std::string &message)
{
	read_field(text, "NRM=", st.target_nrm);
	read_field(text, "EPS=", st.target_eps);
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

bool handle_chunk(const char *chunk, size_t n, RunState &st, std::string &message)
{
	// A NUL ends what the chunk shows, as it would end a C string.
	const void *nul = std::memchr(chunk, 0, n);
	const char *end = nul ? static_cast<const char *>(nul) : chunk + n;
	const char *first[NO_MARKER];
	find_markers(chunk, end, first);
	if (first[END_TEST_CASE])
		return close_test_case(std::string_view(chunk, size_t(end - chunk)), st, message);
	if (first[NRM_RELC])
		read_norm(first[NRM_RELC], end, st);
	else if (first[CHECK_NRM])
		read_norm(first[CHECK_NRM], end, st);
	else if (first[CPU_REAL])
		read_number(first[CPU_REAL] + marker_text[CPU_REAL].len, end, st.CPUT);
	return false;
}
