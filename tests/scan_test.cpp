/*
 * Checks the fast scanner against logs whose results are written out by hand and against the
 * reference scanner. The fixed logs are scanned at several block sizes and on each path that
 * each_classifier names, since neither may change a result. The tests cover the final verdict,
 * message and time, then the events told to a sink that sees every line, and last where a scan
 * stops and how much input it has asked for by then.
 */
#include "each_classifier.h"
#include "random_logs.h"
#include "scan.h"
#include "scan_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace std::string_literals;

// One log and the state expected at the end of its scan. The scan stops at the first failing case,
// so nothing after that case may show in these values.
struct Case {
	const char *name;
	std::string log;
	int verdict;
	std::string message; // empty: no test case failed
	// The first number of the last time line that has one, 0 if there is none: "(CPU,REAL): 7 1"
	// followed by "(CPU,REAL): x" leaves 7.
	double CPUT;
};

// Filler that holds no marker, field or number, used to push the text after it to a chosen place
// in a chunk.
std::string pad(size_t n)
{
	return std::string(n, 'x');
}

// Lines are judged in chunks of at most 254 bytes, and the padded rows sit on that edge. "END TEST
// CASE NRM=3 " is 20 bytes, so pad(234) fills the chunk and leaves the LF to the next, while
// pad(233) leaves room for the CR alone. pad(250) leaves 4 bytes, so "Check NRM=9" is cut after
// "Chec" and the norm stays 2. pad(508) is two whole chunks, so the marker opens the third; after
// pad(255) one x is left over and shows in the message.
const Case cases[] = {
    {"empty", "", 0, "", 0},
    {"no closing line", "Check NRM=1\n(CPU,REAL): 2 3\n", 0, "", 2},
    {"pass", "Check NRM= 1.000004\nEND TEST CASE NRM=1.0 EPS=1.0E-05\n", 1, "", 0},
    {"fail", "Check NRM= 1.000004\nEND TEST CASE NRM=1.0 EPS=1.0E-07\n", 0,
     "[FAILED]: END TEST CASE NRM=1.0 EPS=1.0E-07, Computed NRM=1: ", 0},
    {"CR LF removed from the message", "Check NRM=1.000004\r\nEND TEST CASE NRM=1 EPS=1e-7\r\n", 0,
     "[FAILED]: END TEST CASE NRM=1 EPS=1e-7, Computed NRM=1: ", 0},
    {"only trailing CR and LF removed", "Check NRM=1\nEND TEST CASE\rNRM=2\r\r\n", 0,
     "[FAILED]: END TEST CASE\rNRM=2, Computed NRM=1: ", 0},
    {"nothing after a failure counts",
     "Check NRM=1\nEND TEST CASE NRM=2\n(CPU,REAL): 5 6\nCheck NRM=2\nEND TEST CASE NRM=2\n", 0,
     "[FAILED]: END TEST CASE NRM=2, Computed NRM=1: ", 0},
    {"time lines before the failure count",
     "(CPU,REAL): 1 2\nCheck NRM=1\n(CPU,REAL): 3 4\nEND TEST CASE NRM=2\n(CPU,REAL): 5 6\n", 0,
     "[FAILED]: END TEST CASE NRM=2, Computed NRM=1: ", 3},
    {"a time line without a number keeps the one before",
     "(CPU,REAL): 7 1\nCheck NRM=2\nEND TEST CASE NRM=2\n(CPU,REAL): x\n(CPU,REAL):\n", 1, "", 7},
    {"last passing case gives the verdict",
     "(CPU,REAL): 1 2\nCheck NRM=2\nEND TEST CASE NRM=2\n(CPU,REAL): 4 2\nEND TEST CASE NRM=2\n", 1,
     "", 4},
    {"zero norms are ignored", "Check NRM=2\nCheck NRM=0\nCheck NRM=-0.0\nEND TEST CASE NRM=2\n", 1,
     "", 0},
    {"last non-zero norm counts", "Check NRM=3\nCheck NRM=2\nEND TEST CASE NRM=2\n", 1, "", 0},
    {"skip value -1", "Check NRM=-1\nEND TEST CASE NRM=5\nEND TEST CASE NRM=7 EPS=0\n", 1, "", 0},
    {"walk stops inside a word", "Check NRM=2\n(NRM,RELC) residual-x 2.5\nEND TEST CASE NRM=2\n", 1,
     "", 0},
    {"closing line takes no norm", "Check NRM=2\nEND TEST CASE NRM=2 Check NRM=9\nEND TEST CASE\n",
     1, "", 0},
    {"(NRM,RELC) before Check NRM=", "Check NRM=4 (NRM,RELC) 3\nEND TEST CASE NRM=3\n", 1, "", 0},
    {"norm line before time line", "(CPU,REAL): 9 9 Check NRM=3\nEND TEST CASE NRM=3\n", 1, "", 0},
    {"blank after NRM=", "Check NRM=3.5\nEND TEST CASE NRM= 3.5\n", 1, "", 0},
    {"NRM= without a number", "Check NRM=3.5\nEND TEST CASE NRM=3.5\nEND TEST CASE NRM=abc\n", 1,
     "", 0},
    {"fields before the marker", "Check NRM=1.000004\nEPS=1e-7 NRM=1.0 END TEST CASE\n", 0,
     "[FAILED]: EPS=1e-7 NRM=1.0 END TEST CASE, Computed NRM=1: ", 0},
    {"fields on both sides of the marker", "Check NRM=2\nNRM=2 END TEST CASE NRM=3 EPS=1e-9\n", 1,
     "", 0},
    {"a field right after a number", "Check NRM=2\nEND TEST CASE NRM=1EPS=-1\n", 1, "", 0},
    {"a tolerance of more than 16 bytes is read again, not taken for the last",
     "Check NRM=1.5\nEND TEST CASE NRM=1 EPS=0.10000000000000e+5\n"
     "END TEST CASE NRM=1 EPS=0.10000000000000e-5\n",
     0, "[FAILED]: END TEST CASE NRM=1 EPS=0.10000000000000e-5, Computed NRM=1.5: ", 0},
    {"a tolerance of 17 bytes whose first 16 are the last one's",
     "Check NRM=3\nEND TEST CASE NRM=1 EPS=1.0000000000000e5\n"
     "END TEST CASE NRM=1 EPS=1.0000000000000e0\n",
     0, "[FAILED]: END TEST CASE NRM=1 EPS=1.0000000000000e0, Computed NRM=3: ", 0},
    {"a tolerance of 8 bytes is read again, not taken for the last",
     "Check NRM=1.5\nEND TEST CASE NRM=1 EPS=1.00E+05\nEND TEST CASE NRM=1 EPS=1.00E-05\n", 0,
     "[FAILED]: END TEST CASE NRM=1 EPS=1.00E-05, Computed NRM=1.5: ", 0},
    {"a tolerance of 16 bytes is read again, not taken for the last",
     "Check NRM=1.5\nEND TEST CASE NRM=1 EPS=1.0000000000E+05\n"
     "END TEST CASE NRM=1 EPS=1.0000000000E-05\n",
     0, "[FAILED]: END TEST CASE NRM=1 EPS=1.0000000000E-05, Computed NRM=1.5: ", 0},
    {"tolerance carries over", "Check NRM=5\nEND TEST CASE NRM=4 EPS=-1\nEND TEST CASE NRM=4\n", 1,
     "", 0},
    {"expected norm carries over", "Check NRM=5\nEND TEST CASE NRM=5\nEND TEST CASE EPS=1e-3\n", 1,
     "", 0},
    {"norm starts at zero", "END TEST CASE NRM=2 EPS=1\n", 0,
     "[FAILED]: END TEST CASE NRM=2 EPS=1, Computed NRM=0: ", 0},
    {"zero agrees with zero", "END TEST CASE NRM=0 EPS=0\n", 1, "", 0},
    {"norms of a negative sum", "Check NRM= -3.0\nEND TEST CASE NRM=1.0 EPS=1e-5\n", 0,
     "[FAILED]: END TEST CASE NRM=1.0 EPS=1e-5, Computed NRM=-3: ", 0},
    {"time lines", "(CPU,REAL): 1.25 3.0\n(CPU,REAL): x\n(CPU,REAL):2.5\n(CPU,REAL): -\n", 0, "",
     2.5},
    {"EPS= beyond the first chunk",
     "Check NRM=1.000004\nEND TEST CASE NRM=1 " + pad(240) + " EPS=1e-7\n", 1, "", 0},
    {"marker cut by the chunk edge",
     "Check NRM=2\n" + pad(250) + "Check NRM=9\nEND TEST CASE NRM=2\n", 1, "", 0},
    {"LF after 254 characters is a chunk of its own",
     "Check NRM=2\nEND TEST CASE NRM=3 " + pad(234) + "\n", 0,
     "[FAILED]: END TEST CASE NRM=3 " + pad(234) + ", Computed NRM=2: ", 0},
    {"CR LF across the chunk edge", "Check NRM=2\nEND TEST CASE NRM=3 " + pad(233) + "\r\n", 0,
     "[FAILED]: END TEST CASE NRM=3 " + pad(233) + ", Computed NRM=2: ", 0},
    {"marker in the third chunk of a line", "Check NRM=2\n" + pad(508) + "END TEST CASE NRM=3\n", 0,
     "[FAILED]: END TEST CASE NRM=3, Computed NRM=2: ", 0},
    {"marker at 255 characters", "Check NRM=2\n" + pad(255) + "END TEST CASE NRM=3\n", 0,
     "[FAILED]: xEND TEST CASE NRM=3, Computed NRM=2: ", 0},
    {"NUL hides the rest of the chunk", "Check NRM=2\nEND TEST CASE NRM=2\0 EPS=0\n"s, 1, "", 0},
    {"NUL hides a marker", "x\0END TEST CASE NRM=3\n"s, 0, "", 0},
    {"NUL ends the message", "END TEST CASE NRM=3 \0junk\n"s, 0,
     "[FAILED]: END TEST CASE NRM=3 , Computed NRM=0: ", 0},
    {"NUL still counts toward the chunk", "\0"s + pad(253) + "END TEST CASE NRM=3\n", 0,
     "[FAILED]: END TEST CASE NRM=3, Computed NRM=0: ", 0},
    {"high bytes and Ctrl-Z are walked over", "Check NRM=\xff\x1a 2\nEND TEST CASE NRM=2\n", 1, "",
     0},
    {"lone CR is no line end", "Check NRM=2\rEND TEST CASE NRM=2\n", 0,
     "[FAILED]: Check NRM=2\rEND TEST CASE NRM=2, Computed NRM=0: ", 0},
    {"last line without a line end", "Check NRM=2\nEND TEST CASE NRM=2", 1, "", 0},
    {"NaN norm is stored", "Check NRM=2\nCheck NRM=-nan\nEND TEST CASE NRM=2\n", 0,
     "[FAILED]: END TEST CASE NRM=2, Computed NRM=-nan: ", 0},
    {"hexadecimal reads its 0 only",
     "Check NRM=2\nCheck NRM=0x1p3\nEND TEST CASE NRM=0x1p3 EPS=-1\n", 1, "", 0},
};

