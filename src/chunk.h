#ifndef NORMCHECK_CHUNK_H
#define NORMCHECK_CHUNK_H

#include "compare.h"
#include "markers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The longest chunk of a line that is judged on its own: a read of 255
// bytes with room for the terminating zero.
constexpr size_t CHUNK = 254;

// The two fields of a closing line; each ends in '='.
enum Field { FIELD_NRM, FIELD_EPS, FIELDS };
inline constexpr char field_text[FIELDS][5] = {"NRM=", "EPS="};
constexpr size_t FIELD_LEN = 4;

// The last field text converted and its value: the same text again needs
// no conversion.
struct FieldMemo {
	std::uint64_t text[2] = {}; // up to 16 bytes, as little-endian words
	size_t len = 0;             // 0: none yet
	double value = 0;
};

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

	FieldMemo eps_memo; // the tolerance is written alike on most closing lines
};

// One chunk of the log, as a 255-byte fgets() would read it: through the
// end of its line, or CHUNK bytes. The scan's window has 16 bytes more after
// any chunk, which the word-wise reads of its numbers may touch.
struct Chunk {
	size_t len;                   // bytes it takes from the log, LF included
	size_t view;                  // what C's string routines see: up to a NUL
	const char *first[NO_MARKER]; // first occurrence of each marker in the view
	bool hidden_end;              // "END TEST CASE" in it beyond the view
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

// The same for a chunk known to be a closing line, len bytes as the string
// routines see it, with its first closing marker at marker.
void close_test_case(const char *p, size_t len, const char *marker, RunState &st, Event &ev);

// The lines between two closing lines, read the latest first: the latest
// norm line whose number reads sets f, the latest whose number reads and
// is not zero sets the norm, and the latest time line whose number reads
// sets CPUT. Each line before those changes nothing.
struct ReadBack {
	bool f_known = false;
	bool norm_known = false;
	bool time_known = false;
};

inline bool read_back_done(const ReadBack &b)
{
	return b.norm_known && b.time_known;
}

// Takes the chunk, with no closing marker in its view, as the latest line
// not yet read back.
void read_back_chunk(const char *p, const Chunk &ch, RunState &st, ReadBack &b);

// A closing line's text without its trailing CR and LF bytes.
std::string_view closing_text(const Event &ev);

// "[FAILED]: <closing text without its line end>, Computed NRM=<%g>: ".
std::string failure_message(const Event &ev, const RunState &st);

#endif
