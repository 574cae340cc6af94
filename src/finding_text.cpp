/*
 * Turns the finding bits of an event into readable notes by one walk over a constant table. A row
 * either carries its whole text, or points to the member of Event whose mask tells which fields
 * the finding concerns, and their names then go before the text.
 */
#include "finding_text.h"

namespace
{

// The whole mask is compared, not bit by bit: one field alone gets its name, and any other value,
// zero included, reads as both.
const char *field_names(unsigned fields)
{
	switch (fields) {
	case 1u << FIELD_NRM:
		return "NRM=";
	case 1u << FIELD_EPS:
		return "EPS=";
	default:
		return "NRM= and EPS=";
	}
}

// A finding's text: plain, or after the names of the fields it concerns.
struct FindingRow {
	unsigned bit;
	const char *what;
	bool own;
	unsigned Event::*fields; // null: no fields named
};

// The order of the rows is the order of the notes. A text that follows field names starts with a
// space, since nothing is put between the two.
const FindingRow ROWS[] = {
    {F_NO_NUMBER, "norm line without a number that can be read", true, nullptr},
    {F_FORTRAN, "number with a Fortran exponent (D) read without its exponent", true, nullptr},
    {F_HEX, "number in hexadecimal form (0x) read as its leading 0", true, nullptr},
    {F_STALE_NORM, "test case judged on a norm that no norm line since the last one set", true,
     nullptr},
    {F_MARKER_CUT, "END TEST CASE cut by the edge of a 254-byte chunk: not judged", false, nullptr},
    {F_MARKER_HIDDEN, "END TEST CASE behind a NUL byte: not judged", false, nullptr},
    {F_FIELD_OUTSIDE, " outside the 254-byte chunk of its END TEST CASE: not read", true,
     &Event::outside},
    {F_FIELD_UNREAD, " without a number that can be read", true, &Event::unread},
    {F_FIELD_HIDDEN, " behind a NUL byte in the chunk of its END TEST CASE: not read", true,
     &Event::hidden},
    {F_NO_EXPECTED, "test case judged on an expected norm that its closing line does not give",
     true, nullptr},
};

} // namespace

std::vector<FindingNote> finding_notes(const Event &ev)
{
	std::vector<FindingNote> notes;
	// An event with several bits set gives one note for each matching row; with none of them set
	// the result stays empty.
	for (const FindingRow &r : ROWS)
		if (ev.findings & r.bit)
			notes.push_back(
			    {r.fields ? field_names(ev.*r.fields) + std::string(r.what) : r.what,
			     r.own});
	return notes;
}
