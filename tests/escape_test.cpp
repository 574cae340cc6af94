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
	for (const auto &c : cases) {
		EXPECT_EQ(json_string(c.text), c.json) << c.what;
		EXPECT_EQ(xml_text(c.text), c.xml) << c.what;
		EXPECT_EQ(yaml_string(c.text), c.yaml) << c.what;
		EXPECT_EQ(terminal_text(c.text), c.terminal) << c.what;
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
	for (const auto &c : cases)
		EXPECT_EQ(html_text(c.text), c.html) << c.what;
}

} // namespace
