#ifndef NORMCHECK_REPORT_NAME_H
#define NORMCHECK_REPORT_NAME_H

// A case's name in the reports, which CI dashboards key their test history
// on: it must not change when the solver prints a line more or less.

#include <string>
#include <string_view>

// The longest name in bytes; a longer one is cut at a character and ends
// in "...".
constexpr size_t NAME_MAX_BYTES = 100;

// Sets name to the case's own name: its closing text without the closing
// marker and without the first NRM= and the first EPS=, each with the word
// after it (its number as the log writes it), blanks squeezed to one space
// and trimmed, where that leaves a letter, a digit or a byte beyond ASCII.
// Else name is empty, and the reports call the case "case N" by its number.
void case_name(std::string &name, std::string_view text);

// What a closing text laid out plainly names, told without case_name()'s
// pass over it: its marker first, then the name if any, then its two fields
// (each from the field's name to where its number stopped, at a blank or the
// end; a before b in the text), apart by blanks. NAME_VIEW: name is a view of
// the text, the bytes case_name() would give; NAME_NONE: it would give none;
// NAME_ASK: case_name() must tell.
enum PlainName { NAME_ASK, NAME_NONE, NAME_VIEW };
struct FieldSpan {
	size_t from, to;
};
PlainName plain_name(std::string_view text, FieldSpan a, FieldSpan b, std::string_view &name);

#endif
