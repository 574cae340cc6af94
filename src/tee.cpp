/*
 * Copies a log to a file as it is read, through a source that tee_source puts in front of the real
 * one, between tee_open and tee_close.
 */
#include "tee.h"

#include "output_file.h"

#include <cerrno>

namespace
{

long long tee_read(void *ctx, char *buf, size_t cap, int *error)
{
	Tee &tee = *static_cast<Tee *>(ctx);
	long long n = tee.from.read(tee.from.ctx, buf, cap, error);
	if (n > 0 && !tee.error) {
		errno = 0;
		// Flushed a block at a time: what was read is in the file at once.
		if (std::fwrite(buf, 1, size_t(n), tee.to.get()) != size_t(n) ||
		    std::fflush(tee.to.get()) != 0)
			tee.error = errno ? errno : EIO;
	}
	return n;
}

} // namespace

bool tee_open(Tee &tee, const char *path)
{
	tee.to.reset(output_open_direct(path));
	tee.error = 0;
	return tee.to != nullptr;
}

Source tee_source(Tee &tee, Source from)
{
	tee.from = from;
	// Points to tee, which has to stay in place while the source is used.
	return Source{tee_read, &tee};
}

int tee_close(Tee &tee)
{
	// Released, so that the deleter does not close it again.
	std::FILE *f = tee.to.release();
	errno = 0;
	if (f && std::fclose(f) != 0 && !tee.error)
		tee.error = errno ? errno : EIO;
	return tee.error;
}
