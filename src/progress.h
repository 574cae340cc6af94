#ifndef NORMCHECK_PROGRESS_H
#define NORMCHECK_PROGRESS_H

// A line of progress on standard error while a long run goes on: drawn
// only where standard error is a terminal, by one thread, first after a
// second and then at most every 100 ms, each time over the last with a
// carriage return; cleared before anything else is written to the terminal
// and at the end, so that it never mixes with a line or a message, and
// nothing of it goes to a file or a pipe.

#include "terminal.h"

#include <chrono>
#include <cstdio>
#include <string>

struct Progress {
	std::FILE *f = nullptr; // null: off
	std::chrono::steady_clock::time_point start, last;
	size_t shown = 0; // the width of the line on the terminal; 0: none there
};

// Whether a run draws its progress on err: a terminal (the system's own
// test, whatever stands in for it elsewhere), not --color=never, and not
// TERM=dumb.
bool progress_wanted(ColourWhen when, std::FILE *err);

// Starts the clock; f null leaves it off.
void progress_start(Progress &p, std::FILE *f);

// True when it is time to draw: on, a second after the start, and 100 ms
// after the last draw. Off, it looks at no clock.
bool progress_due(Progress &p);

// Draws text over the line before; a write that fails turns it off.
void progress_draw(Progress &p, const std::string &text);

// Clears the line, where one is shown.
void progress_clear(Progress &p);

#endif
