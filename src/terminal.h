#ifndef NORMCHECK_TERMINAL_H
#define NORMCHECK_TERMINAL_H

// Messages to a stream that may be a terminal. They quote the log, and a
// file or a pipe gets its bytes as they are, since callers read them; on a
// terminal an escape sequence among them would retitle the window, move the
// cursor or change colours, so there each control byte is shown instead.

#include <cstdio>
#include <string>
#include <string_view>

// True when f writes to a terminal.
bool is_terminal(std::FILE *f);

// text as a terminal is to show it: each control byte but tab (0x00 to
// 0x1f, and DEL) as \xNN in lower case; every other byte as it is, those
// from 0x80 on too, so that UTF-8 text stays readable.
void append_visible(std::string &out, std::string_view text);

// Appends text to out as it is, or on a terminal made visible.
void append_message(std::string &out, std::string_view text, bool terminal);

// --color's WHEN: auto (colour on a terminal), always (into a pipe or a
// file too, for a pager), never.
enum class ColourWhen { AUTO, ALWAYS, NEVER };

// WHEN as --color takes it: auto, always or never, or as GNU tools also
// spell them (tty, if-tty; yes, force; no, none). False for any other.
bool parse_colour_when(const char *text, ColourWhen &when);

// Whether a stream gets colour: always and never as they say; under auto
// where it is a terminal, NO_COLOR is unset or empty and TERM is not "dumb".
// A Windows console shows escapes as text unless told otherwise, so there
// auto gives none.
bool colour_on(ColourWhen when, bool terminal);

// The colours, each defined here alone: a failure red, a near miss or a
// finding yellow, a pass plain.
enum class Tone { PLAIN, FAILURE, WARNING };

// Appends text to out with the escapes of tone around it (none for PLAIN).
void append_toned(std::string &out, Tone tone, std::string_view text);

// Writes text and then end, in one write, to f; on a terminal with text
// made visible, and in tone (the escapes around text alone, its bytes as
// they are within them). Returns 0, or the error number of the write that
// failed.
int put_message(std::FILE *f, bool terminal, std::string_view text, std::string_view end,
                Tone tone = Tone::PLAIN);

#endif