// Each case through the fast scanner at several read sizes, and through the
// reference scan, which must agree with the same expectations.
TEST(Scan, Table)
{
	for (const Case &c : cases) {
		// Scanned once per case, as the reference takes neither a block size nor a classifier
		// path.
		Outcome reference = reference_scan(c.log);
		each_classifier([&](const char *path) {
			// The first size takes any of these logs in one read; 1 and 3 split markers, numbers
			// and line ends between reads; 300 is a little more than one chunk.
			for (size_t block : {size_t(1) << 20, size_t(1), size_t(3), size_t(300)}) {
				std::string at = std::string(c.name) + ", block " +
				                 std::to_string(block) + ", " + path;
				Outcome got = fast_scan(c.log, block);
				EXPECT_EQ(got.verdict, c.verdict) << at;
				// An empty message in the table stands for no failure, so this also catches a
				// failure reported without a text.
				EXPECT_EQ(got.failed, !c.message.empty()) << at;
				EXPECT_EQ(got.message, c.message) << at;
				EXPECT_EQ(got.CPUT, c.CPUT) << at;
				// The table holds no stopping place, so the reference supplies it.
				EXPECT_EQ(got.stop, reference.stop) << at;
			}
		});
		EXPECT_EQ(reference.verdict, c.verdict) << c.name << " (reference)";
		EXPECT_EQ(reference.message, c.message) << c.name << " (reference)";
		EXPECT_EQ(reference.CPUT, c.CPUT) << c.name << " (reference)";
	}
}

