#ifndef NORMCHECK_LOG_CHECK_H
#define NORMCHECK_LOG_CHECK_H

// One log read into its verdict sink, as a call on one log and each log of
// a suite read it: the log opened, scanned, closed, and a log that cannot
// be read named.

#include "file_limit.h"
#include "tee.h"
#include "verdict_sink.h"

#include <cstdio>

// "normcheck: WHAT: reason" on err; on a terminal with the control bytes
// of WHAT shown. Returns what put_message() returns.
int warn(std::FILE *err, const char *what, int error, bool terminal = false);

// Scans the log into the verdict sink, through the copy of --tee where one
// is given; returns 0, or the error number when it could not be read to its
// end (the message is written to the sink's err). With a wait, a log that
// meets the limit of open files waits for one to be closed.
int check_log(const char *path, VerdictSink &c, RunState &st, ScanResult &res, Tee *tee = nullptr,
              FileWait *wait = nullptr);

// Picks the log's rules of the run's policy, by the log's key, where the
// run has one; with the scratch its thread keeps from log to log, if any.
void pick_log_rules(VerdictSink &c, const std::string &key,
                    std::shared_ptr<PolicyScratch> scratch = nullptr);

// True when the report FILE is the log itself, a regular file that opening
// the report would empty before it is read. Where the system gives no inode
// numbers (Windows) nothing is the same.
bool is_the_log(const char *file, const char *path);

#endif
