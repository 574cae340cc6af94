#ifndef NORMCHECK_JSON_FIELDS_H
#define NORMCHECK_JSON_FIELDS_H

// A few facts read off the JSON report, each as the text the report wrote;
// the format's own syntax is held to its readers elsewhere.

#include <string>
#include <vector>

// The cases of a JSON report and its summary, each an object.
struct JsonReport {
	std::vector<std::string> cases;
	std::string summary;
};

JsonReport split_json(const std::string &doc);

// The value of a key of an object, as its text: a number, a string with its
// quotes, true, false or null.
std::string field(const std::string &obj, const std::string &key);

// The warnings of an object as "LINE: what".
std::vector<std::string> warnings(const std::string &obj);

#endif
