#ifndef NORMCHECK_FINDING_TEXT_H
#define NORMCHECK_FINDING_TEXT_H

// What each finding that the scan tells of a line says, as --strict's
// message and a report's warning have it.

#include "sink.h"

#include <string>
#include <vector>

struct FindingNote {
	std::string what;
	bool own; // a finding of the case whose line it is, else of the next case
};

// The findings of ev, in the order they are told.
std::vector<FindingNote> finding_notes(const Event &ev);

#endif
