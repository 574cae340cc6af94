#ifndef NORMCHECK_CHUNK_H
#define NORMCHECK_CHUNK_H

#include <cstddef>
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

// Every marker holds a 'C'; c_at is where, so that one scan for 'C' finds
// the candidates for all four.
struct MarkerText {
	const char *text;
	size_t len;
	size_t c_at;
};
extern const MarkerText marker_text[NO_MARKER];

// The marker whose 'C' is at c and which lies wholly in [lo, hi), or
// NO_MARKER.
Marker marker_at(const char *c, const char *lo, const char *hi);

// Judges one chunk of the log against the run state. Returns true when it
// closed a test case that failed; message then holds the failure message.
bool handle_chunk(const char *chunk, size_t n, RunState &st, std::string &message);

#endif
