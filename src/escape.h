#ifndef NORMCHECK_ESCAPE_H
#define NORMCHECK_ESCAPE_H

#include <string>
#include <string_view>

// The log is arbitrary bytes; a report is text. Each of these takes bytes,
// reads them as UTF-8 with every byte that is not part of a valid sequence
// taken as U+FFFD, and quotes the result for one format. Each appends to
// out, or returns the text alone.

// True when every byte of s is part of a valid UTF-8 sequence: then the
// quoting of each format keeps its bytes, read back, as they are.
bool is_utf8(std::string_view s);

// s as a JSON report carries it: each byte that is not part of a valid
// UTF-8 sequence as U+FFFD.
std::string as_utf8(std::string_view s);

// A JSON string, quotes included; control characters as \u escapes.
void json_string(std::string &out, std::string_view s);
std::string json_string(std::string_view s);

// The same written at p, which has json_string_room(s.size()) bytes of
// room; returns its end.
char *json_string_to(char *p, std::string_view s);
constexpr size_t json_string_room(size_t n)
{
	return 6 * n + 2; // each byte a \u escape at most, and the quotes
}

// XML 1.0 character data or attribute text: markup characters as entities,
// white space in attributes as references, and the characters XML forbids
// (most controls, U+FFFE, U+FFFF) as U+FFFD.
void xml_text(std::string &out, std::string_view s);
std::string xml_text(std::string_view s);

// HTML text or attribute text: markup characters as entities, tab and line
// feed as they are, the other controls (C0 and DEL) as their pictures
// (U+2400 on: a reader sees where the log had one), and what HTML takes as
// an error in its input (C1 controls, noncharacters) as U+FFFD.
void html_text(std::string &out, std::string_view s);
std::string html_text(std::string_view s);

// A YAML double-quoted scalar, quotes included; controls as \x escapes,
// and what else YAML does not print (C1 controls, line and paragraph
// separators, BOM, U+FFFE, U+FFFF) as \u escapes.
void yaml_string(std::string &out, std::string_view s);
std::string yaml_string(std::string_view s);

// Text for a terminal: controls (and DEL) as \xNN, so that no byte of the
// log can move the cursor or change colours.
void terminal_text(std::string &out, std::string_view s);
std::string terminal_text(std::string_view s);

#endif
