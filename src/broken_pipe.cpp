#include "broken_pipe.h"

#include "output_file.h"
#include "status.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

void end_if_broken_pipe(std::FILE *f, int error)
{
	if (error != EPIPE || f != stdout)
		return;
	// Other threads may be judging logs: nothing here waits for them, or
	// runs the destructors under them.
	std::string text = std::string("normcheck: stdout: ") + std::strerror(EPIPE) + "\n";
	std::fwrite(text.data(), 1, text.size(), stderr);
	std::fflush(stderr);
	discard_pending_outputs();
	std::_Exit(STATUS_TROUBLE);
}
