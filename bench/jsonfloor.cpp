// jsonfloor: the floor of reading JSON reports, a parser's SAX events and
// nothing else, one file after the other on one thread, each read whole
// into memory first: nlohmann's (which normcheck reads reports with) or
// RapidJSON's, to tell whether the parser bounds --trend.
//   jsonfloor nlohmann|rapidjson FILE...

#include <nlohmann/json.hpp>
#include <rapidjson/reader.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Every event taken, nothing kept: the count of values, so that nothing
// is left out as unused.
struct Count : nlohmann::json_sax<nlohmann::json> {
	unsigned long long n = 0;
	bool null() override
	{
		return ++n;
	}
	bool boolean(bool) override
	{
		return ++n;
	}
	bool number_integer(number_integer_t) override
	{
		return ++n;
	}
	bool number_unsigned(number_unsigned_t) override
	{
		return ++n;
	}
	bool number_float(number_float_t, const string_t &) override
	{
		return ++n;
	}
	bool string(string_t &) override
	{
		return ++n;
	}
	bool binary(binary_t &) override
	{
		return ++n;
	}
	bool start_object(std::size_t) override
	{
		return ++n;
	}
	bool key(string_t &) override
	{
		return ++n;
	}
	bool end_object() override
	{
		return ++n;
	}
	bool start_array(std::size_t) override
	{
		return ++n;
	}
	bool end_array() override
	{
		return ++n;
	}
	bool parse_error(std::size_t, const std::string &,
	                 const nlohmann::detail::exception &) override
	{
		return false;
	}
};

struct RapidCount : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidCount> {
	unsigned long long n = 0;
	bool Default()
	{
		return ++n;
	}
};

bool read_nlohmann(const std::string &doc, unsigned long long &n)
{
	Count c;
	bool ok = nlohmann::json::sax_parse(doc.data(), doc.data() + doc.size(), &c);
	n += c.n;
	return ok;
}

bool read_rapidjson(const std::string &doc, unsigned long long &n)
{
	rapidjson::StringStream in(doc.c_str());
	rapidjson::Reader reader;
	RapidCount c;
	bool ok = !reader.Parse<rapidjson::kParseFullPrecisionFlag>(in, c).IsError();
	n += c.n;
	return ok;
}

std::string whole(std::FILE *f)
{
	std::string doc;
	char buf[1 << 16];
	for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
		doc.append(buf, got);
	return doc;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3)
		return std::fputs("usage: jsonfloor nlohmann|rapidjson FILE...\n", stderr), 2;
	bool rapid = std::strcmp(argv[1], "rapidjson") == 0;
	unsigned long long n = 0;
	for (int i = 2; i < argc; i++) {
		std::FILE *f = std::fopen(argv[i], "rb");
		if (!f)
			return std::fprintf(stderr, "jsonfloor: %s: not opened\n", argv[i]), 1;
		std::string doc = whole(f);
		std::fclose(f);
		if (!(rapid ? read_rapidjson(doc, n) : read_nlohmann(doc, n)))
			return std::fprintf(stderr, "jsonfloor: %s: not read\n", argv[i]), 1;
	}
	std::printf("%llu values\n", n);
	return 0;
}
