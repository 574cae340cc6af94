#include "each_classifier.h"
#include "random_logs.h"
#include "report_name.h"
#include "scan_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

bool same_bits(double a, double b)
{
	return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every event with its figures, and the run state the sink saw with it; a
// sink that sees closing lines alone gets the time only at the end.
void expect_same_events(const Outcome &got, const Outcome &want, bool every,
                        const std::string &what)
{
	for (size_t i = 0; i < std::min(got.events.size(), want.events.size()); i++) {
		const char *differs = event_difference(got.events[i], want.events[i], every);
		ASSERT_EQ(differs, nullptr) << what << ", event " << i << ": " << differs
		                            << ", kind " << got.events[i].ev.kind;
	}
	ASSERT_EQ(got.events.size(), want.events.size()) << what;
}

// valgrind runs the same logs some fifty times slower; a fifth of them
// still reach every path.
#ifdef NORMCHECK_VALGRIND
constexpr int SHARE = 5;
#else
constexpr int SHARE = 1;
#endif

// The findings that the random logs brought up, so that a generator that
// stops making them shows.
unsigned findings_seen = 0;

// How the searches after a closing chunk ended, likewise.
enum SearchEnd {
	END_ALL_FOUND = 1,
	END_AT_LF = 2,
	END_AT_CLOSING = 4,
	END_AT_LOG_END = 8,
	END_AFTER_STOP = 16
};
unsigned search_ends_seen = 0;

// Logs whose last line, a marker's, lacks its line end, likewise.
int open_lines_seen = 0;

void note_search_ends(const std::string &log, const Outcome &o, bool all)
{
	for (size_t i = 0; i < o.events.size(); i++) {
		const Event &ev = o.events[i].ev;
		if (ev.kind != EV_FIELD)
			continue;
		size_t at = size_t(ev.offset);
		if (at == log.size())
			search_ends_seen |= END_AT_LOG_END;
		else if (log[at] == '\n')
			search_ends_seen |= END_AT_LF;
		else if (log.compare(at, 4, "NRM=") == 0 || log.compare(at, 4, "EPS=") == 0)
			search_ends_seen |= END_ALL_FOUND;
		else
			search_ends_seen |= END_AT_CLOSING;
		const Event &before = o.events[i > 0 ? i - 1 : i].ev;
		if (!all && i + 1 == o.events.size() && before.kind == EV_CASE &&
		    !before.judgement.verdict)
			search_ends_seen |= END_AFTER_STOP;
	}
}

// The default scan, and the scan that tells every line in both modes, on
// each classifier path.
void expect_same(const std::string &log, size_t block, const std::string &what)
{
	for (int mode = 0; mode < 3; mode++) {
		bool every = mode > 0, all = mode == 2;
		Outcome want = reference_scan(log, every, all);
		each_classifier([&](const char *path) {
			std::string m =
			    what + (every ? all ? " (every line, all)" : " (every line)" : "") +
			    ", " + path;
			Outcome got = fast_scan(log, block, every, all);
			ASSERT_EQ(got.verdict, want.verdict) << m;
			ASSERT_TRUE(same_bits(got.CPUT, want.CPUT))
			    << m << ": " << got.CPUT << " vs " << want.CPUT;
			ASSERT_EQ(got.time_seen, want.time_seen) << m;
			ASSERT_EQ(got.failed, want.failed) << m;
			ASSERT_EQ(got.message, want.message) << m;
			ASSERT_EQ(got.stop, want.stop) << m;
			ASSERT_EQ(got.open_line, want.open_line) << m;
			open_lines_seen += got.open_line != 0;
			expect_same_events(got, want, every, m);
			for (const Seen &e : got.events)
				findings_seen |= e.ev.findings;
			note_search_ends(log, got, all);
		});
		if (::testing::Test::HasFatalFailure())
			return;
	}
}

TEST(Differential, RandomLogs)
{
	std::mt19937_64 rng(20261221);
	const size_t blocks[] = {1, 2, 5, 64, 255, 1000, size_t(1) << 20};
	for (int i = 0; i < 20000 / SHARE; i++) {
		std::string log = random_log(rng);
		size_t block = blocks[size_t(rng() % 7)];
		expect_same(log, block,
		            "log " + std::to_string(i) + ", block " + std::to_string(block));
		if (HasFatalFailure()) {
			std::ofstream("differential-failure.log", std::ios::binary) << log;
			return;
		}
	}
	EXPECT_EQ(findings_seen, F_NO_NUMBER | F_FORTRAN | F_STALE_NORM | F_FIELD_OUTSIDE |
	                             F_MARKER_CUT | F_MARKER_HIDDEN | F_NO_EXPECTED |
	                             F_FIELD_HIDDEN | F_FIELD_UNREAD | F_HEX);
	EXPECT_GT(open_lines_seen, 0);
}

// Lines of several KiB, most line ends gone: markers deep inside a line,
// whose chunk the scan finds by counting from a line start far back.
TEST(Differential, LongLines)
{
	std::mt19937_64 rng(77);
	const size_t blocks[] = {1, 7, 255, 256, 1000, 4096, size_t(1) << 17};
	for (int i = 0; i < 3000 / SHARE; i++) {
		std::string log;
		for (int k = 0; k < 4; k++)
			log += random_log(rng);
		for (char &c : log)
			if (c == '\n' && rng() % 8)
				c = ' ';
		size_t block = blocks[size_t(rng() % 7)];
		expect_same(log, block,
		            "long-line log " + std::to_string(i) + ", block " +
		                std::to_string(block));
		if (HasFatalFailure())
			return;
	}
	EXPECT_EQ(search_ends_seen,
	          END_ALL_FOUND | END_AT_LF | END_AT_CLOSING | END_AT_LOG_END | END_AFTER_STOP);
}

// A name as a pattern of its own: its '*', '?', '\\', '#', blanks escaped.
std::string escaped(const std::string &name)
{
	std::string p;
	for (char c : name) {
		if (c == '*' || c == '?' || c == '\\' || c == '#' || c == ' ' || c == '\t')
			p += '\\';
		p += c;
	}
	return p;
}

// Random rules for a log's key and its cases' names: whole names, their
// prefixes and suffixes, '?' for a byte, '*' and '**' over the key, rules
// of other logs; each with a few settings, in a random order.
PlainPolicy random_policy(std::mt19937_64 &rng, const std::string &key,
                          const std::vector<std::string> &names)
{
	PlainPolicy p;
	p.key = key;
	p.atol = rng() % 3 ? 0 : 1e-3;
	const char *settings[] = {"eps=1e-3", "eps=-1", "eps=0", "atol=1e-3",
	                          "atol=10",  "skip",   "xfail", "eps=1e-12 atol=1e-9"};
	int n = int(rng() % 12);
	for (int i = 0; i < n; i++) {
		std::string name = names.empty() ? "case 1" : names[rng() % names.size()];
		std::string part = escaped(name);
		size_t cut = rng() % (name.size() + 1);
		std::string head = escaped(name.substr(0, cut)), tail = escaped(name.substr(cut));
		std::string pattern;
		switch (rng() % 10) {
		case 0:
			pattern = key + ":" + part;
			break;
		case 1:
			pattern = key + ":" + head + "*";
			break;
		case 2:
			pattern = key + ":**" + tail;
			break;
		case 3:
			pattern = "**:" + part;
			break;
		case 4:
			pattern = "h/*:*";
			break;
		case 5:
			pattern = "**";
			break;
		case 6:
			pattern = "?/a.log:" + head + "?" +
			          escaped(name.substr(std::min(cut + 1, name.size())));
			break;
		case 7:
			pattern = "other.log:" + part;
			break;
		case 8:
			// A head, a star and a tail: told by the tail.
			pattern = "**:" + escaped(name.substr(0, cut / 2)) + "*" + tail;
			break;
		default:
			pattern = "h/**.log:" + head + "**";
			break;
		}
		std::string line = pattern + " " + settings[rng() % 8];
		if (rng() % 4 == 0)
			line += std::string(" ") + (rng() % 2 ? "skip" : "xfail");
		if (line.find("skip skip") != std::string::npos ||
		    line.find("xfail xfail") != std::string::npos)
			continue; // a setting given twice is refused
		p.lines.push_back(line);
	}
	return p;
}

// The names of a log's cases, as the fast scan's reports give them.
std::vector<std::string> names_of(const std::string &log)
{
	std::vector<std::string> names;
	Outcome o = reference_scan(log, false, true);
	for (const Seen &e : o.events)
		if (e.ev.kind == EV_CASE) {
			std::string text = e.text, name;
			while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
				text.pop_back();
			case_name(name, text);
			names.push_back(name.empty() ? "case " + std::to_string(names.size() + 1)
			                             : name);
		}
	return names;
}

// Logs judged by a policy, its rules matched through their indexes, as the
// reference judges them trying every rule plainly: each case's settings,
// where each came from, and its judgement, in every mode and on every
// classifier path.
TEST(Differential, Policy)
{
	std::mt19937_64 rng(27);
	const size_t blocks[] = {1, 5, 255, size_t(1) << 20};
	int floors = 0, skips = 0, rules = 0;
	for (int i = 0; i < 3000 / SHARE; i++) {
		std::string log = random_log(rng);
		PlainPolicy policy = random_policy(rng, "h/a.log", names_of(log));
		// The names through the machine from the first case, or the
		// indexes until the machine has no room.
		policy.machine_after = rng() % 2 ? 0 : 32;
		policy.machine_bytes = rng() % 4 ? size_t(16) << 20 : size_t(rng() % 4096);
		size_t block = blocks[size_t(rng() % 4)];
		for (int mode = 0; mode < 3; mode++) {
			bool every = mode > 0, all = mode == 2;
			Outcome want = reference_scan(log, every, all, &policy);
			std::string m =
			    "log " + std::to_string(i) + ", mode " + std::to_string(mode);
			for (const std::string &l : policy.lines)
				m += "\n  " + l;
			each_classifier([&](const char *path) {
				Outcome got = fast_scan(log, block, every, all, &policy);
				ASSERT_EQ(got.verdict, want.verdict) << m << ", " << path;
				ASSERT_EQ(got.message, want.message) << m << ", " << path;
				expect_same_events(got, want, every, m + ", " + path);
			});
			if (HasFatalFailure()) {
				std::ofstream("differential-failure.log", std::ios::binary) << log;
				return;
			}
			for (const Seen &e : want.events) {
				floors += e.ev.judgement.rule == RULE_ABSOLUTE;
				skips += e.settings.skip;
				rules += e.settings.eps_from.kind == FROM_RULE;
			}
		}
	}
	// The random rules reached each way a policy decides.
	EXPECT_GT(floors, 0);
	EXPECT_GT(skips, 0);
	EXPECT_GT(rules, 0);
}

TEST(Differential, Fixtures)
{
	int seen = 0;
	for (const char *dir : {NORMCHECK_DATA, NORMCHECK_EXAMPLES})
		for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
			if (!e.is_regular_file())
				continue;
			std::ifstream in(e.path(), std::ios::binary);
			std::string log((std::istreambuf_iterator<char>(in)),
			                std::istreambuf_iterator<char>());
			for (size_t block : {size_t(1), size_t(1) << 20})
				expect_same(log, block, e.path().string());
			seen++;
		}
	EXPECT_GT(seen, 0);
}

} // namespace
