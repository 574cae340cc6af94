#ifndef NORMCHECK_JSON_FIELDS_H
#define NORMCHECK_JSON_FIELDS_H

// A few facts read off the JSON report through nlohmann's reader, each as
// JSON text; the format's own syntax is held to its readers elsewhere.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The cases of a JSON report and its summary, each an object.
struct JsonReport {
	std::vector<nlohmann::json> cases;
	nlohmann::json summary;
};

// The report read; a document that does not read, or has no summary, fails
// the test.
JsonReport split_json(const std::string &doc);

// The value of a key of an object, as its text: a number, a string with its
// quotes, true, false or null.
std::string field(const nlohmann::json &obj, const std::string &key);

// The warnings of an object, a list of {"line": N, "what": "..."}, as
// "LINE: what".
std::vector<std::string> warnings(const nlohmann::json &obj);

#endif
