/*
 * Parses a JSON report without exceptions and turns parts of it into text that a test can compare.
 * A missing key becomes a placeholder such as "(no line)", so a comparison fails with readable
 * output.
 */
#include "json_fields.h"

#include <gtest/gtest.h>

using nlohmann::json;

JsonReport split_json(const std::string &doc)
{
	JsonReport r;
	json j = json::parse(doc, nullptr, false);
	EXPECT_FALSE(j.is_discarded()) << "not JSON:\n" << doc;
	EXPECT_TRUE(j.is_object() && j.contains("summary")) << doc;
	// The EXPECTs above only record a failure and let the function go on, so a bad document must
	// leave here with an empty report.
	if (!j.is_object() || !j.contains("summary"))
		return r;
	r.summary = j["summary"];
	if (j.contains("cases") && j["cases"].is_array())
		r.cases.assign(j["cases"].begin(), j["cases"].end());
	return r;
}

std::string field(const json &obj, const std::string &key)
{
	if (!obj.is_object() || !obj.contains(key))
		return "(no " + key + ")";
	return obj[key].dump();
}

std::vector<std::string> warnings(const json &obj)
{
	if (!obj.is_object() || !obj.contains("warnings") || !obj["warnings"].is_array())
		return {"(no warnings)"};
	std::vector<std::string> found;
	for (const json &w : obj["warnings"]) {
		std::string what = w.contains("what") && w["what"].is_string()
		                       ? w["what"].get<std::string>()
		                       : "(no what)";
		found.push_back(field(w, "line") + ": " + what);
	}
	return found;
}
