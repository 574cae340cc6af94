#include "suite_lines.h"

#include "terminal.h"

namespace
{

char line_end(const LineStyle &style)
{
	return style.null ? '\0' : '\n';
}

} // namespace

std::string suite_log_line(const LineStyle &style, int verdict, bool unreadable,
                           std::string_view cpu, std::string_view path, bool terminal)
{
	if (style.quiet && verdict && !unreadable)
		return {};
	std::string line = std::to_string(verdict) + ' ';
	if (!cpu.empty())
		line.append(cpu).append(1, ' ');
	// A NUL-ended line is read by a program, which wants the path's bytes.
	append_message(line, path, terminal && !style.null);
	line += line_end(style);
	return line;
}

std::string suite_verdict_line(const LineStyle &style, std::string text)
{
	text += line_end(style);
	return text;
}
