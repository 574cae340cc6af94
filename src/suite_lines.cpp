/*
 * Builds each output line as plain text first, then tones it as a whole and adds the terminator
 * last, outside the toned part.
 */
#include "suite_lines.h"

#include "terminal.h"

namespace
{

char line_end(const LineStyle &style)
{
	return style.null ? '\0' : '\n';
}

} // namespace

std::string suite_log_line(const LineStyle &style, int verdict, bool unreadable, bool warned,
                           std::string_view cpu, std::string_view path, bool terminal)
{
	// A nonzero verdict is a pass; an unreadable log keeps its line whatever its verdict.
	if (style.quiet && verdict && !unreadable)
		return {};
	std::string text = std::to_string(verdict) + ' ';
	if (!cpu.empty())
		text.append(cpu).append(1, ' ');
	// A NUL-ended line is read by a program, which wants the path's bytes.
	append_message(text, path, terminal && !style.null);
	// The first match wins, so a failed log that also has warnings is toned as a failure.
	Tone tone = !style.colour            ? Tone::PLAIN
	            : !verdict || unreadable ? Tone::FAILURE
	            : warned                 ? Tone::WARNING
	                                     : Tone::PLAIN;
	std::string line;
	append_toned(line, tone, text);
	line += line_end(style);
	return line;
}

std::string suite_verdict_line(const LineStyle &style, bool passed, const std::string &text)
{
	std::string line;
	append_toned(line, style.colour && !passed ? Tone::FAILURE : Tone::PLAIN, text);
	line += line_end(style);
	return line;
}
