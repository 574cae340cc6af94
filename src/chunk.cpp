#include "chunk.h"

#include "compare.h"
#include "format.h"
#include "number.h"
#include "word.h"

#include <cstring>
#include <string_view>

namespace
{

// The first '=' in [p, end), eight bytes at a time; end when there is none.
const char *find_equals(const char *p, const char *end)
{
	const std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
	for (; end - p >= 8; p += 8) {
		std::uint64_t x = load_le64(p) ^ (ones * '=');
		// The lowest byte flagged is the first '=' (the flags above it
		// may be false).
		std::uint64_t z = (x - ones) & ~x & high;
		if (z)
			return p + lowest_bit(z) / 8;
	}
	while (p < end && *p != '=')
		p++;
	return p;
}

// No number's text holds white space: a number followed by one ends there.
bool ends_number(const char *p, const char *end)
{
	return p == end || *p == ' ' || (*p >= '\t' && *p <= '\r');
}

// Whether the bytes at s begin with the memo's text; a word at a time, as
// the bytes after a chunk are readable.
bool same_text(const char *s, const FieldMemo &memo)
{
	std::uint64_t diff = 0;
	for (size_t i = 0; i < memo.len; i += 8) {
		std::uint64_t x = load_le64(s + i) ^ load_le64(memo.text + i);
		diff |=
		    memo.len - i >= 8 ? x : x & ((std::uint64_t(1) << (8 * (memo.len - i))) - 1);
	}
	return diff == 0;
}

// Reads the number at s, the text of a field, into v. A text equal to the
// one converted last, up to where that number ended, has its value.
void read_field(const char *s, const char *end, double &v, FieldMemo &memo)
{
	size_t n = memo.len;
	if (n && size_t(end - s) >= n && same_text(s, memo) && ends_number(s + n, end)) {
		v = memo.value;
		return;
	}
	const char *stop = read_padded_number(s, end, v);
	if (stop && size_t(stop - s) <= sizeof memo.text) {
		memo.len = size_t(stop - s);
		std::memcpy(memo.text, s, memo.len);
		memo.value = v;
	}
}

// The first "NRM=" and the first "EPS=" of a closing chunk, found in one
// pass over its '=' bytes; '=' is rarer than the fields' first letters.
void read_fields(const char *p, const char *end, RunState &st)
{
	const char *nrm = nullptr, *eps = nullptr;
	for (const char *q = p + 3; (!nrm || !eps) && (q = find_equals(q, end)) < end; q++) {
		if (!nrm && std::memcmp(q - 3, "NRM", 3) == 0)
			nrm = q + 1;
		else if (!eps && std::memcmp(q - 3, "EPS", 3) == 0)
			eps = q + 1;
	}
	if (nrm)
		read_field(nrm, end, st.target_nrm, st.nrm_memo);
	if (eps)
		read_field(eps, end, st.target_eps, st.eps_memo);
}

// Keeps the number at p as the text that value stands for, or, where its
// kind cannot be told without it, converts it at once. Returns false when
// there is no number at p.
bool defer(const char *p, const char *end, double &value, Deferred &text, bool &zero)
{
	NumberProbe probe = probe_number(p, end);
	zero = probe.kind == ZERO;
	switch (probe.kind) {
	case NO_NUMBER:
		return false;
	case ZERO:
		value = probe.negative ? -0.0 : 0.0;
		text = Deferred{};
		return true;
	case NONZERO:
		text = Deferred{p, end};
		return true;
	case UNSURE:
		break;
	}
	if (!read_padded_number(p, end, value))
		return false;
	zero = value == 0;
	text = Deferred{};
	return true;
}

// A norm line: walk from the marker to the first sign, point or digit and
// read the number there; zero never replaces the norm. No byte of the
// markers stops the walk, so it starts right after the marker.
void read_norm(const char *p, const char *end, RunState &st)
{
	while (p < end && !(*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')))
		p++;
	double f;
	Deferred text;
	bool zero;
	if (!defer(p, end, f, text, zero))
		return;
	if (zero) {
		st.f = f;
		st.f_deferred = false;
	} else if (text.p) {
		st.norm_text = text;
		st.f_deferred = true;
	} else {
		st.f = st.norm = f;
		st.norm_text = Deferred{};
		st.f_deferred = false;
	}
}

// A time line: the first number after the marker.
void read_time(const char *p, const char *end, RunState &st)
{
	double t;
	Deferred text;
	bool zero;
	if (!defer(p, end, t, text, zero))
		return;
	st.cput_text = text;
	if (!text.p)
		st.CPUT = t;
}

void settle_norm(RunState &st)
{
	if (st.norm_text.p) {
		read_padded_number(st.norm_text.p, st.norm_text.end, st.norm);
		if (st.f_deferred)
			st.f = st.norm;
		st.norm_text = Deferred{};
		st.f_deferred = false;
	}
}

bool close_test_case(std::string_view text, RunState &st, std::string &message)
{
	const char *end = text.data() + text.size();
	read_fields(text.data(), end, st);
	settle_norm(st);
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

void settle(RunState &st)
{
	settle_norm(st);
	if (st.cput_text.p) {
		read_padded_number(st.cput_text.p, st.cput_text.end, st.CPUT);
		st.cput_text = Deferred{};
	}
}

bool handle_chunk(const char *p, const Chunk &ch, RunState &st, std::string &message)
{
	// What lies beyond the view is not there for the string routines.
	const char *end = p + ch.view;
	const char *const *first = ch.first;
	if (first[END_TEST_CASE])
		return close_test_case(std::string_view(p, ch.view), st, message);
	if (first[NRM_RELC])
		read_norm(first[NRM_RELC] + markers[NRM_RELC].len, end, st);
	else if (first[CHECK_NRM])
		read_norm(first[CHECK_NRM] + markers[CHECK_NRM].len, end, st);
	else if (first[CPU_REAL])
		read_time(first[CPU_REAL] + markers[CPU_REAL].len, end, st);
	return false;
}
