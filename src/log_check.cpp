/*
 * Opens one log, scans it into the verdict sink and closes it; a failed open or read becomes a
 * message and a returned error number. Rules have to be picked before the scan, as the sink's
 * policy is handed to the run state just ahead of it.
 */
#include "log_check.h"

#include "source.h"
#include "terminal.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

int warn(std::FILE *err, const char *what, int error, bool terminal)
{
	return put_message(err, terminal,
	                   "normcheck: " + std::string(what) + ": " + read_error_text(error), "\n");
}

int check_log(const char *path, VerdictSink &c, RunState &st, ScanResult &res, Tee *tee,
              FileWait *wait)
{
	int fd, error = 0;
	unsigned tries = 0;
	do {
		// Cleared so that an older error is not reported for this open; a failure that sets none
		// counts as ENOENT.
		errno = 0;
		fd = open_log(path);
		error = errno ? errno : ENOENT;
	} while (fd < 0 && wait && wait_to_open(*wait, error, ++tries));
	if (fd < 0) {
		note_err_error(
		    c,
		    put_message(c.err, c.err_terminal,
		                "normcheck: " + c.log + ": " + open_failure(error, tries), "\n"));
		return error;
	}
	if (c.policy.policy)
		st.policy = &c.policy;
	LogFile file{fd};
	Source src{read_log_file, &file};
	res = scan_log(tee ? tee_source(*tee, src) : src, st, verdict_sink(c));
	close_log(fd);
	if (res.read_error) {
		std::fflush(c.err);
		note_err_error(c, warn(c.err, c.log.c_str(), res.read_error, c.err_terminal));
		return res.read_error;
	}
	return 0;
}

void pick_log_rules(VerdictSink &c, const std::string &key, std::shared_ptr<PolicyScratch> scratch)
{
	if (policy_on(c.opt.policy))
		policy_for_log(*c.opt.policy, key, c.policy, std::move(scratch));
}

bool is_the_log(const char *file, const char *path)
{
	struct stat a, b;
	if (stat(file, &a) != 0 || !S_ISREG(a.st_mode) || a.st_ino == 0)
		return false;
	// "-" is standard input, so a log redirected from the report's file is matched too.
	int r = std::strcmp(path, "-") == 0 ? fstat(0, &b) : stat(path, &b);
	return r == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
