#ifndef NORMCHECK_CHUNK_H
#define NORMCHECK_CHUNK_H

#include "markers.h"

#include <cstddef>
#include <string>

// The longest chunk of a line that is judged on its own: a read of 255
// bytes with room for the terminating zero.
constexpr size_t CHUNK = 254;

// A number whose text is known to read, kept unconverted until its value is
// needed, as a later line may replace it first: read_number() on [p, end).
struct Deferred {
	const char *p = nullptr; // nullptr: nothing deferred
	const char *end = nullptr;
};

// The last field text converted and its value: the same text again needs
// no conversion.
struct FieldMemo {
	char text[24];
	size_t len = 0; // 0: none yet
	double value = 0;
};

// The run state. Every value carries over from one test case to the next
// until a later line overwrites it. A value with a deferred text stands for
// that text's number; settle() converts it.
struct RunState {
	double norm = 0.0;        // last non-zero computed norm
	double f = 0.0;           // the value just read from a norm line
	double target_nrm = 0.0;  // last "NRM=" of a closing line
	double target_eps = 1e-5; // last "EPS=" of a closing line
	double CPUT = 0.0;        // first number of the last time line
	int verdict = 0;          // result of the last acceptance test

	Deferred norm_text; // norm's, and f's too where f_deferred
	bool f_deferred = false;
	Deferred cput_text; // CPUT's
	FieldMemo nrm_memo, eps_memo;
};

// Converts the deferred numbers of st, so that its values hold them; before
// the bytes that their texts lie in go away, and at the end.
void settle(RunState &st);

// One chunk of the log, as a 255-byte fgets() would read it: through the
// end of its line, or CHUNK bytes. The scan's window has eight bytes more
// after any chunk, which the word-wise compares may read.
struct Chunk {
	size_t len;                   // bytes it takes from the log, LF included
	size_t view;                  // what C's string routines see: up to a NUL
	const char *first[NO_MARKER]; // first occurrence of each marker in the view
};

// Judges a chunk against the run state. Returns true when it closed a test
// case that failed; message then holds the failure message.
bool handle_chunk(const char *p, const Chunk &ch, RunState &st, std::string &message);

#endif
