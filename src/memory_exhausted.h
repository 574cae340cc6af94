#ifndef NORMCHECK_MEMORY_EXHAUSTED_H
#define NORMCHECK_MEMORY_EXHAUSTED_H

// Memory that runs out, anywhere and in any thread, ends the program with
// "normcheck: memory exhausted" and the trouble status, its temporary
// outputs removed so that an earlier report stays as it was: never an
// abort with a core.

// From here on, for the whole process: an allocation that fails, and an
// allocation error that a library lets escape its thread.
void catch_memory_exhaustion();

// The message, the temporary outputs removed, the exit. Safe where
// allocating is not.
[[noreturn]] void memory_exhausted();

#endif
