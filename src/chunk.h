#ifndef NORMCHECK_CHUNK_H
#define NORMCHECK_CHUNK_H

#include "compare.h"

#include <cstddef>
#include <cstring>
#include <string>

// The longest chunk of a line that is judged on its own: a read of 255
// bytes with room for the terminating zero.
constexpr size_t CHUNK = 254;

// The run state. Every value carries over from one test case to the next
// until a later line overwrites it.
struct RunState {
	double norm = 0.0;        // last non-zero computed norm
	double f = 0.0;           // the value just read from a norm line
	double target_nrm = 0.0;  // last "NRM=" of a closing line
	double target_eps = 1e-5; // last "EPS=" of a closing line
	double CPUT = 0.0;        // first number of the last time line
	int verdict = 0;          // result of the last acceptance test
	bool norm_set = false;    // a norm line set norm since the last closing line
};

// The four line markers, in order of precedence.
enum Marker { END_TEST_CASE, NRM_RELC, CHECK_NRM, CPU_REAL, NO_MARKER };

// Every marker holds a 'D' or an 'R', two letters rare in solver output;
// the scan looks for these anchors and checks the few it finds. at is the
// anchor's place in the marker.
struct MarkerText {
	const char *text;
	size_t len;
	size_t at;
};
inline constexpr MarkerText marker_text[NO_MARKER] = {
    {"END TEST CASE", 13, 2}, // the 'D'
    {"(NRM,RELC)", 10, 2},    // the first 'R'
    {"Check NRM=", 10, 7},
    {"(CPU,REAL):", 11, 5},
};

// The two fields of a closing line; each ends in '='.
enum Field { FIELD_NRM, FIELD_EPS, FIELDS };
inline constexpr char field_text[FIELDS][5] = {"NRM=", "EPS="};
constexpr size_t FIELD_LEN = 4;

// K when marker K has its anchor at a and lies wholly in [lo, hi); the
// length is a constant, so the compare compiles to a few loads.
template <Marker K> inline Marker marker_if(const char *a, const char *lo, const char *hi)
{
	constexpr MarkerText m = marker_text[K];
	if (size_t(a - lo) < m.at || size_t(hi - a) < m.len - m.at)
		return NO_MARKER;
	return std::memcmp(a - m.at, m.text, m.len) == 0 ? K : NO_MARKER;
}

// The marker that has its anchor at a ('D' or 'R') and lies wholly in
// [lo, hi), or NO_MARKER. The bytes after an 'R' tell its markers apart.
inline Marker marker_at(const char *a, const char *lo, const char *hi)
{
	if (*a == 'D')
		return marker_if<END_TEST_CASE>(a, lo, hi);
	if (hi - a < 3)
		return NO_MARKER;
	if (a[1] == 'E')
		return marker_if<CPU_REAL>(a, lo, hi);
	if (a[1] != 'M')
		return NO_MARKER;
	return a[2] == ',' ? marker_if<NRM_RELC>(a, lo, hi) : marker_if<CHECK_NRM>(a, lo, hi);
}

// One chunk of the log, as a 255-byte fgets() would read it: through the
// end of its line, or CHUNK bytes.
struct Chunk {
	size_t len;                   // bytes it takes from the log, LF included
	size_t view;                  // what C's string routines see: up to a NUL
	const char *first[NO_MARKER]; // first occurrence of each marker in it
};

// What a chunk told the scan: the kind of line, and what --strict would
// call a way for a broken run to pass.
// EV_MARKER: a closing marker cut by a chunk edge; EV_FIELD: a field that
// the last closing line lacked, later in its line.
enum EventKind { EV_NONE, EV_CASE, EV_NORM, EV_TIME, EV_MARKER, EV_FIELD };

enum Finding : unsigned {
	F_NO_NUMBER = 1u << 0,     // a norm line without a number that can be read
	F_FORTRAN = 1u << 1,       // a number read right before a 'D' exponent
	F_STALE_NORM = 1u << 2,    // a closing line judged on an earlier case's norm
	F_FIELD_OUTSIDE = 1u << 3, // "NRM=" or "EPS=" of its line outside the chunk
	F_MARKER_CUT = 1u << 4,    // "END TEST CASE" cut by a chunk edge
	F_MARKER_HIDDEN = 1u << 5, // "END TEST CASE" behind a NUL
};

// One judged chunk, or a finding between chunks. text, the fields read
// and the judgement are those of a closing line; line is counted only where
// the sink asks for every line.
struct Event {
	EventKind kind = EV_NONE;
	unsigned findings = 0;
	unsigned long long offset = 0; // where the chunk (EV_MARKER: the marker) starts
	unsigned long long line = 0;   // its 1-based line, or 0 when not counted
	const char *text = nullptr;    // the chunk as the string routines see it
	size_t text_len = 0;
	unsigned fields = 0; // bit 1 << Field for each field its view holds
	unsigned outside =
	    0; // the same for fields of its line outside it (EV_FIELD: the one found)
	Judgement judgement{0, RULE_RELATIVE, 0};
};

// Judges a chunk against the run state and says what it was in ev (kind,
// findings, and for a closing line its text and judgement).
void handle_chunk(const char *p, const Chunk &ch, RunState &st, Event &ev);

// "[FAILED]: <closing text without its line end>, Computed NRM=<%g>: ".
std::string failure_message(const Event &ev, const RunState &st);

#endif
