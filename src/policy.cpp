// The policy files read: a rule a line, refused whole at the first line
// that does not parse, with its file and line.

#include "policy.h"

#include "number.h"
#include "number_text.h"
#include "source.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

bool blank(char c)
{
	return c == ' ' || c == '\t';
}

const char SETTINGS_TEXT[] = "eps=F, atol=F, xfail or skip";

// A line's words: the pattern first, with its escapes; the settings after
// it; a '#' that starts a word starts a comment.
struct LineReader {
	std::string_view s;
	size_t at = 0;

	void skip_blanks()
	{
		while (at < s.size() && blank(s[at]))
			at++;
	}
	bool at_end()
	{
		skip_blanks();
		return at == s.size() || s[at] == '#';
	}
	std::string_view word()
	{
		size_t from = at;
		while (at < s.size() && !blank(s[at]))
			at++;
		return s.substr(from, at - from);
	}
};

// The pattern's word compiled; false with why on an escape that is none.
bool compile(LineReader &r, PolicyRule &rule, std::string &why)
{
	Glob &g = rule.glob;
	size_t from = r.at;
	bool after_star = false; // the byte before was a '*' of its own
	while (r.at < r.s.size() && !blank(r.s[r.at])) {
		char c = r.s[r.at++];
		if (c == '*') {
			// '**' and more is any bytes; '*' any but '/'.
			if (after_star)
				g.ops.back() = GLOB_GLOBSTAR;
			else {
				g.ops.push_back(GLOB_STAR);
				g.bytes += '\0';
			}
			after_star = true;
			continue;
		}
		after_star = false;
		if (c == '\\') {
			if (r.at == r.s.size()) {
				why = "'\\' at the end of the line escapes nothing";
				return false;
			}
			c = r.s[r.at++];
			if (c == 0 || !std::strchr("*?\\# \t", c)) {
				why = "invalid escape '\\" + std::string(1, c) +
				      "' (\\*, \\?, \\\\, \\#, \\ and \\TAB are bytes)";
				return false;
			}
			g.ops.push_back(GLOB_BYTE);
			g.bytes += c;
			continue;
		}
		g.ops.push_back(c == '?' ? GLOB_ANY : GLOB_BYTE);
		g.bytes += c == '?' ? '\0' : c;
	}
	rule.pattern.assign(r.s.substr(from, r.at - from));
	return true;
}

// Whether a word is a setting's, known or not: a name of letters, then '='
// or nothing.
bool setting_word(std::string_view w)
{
	return w == "xfail" || w == "skip" || w.rfind("eps=", 0) == 0 || w.rfind("atol=", 0) == 0;
}

bool whole_number(std::string_view w, double &v)
{
	return !w.empty() && read_number(w.data(), w.data() + w.size(), v) == w.data() + w.size();
}

bool set_one(PolicyRule &rule, std::string_view w, std::string &why)
{
	size_t eq = w.find('=');
	std::string_view name = w.substr(0, eq);
	Setting k = name == "eps"     ? SET_EPS
	            : name == "atol"  ? SET_ATOL
	            : name == "xfail" ? SET_XFAIL
	            : name == "skip"  ? SET_SKIP
	                              : SETTINGS;
	bool valued = k == SET_EPS || k == SET_ATOL;
	if (k == SETTINGS || valued != (eq != std::string_view::npos)) {
		why = "unknown setting '" + std::string(w) + "' (" + SETTINGS_TEXT + ")";
		if (valued)
			why = "'" + std::string(name) + "' needs a number: " + std::string(name) +
			      "=F";
		return false;
	}
	if (rule.settings & (1u << k)) {
		why = "'" + std::string(name) + "' given twice";
		return false;
	}
	rule.settings |= 1u << k;
	if (!valued)
		return true;
	std::string_view text = w.substr(eq + 1);
	double v;
	if (!whole_number(text, v)) {
		why = std::string(name) + ": '" + std::string(text) + "' is not a number";
		return false;
	}
	if (k == SET_ATOL && !(v >= 0 && v < HUGE_VAL)) {
		why = "atol: '" + std::string(text) + "' is not a finite number of at least 0";
		return false;
	}
	(k == SET_EPS ? rule.eps : rule.atol) = v;
	return true;
}

