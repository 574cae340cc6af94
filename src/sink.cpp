/*
 * Builds the start of a failure message from a closing line and the computed norm.
 */
#include "sink.h"

#include "number_text.h"

std::string_view closing_text(const Event &ev)
{
	size_t n = ev.text_len;
	while (n > 0 && (ev.text[n - 1] == '\n' || ev.text[n - 1] == '\r'))
		n--;
	// This views ev.text without copying, so it lasts only as long as that buffer.
	return std::string_view(ev.text, n);
}

std::string failure_message(std::string_view closing, double norm)
{
	std::string message = FAILED_TAG;
	message.append(closing);
	message += ", Computed NRM=" + format_g(norm) + ": ";
	return message;
}

std::string failure_message(const Event &ev, const RunState &st)
{
	return failure_message(closing_text(ev), st.norm);
}
