#include "terminal.h"

#include <cerrno>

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
		unsigned char b = (unsigned char)ch;
		if ((b < 0x20 && b != '\t') || b == 0x7F) {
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

int put_message(std::FILE *f, bool terminal, std::string_view text, std::string_view end)
{
	std::string s;
	append_message(s, text, terminal);
	s += end;
	errno = 0;
	if (std::fwrite(s.data(), 1, s.size(), f) == s.size())
		return 0;
	return errno ? errno : EIO;
}
