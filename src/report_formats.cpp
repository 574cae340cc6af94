#include "report_formats.h"

#include <cstring>

// A new format is a writer in a file of its own, whose constructor is a
// MakeWriter (as json_report in report_json.cpp), that file in the build's
// list of sources, and its constructor's name and its row here.

// Each writer's constructor, in the writer's own file.
MakeWriter text_report, json_report, junit_report, tap_report;

namespace
{

// One row a format, in the order --help lists them. The build reads the
// name and the extension of each row for the CMake helper, so a row stays
// on one line in this form.
const ReportFormat FORMATS[] = {
    {"text", "txt", text_report},
    {"json", "json", json_report},
    {"junit", "xml", junit_report},
    {"tap", "tap", tap_report},
};

} // namespace

const ReportFormat *find_report_format(const char *name)
{
	for (const ReportFormat &f : FORMATS)
		if (std::strcmp(name, f.name) == 0)
			return &f;
	return nullptr;
}

std::string report_format_names()
{
	std::string s;
	size_t n = sizeof FORMATS / sizeof FORMATS[0];
	for (size_t i = 0; i < n; i++) {
		if (i)
			s += i + 1 < n ? ", " : " or ";
		s += FORMATS[i].name;
	}
	return s;
}