// Whether a pattern can match LOG:NAME other than by chance: it holds the
// colon, or '**', which may stand for it.
bool spans_colon(const Glob &g)
{
	for (size_t i = 0; i < g.ops.size(); i++)
		if ((g.ops[i] == GLOB_BYTE && g.bytes[i] == ':') || g.ops[i] == GLOB_GLOBSTAR)
			return true;
	return false;
}

// One line: nothing, a comment, or a rule; false with why.
bool parse_line(std::string_view s, PolicyRule &rule, bool &is_rule, std::string &why)
{
	LineReader r{s};
	is_rule = false;
	if (r.at_end())
		return true;
	size_t first = r.at;
	std::string_view head = r.word();
	if (setting_word(head)) {
		why = "empty pattern before '" + std::string(head) + "'";
		return false;
	}
	r.at = first;
	if (!compile(r, rule, why))
		return false;
	if (!spans_colon(rule.glob)) {
		why = "pattern '" + rule.pattern +
		      "' has no ':' (a pattern matches LOG:NAME, as '**:" + rule.pattern + "')";
		return false;
	}
	while (!r.at_end())
		if (!set_one(rule, r.word(), why))
			return false;
	if (!rule.settings) {
		why = "no setting after the pattern (" + std::string(SETTINGS_TEXT) + ")";
		return false;
	}
	is_rule = true;
	return true;
}

} // namespace

bool parse_policy(Policy &p, const std::string &path, std::string_view text, std::string &why)
{
	unsigned file = unsigned(p.files.size());
	std::vector<PolicyRule> rules;
	// A byte order mark, which some editors write first, is no pattern's.
	if (text.substr(0, 3) == "\xEF\xBB\xBF")
		text.remove_prefix(3);
	unsigned long long line = 0;
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		if (end == std::string_view::npos)
			end = text.size();
		std::string_view s = text.substr(at, end - at);
		at = end + 1;
		line++;
		if (!s.empty() && s.back() == '\r')
			s.remove_suffix(1);
		PolicyRule rule;
		bool is_rule;
		std::string reason;
		if (!parse_line(s, rule, is_rule, reason)) {
			why = path + ":" + std::to_string(line) + ": " + reason;
			return false;
		}
		if (!is_rule)
			continue;
		rule.file = file;
		rule.line = line;
		rules.push_back(std::move(rule));
	}
	p.files.push_back({path, std::string(text)});
	for (PolicyRule &r : rules)
		p.rules.push_back(std::move(r));
	return true;
}

bool read_policy_file(Policy &p, const std::string &path, std::string &why)
{
	errno = 0;
	std::FILE *f = std::fopen(path.c_str(), "rb");
	if (!f) {
		why = path + ": " + read_error_text(errno ? errno : ENOENT);
		return false;
	}
	std::string text;
	char buf[65536];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		text.append(buf, n);
	int error = std::ferror(f) ? (errno ? errno : EIO) : 0;
	std::fclose(f);
	if (error) {
		why = path + ": " + read_error_text(error);
		return false;
	}
	return parse_policy(p, path, text, why);
}

std::string policy_digest(const Policy &p)
{
	// FNV-1a over each file's length and bytes, then the floor's bits:
	// enough to tell two policies apart, not a guard against forgery.
	std::uint64_t h = 0xcbf29ce484222325;
	auto add = [&h](unsigned char b) {
		h ^= b;
		h *= 0x100000001b3;
	};
	auto add_word = [&add](std::uint64_t w) {
		for (int i = 0; i < 8; i++)
			add((unsigned char)(w >> (8 * i)));
	};
	for (const PolicyFile &f : p.files) {
		add_word(f.text.size());
		for (char c : f.text)
			add((unsigned char)c);
	}
	std::uint64_t bits;
	std::memcpy(&bits, &p.atol, sizeof bits);
	add_word(bits);
	char text[17];
	std::snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
	return text;
}

std::string from_text(const Policy &p, From f, unsigned long long line)
{
	switch (f.kind) {
	case FROM_RULE: {
		const PolicyRule &r = p.rules[f.rule];
		return p.files[r.file].path + ":" + std::to_string(r.line);
	}
	case FROM_OPTION:
		return "--atol";
	default:
		return line ? "line " + std::to_string(line) : "log";
	}
}