// What a sink that sees every line is told: the closing lines and the
// findings, each with its line; a norm or time line only with a finding, or
// the last norm line that no closing line follows, at the end of the log;
// the time lines through the run state.
struct Told {
	// Kind, line and findings belong to the event itself. Lines count from 1, and findings is a
	// set of F_ flags, 0 for none.
	EventKind kind;
	unsigned long long line;
	unsigned findings;
	// Taken from the run state when the event is told, not when its line was read. A time line
	// sets it even without a number, as the "n/a" row expects.
	bool time_seen;
};

struct EveryLineCase {
	const char *name;
	std::string log;
	std::vector<Told> told;
};

// Lines of chatter and norm lines that hold no finding, n of them, and
// more than a group of bytes.
std::string quiet_lines(int n)
{
	// Every third line, from the first on, is a norm line; the others hold no marker. Each i adds
	// exactly one line, which the expected line numbers rely on.
	std::string s;
	for (int i = 0; i < n; i++)
		s += i % 3 ? "  iter " + std::to_string(i) + " residual = 1.5e-3\n"
		           : " (NRM,RELC) 1.000000139031e+00 1.3627e-08\n";
	return s;
}

const EveryLineCase every_line_cases[] = {
    {"quiet lines",
     "Check NRM=1\n (CPU,REAL): 2\nEND TEST CASE NRM=1 EPS=1e-5\n",
     {{EV_CASE, 3, 0, true}}},
    {"a Fortran exponent among quiet lines",
     "Check NRM=1\nCheck NRM=1.0d-06 x\nCheck NRM=1\nEND TEST CASE NRM=1\n",
     {{EV_NORM, 2, F_FORTRAN, false}, {EV_CASE, 4, 0, false}}},
    {"a Fortran exponent in a time line",
     "(CPU,REAL): 1.5D+00\nCheck NRM=1\nEND TEST CASE NRM=1\n",
     {{EV_TIME, 1, F_FORTRAN, true}, {EV_CASE, 3, 0, true}}},
    {"a time line without a number",
     "(CPU,REAL): n/a\nCheck NRM=1\nEND TEST CASE NRM=1\n",
     {{EV_CASE, 3, 0, true}}},
    {"the last norm line, at the end",
     "Check NRM=1\nEND TEST CASE NRM=1\nCheck NRM=2\n (CPU,REAL): 5\n",
     {{EV_CASE, 2, 0, false}, {EV_NORM, 3, 0, true}}},
    {"the last norm line, told once",
     "END TEST CASE NRM=1\nCheck NRM=x\n",
     {{EV_CASE, 1, F_STALE_NORM, false}, {EV_NORM, 2, F_NO_NUMBER, false}}},
    {"line ends counted over many groups",
     quiet_lines(300) + "END TEST CASE NRM=1\n" + quiet_lines(40) + "Check NRM=1.0D-06\n" +
         quiet_lines(7) + "END TEST CASE EPS=1\n",
     {{EV_CASE, 301, 0, false},
      {EV_NORM, 342, F_FORTRAN, false},
      {EV_CASE, 350, F_NO_EXPECTED, false}}},
};

