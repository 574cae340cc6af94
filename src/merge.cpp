#include "merge.h"

#include "log_check.h"
#include "report_read.h"
#include "status.h"
#include "suite_report.h"
#include "temp_file.h"
#include "terminal.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace
{

// A shard: its file, and its suite's summary read from its end.
struct Shard {
	std::string path;
	std::FILE *f = nullptr;
	SuiteFacts facts;
};

struct Merge {
	SuiteReport report;
	bool reporting = false; // a report is written, not only the lines
	bool lines = true;      // each log's line, and the suite's verdict
	std::FILE *out = nullptr;
	std::FILE *capture = nullptr; // each log's report, written, then copied
	bool passed = true, unreadable = false;
	unsigned long long logs = 0;
	std::string lines_text;

	// The log in hand.
	std::string path;
	LogRow row;
	ReportOut log_out;
	ReportWriter writer;
};

bool merge_log(void *ctx, const std::string &log, std::string &)
{
	Merge &m = *static_cast<Merge *>(ctx);
	// A log's report names standard input "stdin"; the exact list gives "-".
	m.path = log;
	m.row = LogRow{};
	if (!m.reporting)
		return true;
	file_seek(m.capture, 0);
	m.log_out = ReportOut{};
	m.log_out.f = m.capture;
	m.log_out.log = log == "-" ? "stdin" : log;
	m.writer = suite_log_writer(*m.report.format, m.log_out, &m.row);
	report_begin(m.writer);
	return true;
}

bool merge_case(void *ctx, const CaseRecord &c, std::string &)
{
	Merge &m = *static_cast<Merge *>(ctx);
	if (m.reporting)
		report_case(m.writer, c);
	return true;
}

bool merge_end(void *ctx, const Summary &s, std::string &why)
{
	Merge &m = *static_cast<Merge *>(ctx);
	LogRow &row = m.row;
	row.verdict = s.verdict;
	row.unreadable = !s.trouble.empty();
	row.cpu = s.has_cpu ? s.cpu : 0;
	m.passed = m.passed && s.verdict;
	m.logs++;
	m.unreadable = m.unreadable || row.unreadable;
	if (m.lines)
		m.lines_text += std::to_string(s.verdict) + ' ' + m.path + '\n';
	if (!m.reporting)
		return true;
	report_end(m.writer, s);
	row.sum = s;
	row.sum.warnings = std::vector<Warning>();
	row.sum.missing = std::vector<MissingCase>();
	std::fflush(m.capture);
	long long len = file_tell(m.capture);
	if (len < 0 || m.log_out.error || std::ferror(m.capture)) {
		why = std::strerror(m.log_out.error ? m.log_out.error : EIO);
		return false;
	}
	file_seek(m.capture, 0);
	suite_report_log(m.report, m.path, row, HeldBytes{m.capture, (unsigned long long)len});
	if (m.lines) {
		std::fwrite(m.lines_text.data(), 1, m.lines_text.size(), m.out);
		m.lines_text.clear();
	}
	return true;
}

bool same_options(const SuiteFacts &a, const SuiteFacts &b)
{
	return a.opt.all == b.opt.all && a.opt.strict == b.opt.strict &&
	       std::memcmp(&a.opt.warn_margin, &b.opt.warn_margin, sizeof(double)) == 0 &&
	       a.has_baseline == b.has_baseline && a.baseline == b.baseline &&
	       std::memcmp(&a.drift, &b.drift, sizeof(double)) == 0;
}

// The baseline's logs that no shard has: those every shard calls missing.
std::vector<MissingLog> missing_in_all(std::vector<Shard> &shards)
{
	std::vector<MissingLog> gone;
	for (MissingLog &l : shards[0].facts.missing_logs) {
		bool everywhere = true;
		for (size_t k = 1; k < shards.size() && everywhere; k++) {
			everywhere = false;
			for (const MissingLog &o : shards[k].facts.missing_logs)
				if (o.log == l.log) {
					everywhere = true;
					break;
				}
		}
		if (everywhere)
			gone.push_back(std::move(l));
	}
	return gone;
}

void close_all(std::vector<Shard> &shards)
{
	for (Shard &s : shards)
		if (s.f)
			std::fclose(s.f);
}

int trouble(std::FILE *err, bool terminal, const std::string &what)
{
	put_message(err, terminal, "normcheck: " + what, "\n");
	return STATUS_TROUBLE;
}

} // namespace

