#include "judge.h"

#include "compare.h"
#include "number.h"
#include "number_text.h"
#include "policy.h"
#include "report_name.h"
#include "word.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace
{

// A number that stops right before a Fortran exponent ("1.0D-06") was read
// without it: the 'D' and what follows are not part of a C number.
bool fortran_exponent(const char *stop, const char *end)
{
	if (end - stop < 2)
		return false;
	char c = stop[1];
	return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

bool hex_digit(char c)
{
	char l = char(c | 0x20);
	return (c >= '0' && c <= '9') || (l >= 'a' && l <= 'f');
}

// A number read from begin that stops at the 'x' of "0x" followed by a
// hexadecimal digit, or a point and one, was read as its 0 alone: strtod
// would take it as hexadecimal.
bool hex_form(const char *begin, const char *stop, const char *end)
{
	const char *p = begin;
	while (p < stop && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
		p++;
	p += p < stop && (*p == '+' || *p == '-');
	if (p + 1 != stop || *p != '0' || (*stop | 0x20) != 'x')
		return false;
	return (end - stop >= 2 && hex_digit(stop[1])) ||
	       (end - stop >= 3 && stop[1] == '.' && hex_digit(stop[2]));
}

[[gnu::cold]] [[gnu::noinline]] unsigned odd_end(const char *begin, const char *stop,
                                                 const char *end)
{
	if ((*stop | 0x20) == 'd')
		return fortran_exponent(stop, end) ? unsigned(F_FORTRAN) : 0u;
	return hex_form(begin, stop, end) ? unsigned(F_HEX) : 0u;
}

// Whether a number read up to stop, in a view that ends at end, may be a
// finding's: a letter follows it that starts a Fortran exponent or ends the
// 0 of a hexadecimal form, and a byte after that. Rarely so.
inline bool odd_stop(const char *stop, const char *end)
{
	char c = char(*stop | 0x20);
	return end - stop >= 2 && (c == 'd' || c == 'x');
}

// The finding of the number read from begin to stop, if any.
inline unsigned number_finding(const char *begin, const char *stop, const char *end)
{
	return stop && odd_stop(stop, end) ? odd_end(begin, stop, end) : 0;
}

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

// The low n bytes of a word (n from 0 to 8).
std::uint64_t low_bytes(size_t n)
{
	return n < 8 ? (std::uint64_t(1) << (8 * n)) - 1 : ~std::uint64_t(0);
}

// Whether the bytes at s, of which memo.len lie before the chunk's end,
// begin with the memo's text; two words, as the bytes after a chunk are
// readable, and a third for a text written in full.
bool same_text(const char *s, const FieldMemo &memo)
{
	std::uint64_t x = (load_le64(s) ^ memo.text[0]) & low_bytes(memo.len);
	std::uint64_t y =
	    (load_le64(s + 8) ^ memo.text[1]) & low_bytes(memo.len - std::min<size_t>(memo.len, 8));
	if (memo.len > 16)
		y |= (load_le64(s + 16) ^ memo.text[2]) & low_bytes(memo.len - 16);
	return (x | y) == 0;
}

// Reads the number at s, the text of a field, into v; returns where it
// stopped, or nullptr. A text equal to the one converted last, up to where
// that number ended, has its value.
const char *read_field(const char *s, const char *end, double &v, FieldMemo &memo)
{
	size_t n = memo.len;
	if (n && size_t(end - s) >= n && same_text(s, memo) && ends_number(s + n, end)) {
		v = memo.value;
		return s + n;
	}
	const char *stop = read_padded_number(s, end, v);
	if (stop && size_t(stop - s) <= sizeof memo.text) {
		memo.len = size_t(stop - s);
		memo.text[0] = load_le64(s);
		memo.text[1] = load_le64(s + 8);
		memo.text[2] = memo.len > 16 ? load_le64(s + 16) : 0;
		memo.value = v;
	}
	return stop;
}

// The three bytes of a field's name before its '=', as a little-endian
// number.
constexpr std::uint32_t field_tag(Field k)
{
	return std::uint32_t((unsigned char)field_text[k][0]) |
	       std::uint32_t((unsigned char)field_text[k][1]) << 8 |
	       std::uint32_t((unsigned char)field_text[k][2]) << 16;
}

// Where a closing chunk's fields were read: each one's name, and where its
// number stopped (null where it did not read).
struct FieldsAt {
	const char *name[FIELDS];
	const char *stop[FIELDS];
};

// Reads the first "NRM=" and the first "EPS=" of a closing chunk, found in
// one pass over its '=' bytes from from on; '=' is rarer than the fields'
// first letters. A number's text holds no '=', so the search goes on after
// the number of a field.
void read_fields(const char *from, const char *end, RunState &st, Event &ev, FieldsAt &at)
{
	static_assert(FIELDS == 2 && FIELD_LEN == 4, "two fields of three letters and '='");
	const unsigned all = (1u << FIELDS) - 1;
	for (const char *q = from; (q = find_equals(q, end)) < end;) {
		std::uint32_t tag = std::uint32_t(load_le64(q - (FIELD_LEN - 1))) & 0xFFFFFF;
		Field k = tag == field_tag(FIELD_NRM)   ? FIELD_NRM
		          : tag == field_tag(FIELD_EPS) ? FIELD_EPS
		                                        : FIELDS;
		if (k == FIELDS || ev.fields & (1u << k)) {
			q++;
			continue;
		}
		ev.fields |= 1u << k;
		const char *stop = k == FIELD_EPS
		                       ? read_field(q + 1, end, st.target_eps, st.eps_memo)
		                       : read_padded_number(q + 1, end, st.target_nrm);
		at.name[k] = q + 1 - FIELD_LEN;
		at.stop[k] = stop;
		if (!stop) {
			ev.unread |= 1u << k;
			ev.findings |= F_FIELD_UNREAD;
		} else if (odd_stop(stop, end)) {
			ev.findings |= odd_end(q + 1, stop, end);
		}
		if (ev.fields == all)
			break;
		q = stop ? stop : q + 1;
	}
}

// A norm line, read at once: zero never replaces the norm.
void read_norm(const char *p, const char *end, RunState &st, Event &ev)
{
	ev.kind = EV_NORM;
	p = norm_number(p, end);
	const char *stop = read_padded_number(p, end, st.f);
	if (!stop)
		ev.findings |= F_NO_NUMBER;
	else if (odd_stop(stop, end))
		ev.findings |= odd_end(p, stop, end);
	if (stop && st.f != 0) {
		st.norm = st.f;
		st.norm_set = true;
	}
}

// A time line, read at once: the first number after the marker.
void read_time(const char *p, const char *end, RunState &st, Event &ev)
{
	ev.kind = EV_TIME;
	st.time_seen = true;
	ev.findings |= number_finding(p, read_padded_number(p, end, st.CPUT), end);
}

// How many of the eight bytes from p are digits, the first ones.
int digits_at(const char *p)
{
	std::uint64_t w = load_le64(p);
	std::uint64_t x =
	    ((w + 0x4646464646464646) | (w - 0x3030303030303030)) & 0x8080808080808080;
	return x ? lowest_bit(x) / 8 : 8;
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// Past the digits from p, but not past end.
const char *skip_digits(const char *p, const char *end)
{
	int n;
	while ((n = digits_at(p)) == 8 && end - p > 8)
		p += 8;
	return std::min(p + n, end);
}

// Whether the number at p surely reads, and stops before anything but a
// Fortran exponent or a hexadecimal form: it starts with a digit, or with a
// sign or a point and a digit. A decimal's end is found without its value.
bool reads_plainly(const char *p, const char *end)
{
	if (!starts_plainly(p, end))
		return false;
	const char *q = skip_digits(p + (p[0] == '+' || p[0] == '-'), end);
	if (q < end && *q == '.')
		q = skip_digits(q + 1, end);
	if (end - q >= 2 && (*q == 'e' || *q == 'E')) {
		const char *r = q + 1 + (q[1] == '+' || q[1] == '-');
		if (r < end && is_digit(*r))
			q = skip_digits(r, end);
	}
	return q == end || (*q != 'D' && *q != 'd' && *q != 'x' && *q != 'X');
}

// A case judged by the log's policy: its settings by its name (which the
// rules of its log need only where they tell its cases apart), skipped, or
// judged with their tolerance and floor. The run state's tolerance, which
// carries over, is the log's still.
[[gnu::noinline]] void judge_by_policy(const char *p, size_t len, const char *marker,
                                       const FieldsAt &at, RunState &st, Event &ev)
{
	LogPolicy &lp = *st.policy;
	const CaseSettings *settings;
	while (len > 0 && (p[len - 1] == '\n' || p[len - 1] == '\r'))
		len--;
	std::string_view text(p, len), name;
	// Where the text is laid out plainly its name is told from where its
	// fields were read.
	PlainName plain = NAME_ASK;
	const unsigned all = (1u << FIELDS) - 1;
	if (!lp.constant && marker == p && ev.fields == all && at.stop[0] && at.stop[1]) {
		int a = at.name[0] < at.name[1] ? 0 : 1, b = 1 - a;
		const char *mark_end = p + markers[END_TEST_CASE].len, *end = p + len;
		// Most closing lines: the marker and the fields, a space apart.
		if (*mark_end == ' ' && at.name[a] == mark_end + 1 && at.stop[a] < end &&
		    *at.stop[a] == ' ' && at.name[b] == at.stop[a] + 1 && at.stop[b] == end)
			plain = NAME_NONE;
		else
			plain = plain_name(text, {size_t(at.name[a] - p), size_t(at.stop[a] - p)},
			                   {size_t(at.name[b] - p), size_t(at.stop[b] - p)}, name);
	}
	if (lp.constant) {
		settings = &policy_case(lp, std::string_view(), st.target_eps);
	} else if (plain == NAME_NONE) {
		settings = &policy_nameless_case(lp, st.target_eps);
	} else if (plain == NAME_VIEW) {
		settings =
		    &policy_case(lp, name, size_t(name.data() + name.size() - p), st.target_eps);
	} else {
		case_name(lp.name, text);
		settings = lp.name.empty() ? &policy_nameless_case(lp, st.target_eps)
		                           : &policy_case(lp, lp.name, st.target_eps);
	}
	const CaseSettings &s = *settings;
	ev.settings = &s;
	ev.judgement =
	    s.skip ? Judgement{1, RULE_SKIP, 0} : judge(st.norm, st.target_nrm, s.eps, s.atol);
}

} // namespace

const char *plain_number(Marker m, const char *after, const char *end)
{
	const char *p = m == CPU_REAL ? skip_blanks(after, end) : norm_number(after, end);
	return reads_plainly(p, end) ? p : nullptr;
}

void close_test_case(const char *p, size_t len, const char *marker, RunState &st, Event &ev)
{
	ev.kind = EV_CASE;
	ev.text = p;
	ev.text_len = len;
	// The marker holds no '='; the bytes before it may hold a field.
	const char *from = marker == p ? p + markers[END_TEST_CASE].len : p + FIELD_LEN - 1;
	FieldsAt at{};
	read_fields(from, p + len, st, ev, at);
	if (!st.norm_set)
		ev.findings |= F_STALE_NORM;
	st.norm_set = false;
	if (st.policy)
		judge_by_policy(p, len, marker, at, st, ev);
	else
		ev.judgement = judge(st.norm, st.target_nrm, st.target_eps);
	st.verdict = ev.judgement.verdict;
}

void judge_chunk(const char *p, const Chunk &ch, RunState &st, Event &ev)
{
	// What lies beyond the view is not there for the string routines.
	const char *end = p + ch.view;
	if (ch.hidden_end && !ch.first[END_TEST_CASE])
		ev.findings |= F_MARKER_HIDDEN;
	Marker top = top_marker(ch);
	if (top == NO_MARKER) {
		if (ev.findings & F_MARKER_HIDDEN)
			ev.kind = EV_MARKER;
		return;
	}
	if (top == END_TEST_CASE) {
		close_test_case(p, ch.view, ch.first[END_TEST_CASE], st, ev);
		return;
	}
	const char *after = ch.first[top] + markers[top].len;
	if (top == CPU_REAL)
		read_time(after, end, st, ev);
	else
		read_norm(after, end, st, ev);
}
