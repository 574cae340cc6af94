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

// Writes text and then end, in one write, to f; on a terminal with text
// made visible. Returns 0, or the error number of the write that failed.
int put_message(std::FILE *f, bool terminal, std::string_view text, std::string_view end);

#endif