// Both scanners run with all set, so a failing case does not cut the list of events short.
TEST(Scan, EveryLineToldFindingsAlone)
{
	for (const EveryLineCase &c : every_line_cases) {
		auto expect_told = [&](const Outcome &o, const std::string &at) {
			// A wrong count leaves this lambda at once, before the loop could index past the
			// events; the other scans are still checked.
			ASSERT_EQ(o.events.size(), c.told.size()) << at;
			for (size_t i = 0; i < c.told.size(); i++) {
				const Seen &s = o.events[i];
				EXPECT_EQ(s.ev.kind, c.told[i].kind) << at << ", event " << i;
				EXPECT_EQ(s.ev.line, c.told[i].line) << at << ", event " << i;
				EXPECT_EQ(s.ev.findings, c.told[i].findings)
				    << at << ", event " << i;
				EXPECT_EQ(s.st.time_seen, c.told[i].time_seen)
				    << at << ", event " << i;
			}
		};
		expect_told(reference_scan(c.log, true, true),
		            std::string(c.name) + " (reference)");
		each_classifier([&](const char *path) {
			for (size_t block : {size_t(1) << 20, size_t(1), size_t(300)})
				expect_told(fast_scan(c.log, block, true, true),
				            std::string(c.name) + ", block " +
				                std::to_string(block) + ", " + path);
		});
	}
}

