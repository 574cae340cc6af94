#include "escape.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each quoting on the characters where the formats part ways: the quotes of
// each, the controls, C1 controls, the first character past them, the
// bounds of each UTF-8 length, the characters that XML or YAML do not take,
// and the bytes that start no character (each one U+FFFD).
TEST(Escape, Table)
{
	const std::string R = "\xef\xbf\xbd"; // U+FFFD
	const struct {
		const char *what;
		std::string text, json, xml, yaml, terminal;
	} cases[] = {
	    {"plain", "a b", "\"a b\"", "a b", "\"a b\"", "a b"},
	    {"quotes", "\"\\", "\"\\\"\\\\\"", "&quot;\\", "\"\\\"\\\\\"", "\"\\"},
	    {"markup", "<&>'", "\"<&>'\"", "&lt;&amp;&gt;&apos;", "\"<&>'\"", "<&>'"},
	    {"line ends and tab", "\t\n\r", "\"\\t\\n\\r\"", "&#9;&#10;&#13;",
	     "\"\\x09\\x0a\\x0d\"", "\\x09\\x0a\\x0d"},
	    {"controls", std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\"",
	     R + R + R + "\x7f", "\"\\x00\\x01\\x1f\\x7f\"", "\\x00\\x01\\x1f\\x7f"},
	    {"C1 controls", "\xc2\x80\xc2\x85\xc2\x9f", "\"\xc2\x80\xc2\x85\xc2\x9f\"",
	     "\xc2\x80\xc2\x85\xc2\x9f", "\"\\u0080\\u0085\\u009f\"", "\\x80\\x85\\x9f"},
	    {"no-break space, the first past them", "\xc2\xa0", "\"\xc2\xa0\"", "\xc2\xa0",
	     "\"\xc2\xa0\"", "\xc2\xa0"},
	    {"the last of two bytes, the first of three", "\xdf\xbf\xe0\xa0\x80",
	     "\"\xdf\xbf\xe0\xa0\x80\"", "\xdf\xbf\xe0\xa0\x80", "\"\xdf\xbf\xe0\xa0\x80\"",
	     "\xdf\xbf\xe0\xa0\x80"},
	    {"line and paragraph separators, byte order mark",
	     "\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf", "\"\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf\"",
	     "\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf", "\"\\u2028\\u2029\\ufeff\"",
	     "\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf"},
	    {"noncharacters U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf",
	     "\"\xef\xbf\xbe\xef\xbf\xbf\"", R + R, "\"\\ufffe\\uffff\"",
	     "\xef\xbf\xbe\xef\xbf\xbf"},
	    {"the last of three bytes, the first and last of four",
	     "\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
	     "\"\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"",
	     "\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
	     "\"\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"",
	     "\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
	    {"a byte that starts nothing", "\xff", "\"" + R + "\"", R, "\"" + R + "\"", R},
	    {"overlong forms", "\xc0\xaf\xe0\x80\x80", "\"" + R + R + R + R + R + "\"",
	     R + R + R + R + R, "\"" + R + R + R + R + R + "\"", R + R + R + R + R},
	    {"a surrogate", "\xed\xa0\x80", "\"" + R + R + R + "\"", R + R + R,
	     "\"" + R + R + R + "\"", R + R + R},
	    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"" + R + R + R + R + "\"", R + R + R + R,
	     "\"" + R + R + R + R + "\"", R + R + R + R},
	    {"a sequence cut by the end", "a\xe2\x82", "\"a" + R + R + "\"", "a" + R + R,
	     "\"a" + R + R + "\"", "a" + R + R},
	};
	// Each case also at every place in a word of eight bytes, and across
	// two: the plain bytes are taken eight at a time.
	auto inner = [](const std::string &quoted) { return quoted.substr(1, quoted.size() - 2); };
	for (const auto &c : cases)
		for (size_t before = 0; before <= 17; before++) {
			std::string a = std::string("abcdefghijklmnopq").substr(0, before);
			std::string z =
			    std::string("rstuvwxyz0123456").substr(0, (before * 5) % 17);
			std::string text = a + c.text + z;
			EXPECT_EQ(json_string(text), '"' + a + inner(c.json) + z + '"')
			    << c.what << before;
			EXPECT_EQ(xml_text(text), a + c.xml + z) << c.what << before;
			EXPECT_EQ(yaml_string(text), '"' + a + inner(c.yaml) + z + '"')
			    << c.what << before;
			EXPECT_EQ(terminal_text(text), a + c.terminal + z) << c.what << before;
		}
}

// A JSON string written at a pointer stays within the room it asks for,
// on the strings that grow the most: controls, quotes, bytes that start no
// character, each amid plain bytes and alone, of every length to 40.
TEST(Escape, JsonStringStaysInItsRoom)
{
	for (const char *fill : {"\x01", "\"", "\xff", "a\x01", "abcdefghi\\"})
		for (size_t n = 0; n <= 40; n++) {
			std::string text;
			while (text.size() < n)
				text += fill;
			text.resize(n);
			std::string room(json_string_room(n) + 16, '#');
			char *end = json_string_to(&room[0], text);
			ASSERT_LE(size_t(end - room.data()), json_string_room(n)) << fill << n;
			EXPECT_EQ(room.substr(json_string_room(n)), std::string(16, '#'))
			    << fill << n;
			EXPECT_EQ(std::string(room.data(), end), json_string(text)) << fill << n;
		}
}

// HTML's own: what its parser takes as an error in the input (C1 controls,
// noncharacters) is U+FFFD, the other controls their pictures, tab and line
// feed as they are; and the bytes that start no character as in the others.
TEST(Escape, Html)
{
	const std::string R = "\xef\xbf\xbd"; // U+FFFD
	const struct {
		const char *what;
		std::string text, html;
	} cases[] = {
	    {"plain", "a b", "a b"},
	    {"markup", "<&>\"'", "&lt;&amp;&gt;&quot;&#39;"},
	    {"tab and line feed", "\t\n", "\t\n"},
	    {"carriage return, NUL, escape, unit separator, DEL",
	     std::string("\r\0\x1b\x1f\x7f", 5),
	     "\xe2\x90\x8d\xe2\x90\x80\xe2\x90\x9b\xe2\x90\x9f\xe2\x90\xa1"},
	    {"C1 controls", "\xc2\x80\xc2\x9f", R + R},
	    {"no-break space, the first past them", "\xc2\xa0", "\xc2\xa0"},
	    {"noncharacters U+FDD0, U+FDEF, U+FFFE, U+10FFFF",
	     "\xef\xb7\x90\xef\xb7\xaf\xef\xbf\xbe\xf4\x8f\xbf\xbf", R + R + R + R},
	    {"U+FDCF and U+FDF0 beside them", "\xef\xb7\x8f\xef\xb7\xb0",
	     "\xef\xb7\x8f\xef\xb7\xb0"},
	    {"line separator, byte order mark", "\xe2\x80\xa8\xef\xbb\xbf",
	     "\xe2\x80\xa8\xef\xbb\xbf"},
	    {"a byte that starts nothing, a surrogate", "\xff\xed\xa0\x80", R + R + R + R},
	};
	// Also at every place in an eight-byte word, as the others.
	for (const auto &c : cases)
		for (size_t before = 0; before <= 17; before++) {
			std::string a = std::string("abcdefghijklmnopq").substr(0, before);
			std::string z =
			    std::string("rstuvwxyz0123456").substr(0, (before * 5) % 17);
			EXPECT_EQ(html_text(a + c.text + z), a + c.html + z) << c.what << before;
		}
}

} // namespace
