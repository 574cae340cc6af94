/*
 * Words a failing case from its event and the run state's norm.
 */
#include "sink.h"

#include "number_text.h"

std::string_view closing_text(const Event &ev)
{
	size_t n = ev.text_len;
	// Stops at 0, so a text of line ends alone gives an empty view.
	while (n > 0 && (ev.text[n - 1] == '\n' || ev.text[n - 1] == '\r'))
		n--;
	return std::string_view(ev.text, n);
}

std::string failure_message(const Event &ev, const RunState &st)
{
	std::string message = FAILED_TAG;
	message.append(closing_text(ev));
	message += ", Computed NRM=" + format_g(st.norm) + ": ";
	return message;
}