int run_merge(const ReportFormat *format, const char *output,
              const std::vector<std::string> &reports, std::FILE *out, std::FILE *err,
              bool err_terminal, std::string &bad)
{
	if (reports.empty()) {
		bad = "--merge needs the JSON reports of the shards";
		return STATUS_TROUBLE;
	}
	// Every shard's summary first: the options they share, and what the
	// logs' reports do not carry exactly. Nothing is written before.
	std::vector<Shard> shards(reports.size());
	for (size_t k = 0; k < reports.size(); k++) {
		Shard &s = shards[k];
		s.path = reports[k];
		s.f = std::fopen(s.path.c_str(), "rb");
		std::string why;
		if (!s.f) {
			int e = errno ? errno : ENOENT;
			close_all(shards);
			return trouble(err, err_terminal, s.path + ": " + std::strerror(e));
		}
		if (!read_suite_facts(s.f, s.facts, why)) {
			close_all(shards);
			return trouble(err, err_terminal, s.path + ": " + why);
		}
		if (!same_options(s.facts, shards[0].facts)) {
			close_all(shards);
			return trouble(err, err_terminal,
			               s.path + ": judged with other options than " +
			                   shards[0].path);
		}
	}
	Merge m;
	m.out = out;
	m.reporting = format != nullptr;
	m.lines = !format || output;
	std::FILE *report_file = nullptr;
	if (format) {
		for (const std::string &r : reports)
			if (output && is_the_log(output, r.c_str())) {
				close_all(shards);
				return trouble(err, err_terminal,
				               std::string(output) +
				                   ": the report would overwrite " + r);
			}
		m.capture = temp_file();
		if (!m.capture) {
			int e = errno ? errno : EIO;
			close_all(shards);
			return trouble(err, err_terminal,
			               std::string("temporary file: ") + std::strerror(e));
		}
		if (output && !(report_file = std::fopen(output, "wb"))) {
			int e = errno ? errno : ENOENT;
			std::fclose(m.capture);
			close_all(shards);
			return trouble(err, err_terminal,
			               std::string(output) + ": " + std::strerror(e));
		}
		m.report.format = format;
		m.report.opt = shards[0].facts.opt;
		if (shards[0].facts.has_baseline) {
			m.report.opt.baseline = shards[0].facts.baseline.c_str();
			m.report.opt.drift = shards[0].facts.drift;
		}
		m.report.out.f = report_file ? report_file : out;
		suite_report_begin(m.report);
	}

	ReportVisitor v;
	v.ctx = &m;
	v.log = merge_log;
	v.write_case = merge_case;
	v.end = merge_end;
	bool failed = false;
	for (Shard &s : shards) {
		// Its options, which tell whether a log fails as a whole, as read
		// from its end: the body comes before them.
		SuiteFacts facts;
		facts.opt = s.facts.opt;
		std::string why;
		if (!read_report(s.f, v, facts, why, &s.facts.exact)) {
			trouble(err, err_terminal, s.path + ": " + why);
			failed = true;
			break;
		}
	}
	std::vector<MissingLog> gone = missing_in_all(shards);
	close_all(shards);
	if (!gone.empty() && shards[0].facts.opt.strict)
		m.passed = false;
	int status = failed ? STATUS_TROUBLE : STATUS_PASS;
	if (format) {
		if (shards[0].facts.has_baseline)
			suite_report_missing_logs(m.report, std::move(gone));
		if (!failed)
			suite_report_end(m.report);
		ReportOut &r = m.report.out;
		if (!r.error && std::fflush(r.f) != 0)
			r.error = errno ? errno : EIO;
		if (report_file && std::fclose(report_file) != 0 && !r.error)
			r.error = errno ? errno : EIO;
		std::fclose(m.capture);
		if (r.error) {
			warn(err, output ? output : "stdout", r.error, err_terminal);
			status = STATUS_TROUBLE;
		}
		if (failed && output)
			std::remove(output);
	}
	if (m.logs == 0 && !failed) {
		std::fputs("normcheck: no log in the suite\n", err);
		m.passed = false;
	}
	if (m.lines && !failed) {
		std::string line = m.lines_text + (m.passed ? "1\n" : "0\n");
		if (std::fwrite(line.data(), 1, line.size(), out) != line.size() ||
		    std::fflush(out) != 0) {
			warn(err, "stdout", errno ? errno : EIO);
			status = STATUS_TROUBLE;
		}
	}
	if (status == STATUS_TROUBLE || m.unreadable)
		return STATUS_TROUBLE;
	return m.passed ? STATUS_PASS : STATUS_FAIL;
}
