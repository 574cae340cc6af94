#include "report_name.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

bool blank(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// The name as its rule says it, straightforwardly: the marker and the first
// NRM= and EPS= with the word after each blanked out, blanks squeezed and
// trimmed, empty without a letter, a digit or a byte beyond ASCII; cut at
// 100 bytes as the reports cut it.
std::string rule_name_of(const std::string &text)
{
	std::string t = text;
	auto blank_out = [&](size_t from, size_t to) {
		for (size_t i = from; i < to; i++)
			t[i] = ' ';
	};
	size_t m = text.find("END TEST CASE");
	if (m != std::string::npos)
		blank_out(m, m + 13);
	for (const char *field : {"NRM=", "EPS="}) {
		size_t at = text.find(field);
		if (at == std::string::npos)
			continue;
		size_t p = at + 4;
		while (p < text.size() && blank(text[p]))
			p++;
		while (p < text.size() && !blank(text[p]))
			p++;
		blank_out(at, p);
	}
	std::string name;
	bool word = false;
	for (char c : t) {
		if (blank(c)) {
			if (!name.empty() && name.back() != ' ')
				name += ' ';
			continue;
		}
		name += c;
		unsigned char b = (unsigned char)c;
		word = word || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') ||
		       b >= 0x80;
	}
	if (!name.empty() && name.back() == ' ')
		name.pop_back();
	if (!word)
		return "";
	if (name.size() > NAME_MAX_BYTES) {
		size_t cut = NAME_MAX_BYTES - 3;
		while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80)
			cut--;
		while (cut > 0 && name[cut - 1] == ' ')
			cut--;
		name = name.substr(0, cut) + "...";
	}
	return name;
}

// Closing texts of the shapes a log writes and their near misses (a field
// twice, an '=' in a word, a field inside another's word, controls, blanks
// of every kind, a word before or after), at every length: the names agree
// with the rule.
TEST(Names, AgreeWithTheRule)
{
	const char *tokens[] = {"END TEST CASE",
	                        "NRM=",
	                        "EPS=",
	                        "1.0",
	                        "2.5E-05",
	                        "=",
	                        " ",
	                        "\t",
	                        "\r",
	                        "\x0b",
	                        "  ",
	                        "heat",
	                        "1,EPS=2",
	                        "\x01",
	                        "\xc3\xa9",
	                        "NRM=3",
	                        "::",
	                        "-",
	                        "NRM= 4",
	                        "x=1",
	                        "END TEST CASEX"};
	std::mt19937_64 rng(31);
	for (int i = 0; i < 200000; i++) {
		std::string text = rng() % 4 ? "END TEST CASE" : "";
		int n = int(rng() % 9);
		for (int k = 0; k < n; k++) {
			// Mostly the usual shape: blanks, a field, a number.
			size_t pick = rng() % 3 ? (k % 3 == 0   ? 6
			                           : k % 3 == 1 ? 1 + rng() % 2
			                                        : 3 + rng() % 2)
			                        : rng() % (sizeof tokens / sizeof *tokens);
			text += tokens[pick];
		}
		std::string name;
		case_name(name, text);
		ASSERT_EQ(name, rule_name_of(text)) << text;
	}
	std::string name = "stale";
	case_name(name, "END TEST CASE NRM=1.0 EPS=1.0E-05");
	EXPECT_EQ(name, "");
	case_name(name, "END TEST CASE NRM=1.0 EPS=1.0E-05 heat");
	EXPECT_EQ(name, "heat");
}

} // namespace

// Closing texts of random names, blanks and fields: where plain_name()
// tells a text's name from its fields' spans, it is the one case_name()
// gives; and it tells the plain layouts of most logs.
TEST(Names, PlainLayoutAsTheRuleNamesIt)
{
	std::mt19937 rng(7);
	const char *words[] = {"heat", "3d",   "step",     "#",          "-",   "NRM",
	                       "x=1",  "\x01", "\xc3\xa9", "poisson_2d", "run", "elastic"};
	const char *gaps[] = {" ", " ", "  ", "\t", ""};
	const char *numbers[] = {"1.5", " 2", "1.0E-05", "3,", "1.0D-06"};
	int told = 0;
	for (int i = 0; i < 20000; i++) {
		std::string t = "END TEST CASE";
		t += gaps[rng() % 5];
		for (int n = int(rng() % 7); n > 0; n--) {
			t += words[rng() % 12];
			t += gaps[rng() % 5];
		}
		bool nrm_first = rng() % 2;
		FieldSpan span[2];
		for (int k = 0; k < 2; k++) {
			if (k)
				t += gaps[rng() % 5];
			size_t from = t.size();
			t += (k == 0) == nrm_first ? "NRM=" : "EPS=";
			std::string number = numbers[rng() % 5];
			t += number;
			// Where the number stops: before ',' or the Fortran 'D'.
			size_t end = t.size();
			size_t cut = number.find_first_of(",D");
			if (cut != std::string::npos)
				end = from + 4 + cut;
			span[k] = {from, end};
		}
		t += rng() % 3 ? "" : gaps[rng() % 5];
		std::string_view view;
		PlainName p = plain_name(t, span[0], span[1], view);
		std::string want;
		case_name(want, t);
		if (p == NAME_ASK)
			continue;
		told++;
		EXPECT_EQ(p == NAME_NONE ? std::string() : std::string(view), want) << t;
	}
	EXPECT_GT(told, 2000);
}