// The head is 12 + 20 = 32 bytes, which is no multiple of the block size 7. The stop must
// therefore count the bytes up to the end of the failing chunk, not the bytes read in whole
// blocks.
TEST(Scan, StopsRightAfterTheFailingChunk)
{
	std::string head = "Check NRM=1\nEND TEST CASE NRM=2\n";
	Outcome got = fast_scan(head + "Check NRM=2\nEND TEST CASE NRM=2\n", 7);
	EXPECT_EQ(got.stop, (long long)head.size());
}

// Hands the log over a line at a time, as a solver writes into a pipe.
struct Lines {
	// Only a reference, so the log must outlive the source.
	const std::string &log;
	size_t given = 0;
};

// Gives at most one line per call, with its LF, and a line longer than cap in pieces. For "ab\ncd"
// and a large cap the calls return 3, 2 and then 0, since at the end of the log no LF is found and
// nothing is left.
long long read_line(void *ctx, char *buf, size_t cap, int *)
{
	Lines &l = *static_cast<Lines *>(ctx);
	size_t lf = l.log.find('\n', l.given);
	size_t n = std::min(cap, (lf == std::string::npos ? l.log.size() : lf + 1) - l.given);
	std::memcpy(buf, l.log.data() + l.given, n);
	l.given += n;
	return (long long)n;
}

// Ends the scan at the first failing test case.
bool stop_at_failure(void *ctx, const Event &ev, const RunState &)
{
	// Only a failing closing line ends the scan; events of other kinds and passing cases let it go
	// on.
	if (ev.kind != EV_CASE || ev.judgement.verdict)
		return true;
	*static_cast<bool *>(ctx) = true;
	return false;
}

// A failing test case is judged as soon as the line that ends its chunk
// has arrived: the scan asks for nothing after that line, so a run piped
// into normcheck ends there, whatever its writer does next. So too for a
// sink that sees every line, as reports and --strict do, which reads a
// failing closing line longer than its chunk to its end for the fields
// after the chunk.
TEST(Scan, JudgesALineAsSoonAsItArrives)
{
	// The fixed seed gives the generator the same numbers on every run, so a log named in a
	// failure message can be made again.
	std::mt19937_64 rng(9);
	int failures = 0, searches = 0;
	for (int i = 0; i < 5000; i++) {
		std::string log = random_log(rng);
		for (bool every : {false, true}) {
			Outcome want = reference_scan(log, every);
			// Without a failing case the scan has to read the whole log, and there is no early
			// stop to check.
			if (!want.failed)
				continue;
			// Counts a log once for each of the two sink modes in which it fails, not once per
			// log.
			failures++;
			for (const Seen &s : want.events)
				searches += s.ev.kind == EV_CASE && !s.ev.judgement.verdict &&
				            s.ev.fields_later;
			// The search starts at the last byte consumed, not after it. If that byte is the LF,
			// as with a stop of 32 and the LF at offset 31, line_end is 32 itself; starting at 32
			// would find the end of the next line and allow one line too many. If the stop falls
			// inside a long line, this finds that line's end.
			size_t lf = log.find('\n', size_t(want.stop) - 1);
			size_t line_end = lf == std::string::npos ? log.size() : lf + 1;
			// 64 bytes is less than a chunk, so longer lines arrive in several reads; BLOCK gives
			// the scan more room than that for a line.
			for (size_t block : {size_t(64), BLOCK}) {
				std::string what = "log " + std::to_string(i) + ", block " +
				                   std::to_string(block) +
				                   (every ? ", every line" : "");
				Lines src{log};
				RunState st;
				bool failed = false;
				ScanResult got =
				    scan_log(Source{read_line, &src}, st,
				             Sink{stop_at_failure, &failed, every}, block);
				ASSERT_TRUE(failed) << what;
				ASSERT_EQ(got.stop, std::uint64_t(want.stop)) << what;
				// The source may have given more than the scan consumed, as when a chunk ends
				// inside a line, but nothing from the line after.
				ASSERT_LE(src.given, line_end) << what;
			}
		}
	}
	// Without these floors the test would pass unnoticed if the random logs seldom failed, or
	// seldom had fields after the chunk of a failing closing line.
	EXPECT_GT(failures, 200);
	EXPECT_GT(searches, 100);
}

} // namespace
