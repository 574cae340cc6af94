#ifndef NORMCHECK_REPORT_OUT_H
#define NORMCHECK_REPORT_OUT_H

// Below the report writers: where a report goes, and the pieces that the
// writers of every format put alike.

#include "compare.h"
#include "output_file.h"
#include "report_record.h"
#include "verdict_options.h"

#include <cstdio>
#include <string>

// Where a report goes. A write that fails is remembered with its error
// number and later writes are dropped.
struct ReportOut {
	std::FILE *f = nullptr;
	int error = 0;          // of the report's own file
	int temp_error = 0;     // of a temporary file the report waits in: the
	                        // fault of the temporary folder, not the report's
	std::string buf;        // written by the writer, not yet to the file
	std::string log;        // the log's name as the report shows it
	std::string key;        // the log's key (log_key.h)
	bool temp_files = true; // false: what a writer holds back waits in memory,
	                        // as where no temporary file can be made
	VerdictOptions opt;     // as the log is judged, for a report that shows them
	bool in_suite = false;  // a log's report within a suite's, whose own top shows
	                        // what is the run's (its label)
};

// How a report's output ended: whole (error 0), or the error and whether
// it was of a temporary file, told as the temporary folder's, or of the
// report's own output.
struct ReportEnd {
	int error = 0;
	bool temp = false;
};

// Ends the report that out holds, to its file (to_file) or to a stream of
// the caller's: where a temporary file failed (a writer's, or temp_error, an
// earlier one of the caller's) the report is not whole and is discarded;
// else it is committed to its file, or flushed.
ReportEnd end_report(ReportOut &out, OutputFile &file, bool to_file, int temp_error = 0);

// Writes s to f, the report or a writer's own file (a temporary one); the
// first error is kept, as the report's or the temporary file's, and later
// writes are dropped.
void emit(ReportOut &out, std::FILE *f, const char *s, size_t n);
inline void emit(ReportOut &out, std::FILE *f, const std::string &s)
{
	emit(out, f, s.data(), s.size());
}
inline void emit(ReportOut &out, const std::string &s)
{
	emit(out, out.f, s);
}

// The writers append to out.buf, which goes to f in blocks of about
// REPORT_BLOCK bytes (what a pipe holds, and many cases' worth): a few large
// writes, however many cases. With all, the rest goes too.
constexpr size_t REPORT_BLOCK = size_t(1) << 16;
void emit_buf(ReportOut &out, std::FILE *f, bool all = false);
inline void emit_buf(ReportOut &out, bool all = false)
{
	emit_buf(out, out.f, all);
}

// A figure as a report shows it: the shortest form that reads back.
std::string figure(double v);
void put_figure(std::string &b, double v);
// A figure as the JSON reports write it: a number, and NaN and the
// infinities as the strings "nan", "inf" and "-inf", which JSON has no
// number for.
void put_json_figure(std::string &b, double v);

// A figure as a person reads it in the text report and the HTML page, which
// nothing reads back: a ratio (a margin, a relative change) to 6
// significant digits, which tell a margin of 0.99999 from 1; seconds (a CPU
// time or a sum of them) to 0.01 s, or to 4 significant digits where those
// are finer. The norms stay as the log has them (the shortest form), so
// that a computed norm is told from the expected one however close.
enum class Reading { RATIO, SECONDS };
std::string figure_for_people(double v, Reading r);
void put_count(std::string &b, unsigned long long n);
const char *rule_name(Rule r);

// A change's name as the JSON report has it ("same", "newly_failing", ...),
// and the change of a name (CHANGE_NONE for none).
const char *change_name(ChangeKind k);
ChangeKind find_change(const char *name);

// The order of the reports' lists of changes, worst first: newly failing,
// missing, drifted, reference changed, new, fixed, moved, and same last.
int change_rank(ChangeKind k);

// The counts of changes as the reports' summaries write them:
// "same 3, moved 1, drifted 0, reference_changed 0, newly_failing 1, fixed 0,
// new 0, missing 1", and with --cpu-drift ", slower 2".
std::string change_counts(const ChangeCounts &n);

