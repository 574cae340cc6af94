#ifndef NORMCHECK_REPORT_FORMATS_H
#define NORMCHECK_REPORT_FORMATS_H

// The report formats' own steps, and what they share; report.cpp picks.

#include "report.h"

#include <string>

// Writes s to the report (or its spool); the first error is kept and later
// writes are dropped.
void emit(ReportOut &out, std::FILE *f, const std::string &s);
inline void emit(ReportOut &out, const std::string &s)
{
	emit(out, out.f, s);
}

// The writers append to out.buf, which goes to f in blocks: a few large
// writes, however many cases. With all, the rest goes too.
void emit_buf(ReportOut &out, std::FILE *f, bool all = false);
inline void emit_buf(ReportOut &out, bool all = false)
{
	emit_buf(out, out.f, all);
}

// A figure as a report shows it: the shortest form that reads back.
std::string figure(double v);
void put_figure(std::string &b, double v);
void put_count(std::string &b, unsigned long long n);
const char *rule_name(Rule r);
// Why a log with no failing case still has the verdict 0, or null.
const char *log_trouble(const Summary &s);

void text_begin(ReportOut &out);
void text_case(ReportOut &out, const CaseRecord &c);
void text_end(ReportOut &out, const Summary &s);
void json_begin(ReportOut &out);
void json_case(ReportOut &out, const CaseRecord &c);
void json_end(ReportOut &out, const Summary &s);
void junit_begin(ReportOut &out);
void junit_case(ReportOut &out, const CaseRecord &c);
void junit_end(ReportOut &out, const Summary &s);
void tap_begin(ReportOut &out);
void tap_case(ReportOut &out, const CaseRecord &c);
void tap_end(ReportOut &out, const Summary &s);

#endif
