#include "json_fields.h"

#include <gtest/gtest.h>

namespace
{

// The text of the value after a key: a string with its quotes, or a scalar
// up to the next delimiter.
std::string value_at(const std::string &s, size_t p)
{
	while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == ':'))
		p++;
	size_t q = p;
	if (q < s.size() && s[q] == '"') {
		for (q++; q < s.size() && s[q] != '"'; q++)
			q += s[q] == '\\';
		return s.substr(p, q + 1 - p);
	}
	while (q < s.size() && s[q] != ',' && s[q] != '}' && s[q] != ']' && s[q] != ' ' &&
	       s[q] != '\n')
		q++;
	return s.substr(p, q - p);
}

} // namespace

// Each case is an object of scalars that ends in its warnings, a list of
// {"line": N, "what": "..."}.
JsonReport split_json(const std::string &doc)
{
	JsonReport r;
	size_t s = doc.find("\"summary\"");
	EXPECT_NE(s, std::string::npos) << doc;
	if (s == std::string::npos)
		return r;
	r.summary = doc.substr(s);
	std::vector<size_t> at;
	for (size_t p = doc.find("\"case\""); p < s; p = doc.find("\"case\"", p + 1))
		at.push_back(doc.rfind('{', p));
	for (size_t k = 0; k < at.size(); k++)
		r.cases.push_back(doc.substr(at[k], (k + 1 < at.size() ? at[k + 1] : s) - at[k]));
	return r;
}

std::string field(const std::string &obj, const std::string &key)
{
	std::string name = "\"" + key + "\"";
	size_t p = obj.find(name);
	return p == std::string::npos ? "(no " + key + ")" : value_at(obj, p + name.size());
}

std::vector<std::string> warnings(const std::string &obj)
{
	size_t w = obj.find("\"warnings\"");
	if (w == std::string::npos)
		return {"(no warnings)"};
	std::string list = obj.substr(w, obj.find(']', w) - w);
	std::vector<std::string> found;
	for (size_t p = list.find("{"); p != std::string::npos; p = list.find("{", p + 1)) {
		std::string item = list.substr(p, list.find('}', p) - p);
		std::string what = field(item, "what");
		found.push_back(field(item, "line") + ": " + what.substr(1, what.size() - 2));
	}
	return found;
}
