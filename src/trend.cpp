// normcheck --trend: the runs read, their cases' states, the report written
// whole or not at all, and the exit status of the newest run.

#include "trend.h"

#include "broken_pipe.h"
#include "log_check.h"
#include "output_file.h"
#include "progress.h"
#include "status.h"
#include "temp_file.h"
#include "terminal.h"

#include <cerrno>
#include <cstring>

// The writer of each format, in its own file; a format without a row has
// no trend report.
void trend_text(const Trend &t, ReportOut &out);
void trend_json(const Trend &t, ReportOut &out);
void trend_html(const Trend &t, ReportOut &out);
void trend_junit(const Trend &t, ReportOut &out);
void trend_tap(const Trend &t, ReportOut &out);
void trend_github(const Trend &t, ReportOut &out);

namespace
{

struct TrendFormat {
	const char *name; // as --report names it
	TrendWriter write;
};

// One row a format, its writer beside the format's report (text and JSON in
// files of their own, the page in trend_html.cpp).
const TrendFormat TREND_FORMATS[] = {
    {"text", trend_text}, {"json", trend_json}, {"junit", trend_junit},
    {"tap", trend_tap},   {"html", trend_html}, {"github", trend_github},
};

int trouble(std::FILE *err, bool terminal, const std::string &what)
{
	put_message(err, terminal, "normcheck: " + what, "\n");
	return STATUS_TROUBLE;
}

// Writes the report, whole or not at all; the error where it cannot be.
bool write_report(const Trend &t, TrendWriter write, const char *output, std::FILE *out,
                  std::FILE *err, bool err_terminal)
{
	OutputFile file;
	if (output && !output_open(file, output)) {
		int e = errno ? errno : ENOENT;
		trouble(err, err_terminal, output_open_failure(file, output, e));
		return false;
	}
	ReportOut r;
	r.f = output ? file.f : out;
	write(t, r);
	emit_buf(r, true);
	ReportEnd end = end_report(r, file, output != nullptr);
	if (end.error) {
		warn(err,
		     end.temp ? temp_folder_label().c_str()
		     : output ? output
		              : "stdout",
		     end.error, err_terminal);
		return false;
	}
	return true;
}

} // namespace

TrendWriter find_trend_writer(const char *format)
{
	for (const TrendFormat &f : TREND_FORMATS)
		if (std::strcmp(f.name, format) == 0)
			return f.write;
	return nullptr;
}

int run_trend(const char *format, const char *output, const std::vector<std::string> &reports,
              unsigned jobs, const VerdictOptions &opt, bool progress, std::FILE *out,
              std::FILE *err, bool err_terminal, std::string &bad)
{
	if (reports.empty()) {
		bad = "--trend needs the JSON reports of the runs";
		return STATUS_TROUBLE;
	}
	// A report is read from its end, then from its start: a file.
	for (const std::string &r : reports)
		if (r == "-") {
			bad = "--trend: standard input ('-') is not accepted: a run's report is a "
			      "file";
			return STATUS_TROUBLE;
		}
	TrendWriter write = find_trend_writer(format);
	if (!write) {
		bad = std::string("--trend: no trend report in the ") + format + " format";
		return STATUS_TROUBLE;
	}
	for (const std::string &r : reports)
		if (output && is_the_log(output, r.c_str()))
			return trouble(err, err_terminal,
			               std::string(output) + ": the report would overwrite " + r);
	Trend t;
	t.drift = opt.drift;
	t.strict = opt.strict;
	Progress p;
	progress_start(p, progress ? err : nullptr);
	size_t at = 0;
	std::string why;
	if (!read_trend(t, reports, jobs, &p, at, why))
		return trouble(err, err_terminal, reports[at] + ": " + why);
	trend_states(t);
	if (!write_report(t, write, output, out, err, err_terminal))
		return STATUS_TROUBLE;
	bool passed = trend_passed(t);
	if (output) {
		errno = 0;
		if (std::fputs(passed ? "1\n" : "0\n", out) < 0 || std::fflush(out) != 0) {
			int e = errno ? errno : EIO;
			end_if_broken_pipe(out, e);
			warn(err, "stdout", e, err_terminal);
			return STATUS_TROUBLE;
		}
	}
	return passed ? STATUS_PASS : STATUS_FAIL;
}
