#include "line_watch.h"

#include "markers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace
{

// The fields in mask that lie wholly in [p, end): a bit for each, the first
// of each kind; *last, where given, is where the last of them found starts.
unsigned fields_in(const char *p, const char *end, unsigned mask, const char **last = nullptr)
{
	unsigned found = 0;
	for (const char *q = p + FIELD_LEN - 1; q < end && (mask & ~found); q++) {
		q = static_cast<const char *>(std::memchr(q, '=', size_t(end - q)));
		if (!q)
			break;
		for (int k = 0; k < FIELDS; k++)
			if ((mask & ~found & (1u << k)) &&
			    std::memcmp(q - (FIELD_LEN - 1), field_text[k], FIELD_LEN - 1) == 0) {
				found |= 1u << k;
				if (last)
					*last = q - (FIELD_LEN - 1);
			}
	}
	return found;
}

// The longest marker: one that straddles the end of what was passed over
// starts within this many bytes before it.
constexpr size_t longest_marker()
{
	size_t n = 0;
	for (const MarkerFacts &m : markers)
		n = std::max(n, m.len);
	return n;
}

// Whether [p, end) holds any marker, as plain text.
bool holds_marker(const char *p, const char *end)
{
	std::string_view s(p, size_t(end - p));
	for (const MarkerFacts &m : markers)
		if (s.find(std::string_view(m.text, m.len)) != std::string_view::npos)
			return true;
	return false;
}

} // namespace

size_t watch_search(LineWatch &w, const char *buf, size_t to, size_t avail, bool ends)
{
	// The closing line goes on to its LF; a field may straddle where the
	// last pass ended.
	// A field that starts before to is found now, whole from the bytes
	// after it where the window has them, so that it comes before what
	// starts at to.
	size_t from = w.pos, ended = SIZE_MAX;
	const void *lf = std::memchr(buf + from, '\n', to - from);
	size_t stop =
	    lf ? size_t(static_cast<const char *>(lf) - buf) : std::min(to + FIELD_LEN - 1, avail);
	size_t back = from < FIELD_LEN - 1 ? 0 : from - (FIELD_LEN - 1);
	size_t start = std::max(back, w.search_from);
	const char *last = nullptr;
	w.found |= fields_in(buf + start, buf + stop, w.asked & ~w.found, &last);
	// The last field is found in the pass that ends the search.
	if (w.found == w.asked)
		ended = size_t(last - buf);
	else if (lf)
		ended = stop;
	else if (ends)
		ended = to;
	w.open = ended == SIZE_MAX;
	return ended;
}

unsigned fields_behind_nul(const char *buf, size_t nul, size_t ce, unsigned mask)
{
	return fields_in(buf + nul + 1, buf + ce, mask);
}

unsigned fields_before(const LineWatch &w, const char *buf, size_t cs)
{
	if (w.line_from >= cs)
		return w.gone;
	return w.gone | fields_in(buf + w.line_from, buf + cs + FIELD_LEN - 1, (1u << FIELDS) - 1);
}

bool want_fields(LineWatch &w, const char *buf, size_t ce, unsigned have)
{
	unsigned missing = ~have & ((1u << FIELDS) - 1);
	if (buf[ce - 1] == '\n' || !missing)
		return false;
	w.open = true;
	w.asked = missing;
	w.found = 0;
	w.search_from = ce - (FIELD_LEN - 1);
	w.case_line = w.lines + 1;
	return true;
}

void watch_drop(LineWatch &w, const char *buf, size_t drop)
{
	if (w.line_from < drop) {
		w.gone |= fields_in(buf + w.line_from, buf + w.pos, (1u << FIELDS) - 1);
		w.marker_gone = w.marker_gone || holds_marker(buf + w.line_from, buf + w.pos);
		// A field or a marker may straddle the end of what was passed over;
		// the bytes looked at again only find what was found.
		w.line_from = w.pos - std::min(w.pos, longest_marker() - 1);
		if (w.line_from < drop)
			w.line_from = drop;
	}
	w.line_from -= drop;
	w.pos -= drop;
	w.search_from -= std::min(w.search_from, drop);
}

unsigned long long open_marker_line(const LineWatch &w, const char *buf)
{
	// A line end last leaves nothing after it.
	if (w.line_from >= w.pos)
		return 0;
	return w.marker_gone || holds_marker(buf + w.line_from, buf + w.pos) ? w.lines + 1 : 0;
}
