#include "report_formats.h"

#include "suite_part.h"

#include <cstring>

// A new format is one file of its own, report_NAME.cpp, that holds its
// writer, whose constructor is a MakeWriter (as json_report in
// report_json.cpp), and its part in the suite's report, a SuitePart (as
// json_suite there); that file in the build's list of sources; and the
// names of both and its row here.

// Each writer's constructor and suite part, in the writer's own file.
MakeWriter text_report, json_report, junit_report, tap_report, html_report, github_report;
extern const SuitePart text_suite, json_suite, junit_suite, tap_suite, html_suite, github_suite;

namespace
{

// One row a format, in the order --help lists them. The build reads the
// name and the extension of each row for the CMake helper, so a row stays
// on one line in this form.
// clang-format off
const ReportFormat FORMATS[] = {
    {"text", "txt", text_report, &text_suite},
    {"json", "json", json_report, &json_suite},
    {"junit", "xml", junit_report, &junit_suite},
    {"tap", "tap", tap_report, &tap_suite},
    {"html", "html", html_report, &html_suite},
    {"github", "github", github_report, &github_suite},
};
// clang-format on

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
