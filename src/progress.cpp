#include "progress.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr std::chrono::milliseconds FIRST{1000}, EVERY{100};

void put(Progress &p, const std::string &s)
{
	if (std::fwrite(s.data(), 1, s.size(), p.f) != s.size() || std::fflush(p.f) != 0)
		p.f = nullptr; // a terminal that takes no more: no more progress
}

} // namespace

bool progress_wanted(ColourWhen when, std::FILE *err)
{
	const char *term = std::getenv("TERM");
	return when != ColourWhen::NEVER && is_terminal(err) &&
	       !(term && std::strcmp(term, "dumb") == 0);
}

void progress_start(Progress &p, std::FILE *f)
{
	p.f = f;
	p.shown = 0;
	if (f)
		p.start = p.last = std::chrono::steady_clock::now();
}

bool progress_due(Progress &p)
{
	if (!p.f)
		return false;
	auto now = std::chrono::steady_clock::now();
	if (now - p.start < FIRST || now - p.last < EVERY)
		return false;
	p.last = now;
	return true;
}

void progress_draw(Progress &p, const std::string &text)
{
	if (!p.f)
		return;
	// Spaces, not an escape, clear what is left of a longer line: a
	// console that takes no escapes shows them as they are.
	std::string s = "\r" + text;
	if (text.size() < p.shown)
		s.append(p.shown - text.size(), ' ').append(1, '\r').append(text);
	put(p, s);
	p.shown = text.size();
}

void progress_clear(Progress &p)
{
	if (!p.f || !p.shown)
		return;
	put(p, "\r" + std::string(p.shown, ' ') + "\r");
	p.shown = 0;
}
