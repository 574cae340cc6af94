#ifndef NORMCHECK_REPORT_FORMATS_H
#define NORMCHECK_REPORT_FORMATS_H

// The report formats of --report: the one table that names them.

#include "report_writer.h"

#include <string>

struct SuitePart;

struct ReportFormat {
	const char *name;      // as --report takes it
	const char *extension; // of a report file beside its log, as the CMake helper names it
	MakeWriter *make;
	const SuitePart *suite; // its part in the suite's report (suite_part.h)
};

// The format of that name, or null.
const ReportFormat *find_report_format(const char *name);

// Their names in the table's order, as prose: "a, b or c".
std::string report_format_names();

#endif