// "computed C, expected E, tolerance T", before quoting: a case's figures as
// its messages give them.
void put_figures(std::string &b, double computed, double expected, double tolerance);

// A case's figures in the baseline, before quoting: "computed 1, expected 1,
// tolerance 1e-05, margin 0.2, pass" (margin "-" where there is none), its
// floor after the tolerance where it had one or with floor (", atol 0"
// beside today's); for people, the margin as figure_for_people() has it.
void put_base(std::string &b, const BaseFigures &f, bool for_people = false, bool floor = false);

// A case's name, before quoting: its own, or "case N" where it has none.
void put_name(std::string &b, const CaseRecord &c);

// A time in seconds as JUnit's schema has it, an XML Schema decimal: no
// sign and no exponent, to the millisecond as a person reads it ("0.3",
// "2.25"); "0" where there is no time that can be one.
std::string junit_seconds(bool has, double v);

// A count and its noun, singular for 1: "1 case", "2 cases".
void put_counted(std::string &b, unsigned long long n, const char *one, const char *many);
std::string counted(unsigned long long n, const char *one, const char *many);

// The counts of the summary as TAP and JUnit write them:
// Today's reference where it is not the baseline's (reference_moved()):
// ", expected 2.5, tolerance 0.0001"; else nothing.
void put_moved_reference(std::string &b, const CaseRecord &c);

// A changed case's figures against the baseline's, as the change lines of
// the reports have them: today's reference where it moved, the relative
// change and the baseline's figures (", relative change 0.25; baseline
// computed 2, ..."); for a case the baseline has not, nothing, or the note
// that the baseline did not reach it. For people: rounded as the text
// report shows figures.
constexpr char UNREACHED[] = "not reached by the baseline, which stopped before it";
void put_change_since(std::string &b, const CaseRecord &c, bool for_people = false);

// A case grown slower (--cpu-drift), both its CPU times, as the change
// lines end: "; slower: cpu 1.5 s, baseline 1 s"; nothing for another.
void put_slower(std::string &b, const CaseRecord &c, bool for_people = false);

// A case's verdict as the reports name it: "pass", "fail", or under a
// known-failure rule "xfail" (failed as expected) or "xpass" (passed).
const char *case_verdict(const CaseRecord &c);

// "cases 6, passed 3, failed 3, skipped 1, near misses 1, findings 3", and
// where a case is a known failure ", expected failures 1, unexpected
// passes 0".
std::string summary_counts(const Summary &s);

// The known failures' counts where there are any, after a list of counts:
// ", expected failures 1, unexpected passes 0" (for people: ", 1 expected
// failure, 0 unexpected passes"); else nothing.
void put_known_counts(std::string &b, unsigned long long xfailed, unsigned long long xpassed,
                      bool for_people = false);

// "rule FILE:LINE matched no case", of a rule that matched none.
std::string unused_rule(const std::string &rule);

// Under a policy, where a case's tolerance and floor came from:
// "tolerance from line 5, atol 1e-12 from h.tol:3" (the floor left out where
// there is none); else nothing.
std::string case_sources(const CaseRecord &c);

// Why a known failure is one, on one line: "expected failure: " and its
// failure message, or what unexpected_pass() says.
std::string known_note(const CaseRecord &c);

// "unexpected pass: rule FILE:LINE says it fails".
std::string unexpected_pass(const CaseRecord &c);

// A finding, before quoting: "line 7: what", or "what" for the log as a whole.
void put_finding(std::string &b, const Warning &w);

// Why a failing case failed, on one line: its failure message, or where only
// --strict fails it its first finding ("line 7: what, and 2 more findings").
std::string case_failure(const CaseRecord &c);

// Why a log of the baseline that the suite does not have fails it under
// --strict: "a log of the baseline, not in the suite (3 cases missing)".
std::string missing_log_failure(const MissingLog &l);

// Why the log as a whole fails, on one line (where it does): the reason it
// could not be read, or its first finding and how many more.
std::string log_failure(const Summary &s);

#endif
