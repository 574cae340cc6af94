#ifndef NORMCHECK_SINK_H
#define NORMCHECK_SINK_H

#include "compare.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What passes between the scan and the code that takes what it finds: where
// the bytes come from, the events and the run state handed over, where they
// go, and how the scan ended.

struct LogPolicy;
struct CaseSettings;

// Where the log's bytes come from: read() fills up to cap bytes and returns
// the count, 0 at the end, or -1 with the system's error number in *error.
struct Source {
	long long (*read)(void *ctx, char *buf, size_t cap, int *error);
	void *ctx;
};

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
	std::uint64_t text[3] = {}; // up to 24 bytes, as little-endian words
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
	bool time_seen = false;   // a time line came, its number read or not

	FieldMemo eps_memo; // the tolerance is written alike on most closing lines
	// The log's rules of --tolerances and --atol, or null: each case is
	// judged as its closing line says.
	LogPolicy *policy = nullptr;
};

// What a chunk told the scan: the kind of line, and what --strict would
// call a way for a broken run to pass.
// EV_MARKER: a closing marker cut by a chunk edge; EV_FIELD: the end of the
// search for the fields that the last closing chunk lacked, later in its
// line (at its end, or at the next closing chunk in it), with those found.
enum EventKind { EV_NONE, EV_CASE, EV_NORM, EV_TIME, EV_MARKER, EV_FIELD };

enum Finding : unsigned {
	F_NO_NUMBER = 1u << 0,     // a norm line without a number that can be read
	F_FORTRAN = 1u << 1,       // a number read right before a 'D' exponent
	F_STALE_NORM = 1u << 2,    // a closing line judged on an earlier case's norm
	F_FIELD_OUTSIDE = 1u << 3, // "NRM=" or "EPS=" of its line outside the chunk
	F_MARKER_CUT = 1u << 4,    // "END TEST CASE" cut by a chunk edge
	F_MARKER_HIDDEN = 1u << 5, // "END TEST CASE" behind a NUL
	F_NO_EXPECTED = 1u << 6,   // a closing line whose line holds no "NRM="
	F_FIELD_HIDDEN = 1u << 7,  // "NRM=" or "EPS=" behind a NUL in the closing chunk
	F_FIELD_UNREAD = 1u << 8,  // "NRM=" or "EPS=" without a number that can be read
	F_HEX = 1u << 9,           // a number in hexadecimal form, read as its leading 0
};

// One judged chunk, or a finding between chunks. text, the fields read
// and the judgement are those of a closing line; line is counted only where
// the sink asks for every line.
struct Event {
	EventKind kind = EV_NONE;
	unsigned findings = 0;
	// Where the chunk starts (EV_MARKER: the marker; EV_FIELD: where the
	// search ended, at the last field found, the LF, the next closing chunk
	// or the end of the log).
	unsigned long long offset = 0;
	unsigned long long line = 0; // its 1-based line, or 0 when not counted
	const char *text = nullptr;  // the chunk as the string routines see it
	size_t text_len = 0;
	unsigned fields = 0;  // bit 1 << Field for each field its view holds
	unsigned outside = 0; // the same for fields of its line outside it (EV_FIELD: those found)
	unsigned hidden = 0;  // the same for fields behind a NUL in the chunk
	unsigned unread = 0;  // the same for fields of its view without a number
	// EV_CASE: its line goes on after the chunk without the fields it lacks
	// so far, and an EV_FIELD event tells what the rest of the line holds.
	bool fields_later = false;
	Judgement judgement{0, RULE_RELATIVE, 0};
	// EV_CASE under a policy: what the case was judged with, and where each
	// came from (valid until the next closing line); else null.
	const CaseSettings *settings = nullptr;
};

// Where the scan hands what it finds: take() gets every closing line, and
// with every_line also the findings between them (a norm or time line that
// holds one, a closing marker not judged, the end of a search), each with
// its line number, and the run state as it stands there. Findings are rare:
// the other norm and time lines are not told, but for the last norm line of
// a log that no closing line follows, told (EV_NORM, without findings) at
// the end of the log unless it was at its place. take() returns false to
// end the scan; an EV_FIELD event that a closing line's search owes still
// follows, and nothing else.
// Without every_line, the run state's CPUT and time_seen are the log's only
// once the scan has ended: no closing line needs them, and reading them as
// the scan goes would cost the lines between them.
struct Sink {
	bool (*take)(void *ctx, const Event &ev, const RunState &st);
	void *ctx;
	bool every_line;
};

struct ScanResult {
	bool stopped = false;   // the sink ended the scan
	int read_error = 0;     // error number of a failed read, else 0
	std::uint64_t stop = 0; // bytes judged: through the chunk that ended the scan, or all
	// With every_line, where the scan read the log to its end: the number of
	// its last line when that holds a marker and no line end ends it (a run
	// cut off as it wrote the line), else 0.
	unsigned long long open_line = 0;
};

// A closing line's text without its trailing CR and LF bytes.
std::string_view closing_text(const Event &ev);

// How every failure message begins.
inline constexpr char FAILED_TAG[] = "[FAILED]: ";

// What goes before the failure message of a case known to fail: the
// message's own bytes follow, and a line end, as the scan goes on.
inline constexpr char EXPECTED_TAG[] = "expected failure: ";

// "[FAILED]: <closing text without its line end>, Computed NRM=<%g>: ".
std::string failure_message(const Event &ev, const RunState &st);
std::string failure_message(std::string_view closing, double norm);

#endif
