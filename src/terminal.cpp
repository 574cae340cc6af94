/*
 * Prepares messages for a stream and decides on their colour. put_message joins the steps: the
 * text is made visible first where the stream is a terminal, then wrapped in its tone's escapes,
 * then given its end. The other order would show the colour escapes as text instead of letting
 * them act.
 */
#include "terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

bool is_terminal(std::FILE *f)
{
#ifdef _WIN32
	return _isatty(_fileno(f)) != 0;
#else
	return isatty(fileno(f)) != 0;
#endif
}

void append_visible(std::string &out, std::string_view text)
{
	static const char HEX[] = "0123456789abcdef";
	for (char ch : text) {
		// Where char is signed, a byte from 0x80 on is negative and would pass for a control byte.
		unsigned char b = (unsigned char)ch;
		if ((b < 0x20 && b != '\t') || b == 0x7F) {
			// 0x1b becomes \x1b: the high four bits give 1, the low four b. No null ends the
			// array, hence the length below.
			char e[] = {'\\', 'x', HEX[b >> 4], HEX[b & 15]};
			out.append(e, sizeof e);
		} else {
			out += ch;
		}
	}
}

void append_message(std::string &out, std::string_view text, bool terminal)
{
	if (terminal)
		append_visible(out, text);
	else
		out += text;
}

bool parse_colour_when(const char *text, ColourWhen &when)
{
	static const struct {
		const char *name;
		ColourWhen when;
	} NAMES[] = {
	    {"auto", ColourWhen::AUTO},   {"tty", ColourWhen::AUTO},
	    {"if-tty", ColourWhen::AUTO}, {"always", ColourWhen::ALWAYS},
	    {"yes", ColourWhen::ALWAYS},  {"force", ColourWhen::ALWAYS},
	    {"never", ColourWhen::NEVER}, {"no", ColourWhen::NEVER},
	    {"none", ColourWhen::NEVER},
	};
	for (const auto &n : NAMES)
		if (std::strcmp(text, n.name) == 0) {
			when = n.when;
			return true;
		}
	return false;
}

bool colour_on(ColourWhen when, bool terminal)
{
	if (when != ColourWhen::AUTO)
		return when == ColourWhen::ALWAYS;
#ifdef _WIN32
	(void)terminal;
	return false;
#else
	const char *no = std::getenv("NO_COLOR"), *term = std::getenv("TERM");
	// An unset TERM does not turn colour off.
	return terminal && !(no && *no) && !(term && std::strcmp(term, "dumb") == 0);
#endif
}

namespace
{

const char *tone_start(Tone tone)
{
	switch (tone) {
	case Tone::FAILURE:
		return "\033[31m";
	case Tone::WARNING:
		return "\033[33m";
	default:
		return "";
	}
}

const char TONE_END[] = "\033[0m";

} // namespace

void append_toned(std::string &out, Tone tone, std::string_view text)
{
	if (tone == Tone::PLAIN) {
		out += text;
		return;
	}
	out.append(tone_start(tone)).append(text).append(TONE_END);
}

int put_message(std::FILE *f, bool terminal, std::string_view text, std::string_view end, Tone tone)
{
	std::string s, shown;
	append_message(shown, text, terminal);
	append_toned(s, tone, shown);
	s += end;
	// Cleared so that an older error is not reported; a short write that sets none gives EIO.
	errno = 0;
	if (std::fwrite(s.data(), 1, s.size(), f) == s.size())
		return 0;
	return errno ? errno : EIO;
}
