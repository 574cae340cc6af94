#ifndef NORMCHECK_CHUNK_H
#define NORMCHECK_CHUNK_H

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

// Judges a chunk against the run state. Returns true when it closed a test
// case that failed; message then holds the failure message.
bool handle_chunk(const char *p, const Chunk &ch, RunState &st, std::string &message);

#endif
