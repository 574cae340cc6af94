// The command line in-process: where the report goes, what a bad option
// leaves behind, a read error on standard input, and the log's control
// bytes in messages to a terminal.

#include "file_bytes.h"
#include "json_fields.h"
#include "run.h"
#include "run_in_process.h"
#include "scratch.h"
#include "verdict_options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace
{

using Strings = std::vector<std::string>;

#ifndef _WIN32
// A log whose read fails after a passing case, through the command line:
// standard input a pipe that holds a passing case and then, set not to
// block, fails with EAGAIN.
Ran run_on_failing_stdin(const std::vector<std::string> &args)
{
	int fd[2];
	EXPECT_EQ(pipe(fd), 0);
	const char text[] = "(CPU,REAL): 2 3\nCheck NRM= 1\nEND TEST CASE NRM=1\n";
	EXPECT_EQ(write(fd[1], text, sizeof text - 1), ssize_t(sizeof text - 1));
	EXPECT_EQ(fcntl(fd[0], F_SETFL, fcntl(fd[0], F_GETFL) | O_NONBLOCK), 0);
	int saved = dup(0);
	dup2(fd[0], 0);
	Ran r = run_in_process(args);
	dup2(saved, 0);
	close(saved);
	close(fd[0]);
	close(fd[1]);
	return r;
}

TEST(Run, ReadErrorAfterAPassingCaseIsTrouble)
{
	std::string message = std::string("normcheck: stdin: ") + std::strerror(EAGAIN) + "\n";
	Ran r = run_on_failing_stdin({"-"});
	EXPECT_EQ(r.out, "0\n");
	EXPECT_EQ(r.err, message);
	EXPECT_EQ(r.status, STATUS_TROUBLE);

	r = run_on_failing_stdin({"--all", "--strict", "-", "1"});
	EXPECT_EQ(r.out, "3\n") << "the time read before the error";
	EXPECT_EQ(r.err, message);
	EXPECT_EQ(r.status, STATUS_TROUBLE);

	r = run_on_failing_stdin({"--report=json", "-"});
	EXPECT_EQ(r.err, message);
	EXPECT_EQ(r.status, STATUS_TROUBLE);
	JsonReport j = split_json(r.out);
	ASSERT_EQ(j.cases.size(), 1u) << r.out;
	EXPECT_EQ(field(j.cases[0], "verdict"), "\"pass\"");
	EXPECT_EQ(field(j.summary, "complete"), "false");
	EXPECT_EQ(field(j.summary, "verdict"), "0");
	EXPECT_EQ(field(j.summary, "cpu"), "2");
}

// A copy of the log keeps what was read before the read failed.
TEST(Run, CopyKeepsWhatWasReadBeforeAReadError)
{
	Scratch s;
	std::string copy = (s.dir / "copy.log").string();
	Ran r = run_on_failing_stdin({std::string("--tee=") + copy, "-"});
	EXPECT_EQ(r.status, STATUS_TROUBLE);
	EXPECT_EQ(read_file(copy), "(CPU,REAL): 2 3\nCheck NRM= 1\nEND TEST CASE NRM=1\n");
}
#endif

// A closing line of tests/data/hostile/controls.log as its failure message
// gives it, byte for byte, and as a terminal is to show it: every control
// byte but tab as \xNN; space, '~', the bytes from 0x80 on (UTF-8 or not)
// and a backslash as they are.
const std::string CONTROLS_RAW =
    "[FAILED]: END TEST CASE NRM=2 \x1b]0;owned\x07 \x1b[2J\x01\x08\t"
    "\x0b\x0c\x1f\x7f~ \x80\x9b \xc3\xa9 \\x1b \rover, Computed NRM=1: ";
const std::string CONTROLS_SHOWN =
    "[FAILED]: END TEST CASE NRM=2 \\x1b]0;owned\\x07 \\x1b[2J\\x01\\x08\t\\x0b\\x0c\\x1f\\x7f~ "
    "\x80\x9b \xc3\xa9 \\x1b \\x0dover, Computed NRM=1: ";

// The colours as a terminal takes them.
const std::string RED = "\x1b[31m", YELLOW = "\x1b[33m", OFF = "\x1b[0m";

// A variable of the environment set (or, for null, unset) while it lives.
struct EnvSet {
	std::string name;
	bool had;
	std::string old;
	EnvSet(const char *n, const char *value) : name(n)
	{
		const char *v = std::getenv(n);
		had = v != nullptr;
		old = v ? v : "";
		set(value);
	}
	~EnvSet()
	{
		set(had ? old.c_str() : nullptr);
	}
	void set(const char *value)
	{
#ifdef _WIN32
		_putenv_s(name.c_str(), value ? value : "");
#else
		if (value)
			setenv(name.c_str(), value, 1);
		else
			unsetenv(name.c_str());
#endif
	}
};

bool a_terminal(std::FILE *)
{
	return true;
}

bool no_terminal(std::FILE *)
{
	return false;
}

// Each message on standard error, from the log and from the command line:
// as it is in a file or a pipe, with its controls shown on a terminal; the
// rest of the run the same either way.
TEST(Run, ControlBytesShownOnlyOnATerminal)
{
	EnvSet no_color("NO_COLOR", "1"); // the bytes shown, without colour
	Scratch s;
	std::string dir = s.dir.string();
	std::string named = dir + "/a\x1b[31mred\x7f.log";
	std::ofstream(named, std::ios::binary) << "no test case\n";
	const std::string usage = "usage: normcheck [OPTION]... LOG [SECONDS]\n";
	const std::string no_log = "normcheck: no log in the suite\n";
	struct Case {
		Strings args;
		std::string raw, shown;
	};
	const Case cases[] = {
	    {{fixture("hostile/controls.log")}, CONTROLS_RAW, CONTROLS_SHOWN},
	    // The line end that --all adds is no byte of the log.
	    {{"--all", fixture("hostile/controls.log")},
	     CONTROLS_RAW + "\n",
	     CONTROLS_SHOWN + "\n"},
	    // A suite's, after the log's path.
	    {{"--suite", "--jobs=2", fixture("hostile/controls.log")},
	     fixture("hostile/controls.log") + ": " + CONTROLS_RAW + "\n",
	     fixture("hostile/controls.log") + ": " + CONTROLS_SHOWN + "\n"},
#ifndef _WIN32 // where a name may hold control characters
	    {{"--strict", named},
	     "normcheck: " + named + ": no test case in the log\n",
	     "normcheck: " + dir + "/a\\x1b[31mred\\x7f.log: no test case in the log\n"},
	    {{dir + "/gone\r.log"},
	     "normcheck: " + dir + "/gone\r.log: No such file or directory\n",
	     "normcheck: " + dir + "/gone\\x0d.log: No such file or directory\n"},
	    // A suite's list and folder names, as the logs' names are.
	    {{"--suite", "--files-from=" + dir + "/gone\r.txt"},
	     "normcheck: " + dir + "/gone\r.txt: No such file or directory\n" + no_log,
	     "normcheck: " + dir + "/gone\\x0d.txt: No such file or directory\n" + no_log},
	    {{"--report=json", "--output=" + dir + "/no/\x1b.json", named},
	     "normcheck: " + dir + "/no/\x1b.json: No such file or directory\n",
	     "normcheck: " + dir + "/no/\\x1b.json: No such file or directory\n"},
#endif
	    {{"--a\x1b[2J", named},
	     "normcheck: unknown option '--a\x1b[2J'\n" + usage,
	     "normcheck: unknown option '--a\\x1b[2J'\n" + usage},
	};
	for (const Case &c : cases) {
		Ran raw = run_in_process(c.args, no_terminal);
		Ran shown = run_in_process(c.args, a_terminal);
		EXPECT_EQ(raw.err, c.raw) << c.args[0];
		EXPECT_EQ(shown.err, c.shown) << c.args[0];
		EXPECT_EQ(shown.out, raw.out) << c.args[0];
		EXPECT_EQ(shown.status, raw.status) << c.args[0];
	}
}

#ifndef _WIN32
// A real pseudo-terminal: its master's descriptor, and its other end as a
// stream in raw mode (bytes through as written, no CR before LF), or null
// where the system has none.
std::FILE *open_terminal(int &master)
{
	master = posix_openpt(O_RDWR | O_NOCTTY);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
		return nullptr;
	int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
	termios raw_mode;
	if (slave < 0 || tcgetattr(slave, &raw_mode) != 0)
		return nullptr;
	cfmakeraw(&raw_mode);
	std::FILE *f = tcsetattr(slave, TCSANOW, &raw_mode) == 0 ? fdopen(slave, "w") : nullptr;
	if (f)
		std::setvbuf(f, nullptr, _IONBF, 0);
	return f;
}

// What the terminal passes on: it does so in its own time, so wait up to
// wait_ms for each read, until done(what came so far) or it is quiet.
template <class Done> std::string terminal_read(int master, int wait_ms, Done done)
{
	std::string got;
	pollfd p{master, POLLIN, 0};
	char buf[512];
	while (!done(got) && poll(&p, 1, wait_ms) == 1) {
		ssize_t n = read(master, buf, sizeof buf);
		if (n <= 0)
			break;
		got.append(buf, size_t(n));
	}
	return got;
}

// Up to size bytes.
std::string terminal_bytes(int master, size_t size)
{
	return terminal_read(master, 5000,
	                     [&](const std::string &got) { return got.size() >= size; });
}

// All until it has been quiet for 200 ms: a run's last lines, where their
// number is not known.
std::string terminal_rest(int master)
{
	return terminal_read(master, 200, [](const std::string &) { return false; });
}

// The same through a real pseudo-terminal, with the system's own test: the
// failure message shown, the report line in its file untouched.
TEST(Run, ControlBytesShownOnAPseudoTerminal)
{
	EnvSet no_color("NO_COLOR", "1"); // the bytes shown, without colour
	int master;
	std::FILE *err = open_terminal(master);
	if (!err)
		GTEST_SKIP() << "no pseudo-terminal here";
	std::FILE *out = std::tmpfile();
	std::string log = fixture("hostile/controls.log");
	const char *argv[] = {"normcheck", log.c_str(), nullptr};
	EXPECT_EQ(run(2, argv, out, err), STATUS_FAIL);
	EXPECT_EQ(read_back(out), "0\n");
	std::string got = terminal_bytes(master, CONTROLS_SHOWN.size());
	std::fclose(err);
	close(master);
	EXPECT_EQ(got, CONTROLS_SHOWN);
}

// A log's line on standard output names its path: as it is in a file or a
// pipe, which scripts read, with its controls shown on a terminal (but for
// --null's lines), for the suite's lines and the merge's; a report the same
// either way.
TEST(Run, PathsInLinesShownOnlyOnATerminal)
{
	EnvSet no_color("NO_COLOR", "1"); // the bytes shown, without colour
	Scratch s;
	std::string dir = s.dir.string();
	std::string named = dir + "/a\x1b[31mred\x7f.log", shown = dir + "/a\\x1b[31mred\\x7f.log";
	std::ofstream(named, std::ios::binary) << "Check NRM= 1\nEND TEST CASE NRM=1\n";
	std::string shard = dir + "/shard.json";
	run_in_process({"--suite", "--report=json", "--output=" + shard, named});
	const std::string nul(1, '\0');
	struct Case {
		Strings args;
		std::string raw, shown;
	};
	const Case cases[] = {
	    {{"--suite", named}, "1 " + named + "\n1\n", "1 " + shown + "\n1\n"},
	    {{"--suite", "--jobs=2", named, named + "x"},
	     "1 " + named + "\n0 " + named + "x\n0\n",
	     "1 " + shown + "\n0 " + shown + "x\n0\n"},
	    {{"--merge", shard}, "1 " + named + "\n1\n", "1 " + shown + "\n1\n"},
	    // NUL-ended lines are for programs: a path is its bytes everywhere.
	    {{"--suite", "-z", named},
	     "1 " + named + nul + "1" + nul,
	     "1 " + named + nul + "1" + nul},
	    {{"--merge", "--null", shard},
	     "1 " + named + nul + "1" + nul,
	     "1 " + named + nul + "1" + nul},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(run_in_process(c.args, no_terminal).out, c.raw) << c.args[0];
		EXPECT_EQ(run_in_process(c.args, a_terminal).out, c.shown) << c.args[0];
	}
	for (const char *format : {"--report=text", "--report=tap", "--report=json"}) {
		Strings args = {"--suite", format, named};
		EXPECT_EQ(run_in_process(args, a_terminal).out,
		          run_in_process(args, no_terminal).out)
		    << format;
	}

	// Through a real pseudo-terminal as standard output.
	int master;
	std::FILE *out = open_terminal(master);
	if (!out)
		GTEST_SKIP() << "no pseudo-terminal here";
	std::FILE *err = std::tmpfile();
	const char *argv[] = {"normcheck", "--suite", named.c_str(), nullptr};
	EXPECT_EQ(run(3, argv, out, err), STATUS_PASS);
	std::string want = "1 " + shown + "\n1\n";
	std::string got = terminal_bytes(master, want.size());
	std::fclose(out);
	std::fclose(err);
	close(master);
	EXPECT_EQ(got, want);
}
#endif

// Colour where it is asked for: a failing line and its message red, a
// finding and a pass with a near miss yellow, a pass plain; on a terminal
// unless NO_COLOR (not empty) or TERM=dumb says no, in a file or a pipe only
// under --color=always, never under --color=never, and never in the report
// line of a log alone. The message's bytes as they are within the escapes.
TEST(Run, ColourWhereAsked)
{
	Scratch s;
	std::string dir = s.dir.string();
	std::string fail = fixture("fail-then-pass.log"), cut = fixture("strict/cut-no-case.log");
	std::string pass = dir + "/pass.log", shard = dir + "/shard.json";
	std::ofstream(pass, std::ios::binary) << "Check NRM= 1.00000001\nEND TEST CASE NRM=1\n";
	run_in_process(
	    {"--suite", "--warn-margin=1e-12", "--report=json", "--output=" + shard, pass});
	const std::string msg = "[FAILED]: END TEST CASE NRM=1.0 EPS=1.0E-07, Computed NRM=1: ";
	const std::string finding = "normcheck: " + cut +
	                            ":2: END TEST CASE cut by the edge of a "
	                            "254-byte chunk: not judged\n";
	const std::string none = "normcheck: " + cut + ": no test case in the log\n";
	struct Case {
		Strings args;
		bool terminal;
		const char *no_color, *term;
		std::string out, err;
	};
	const Case cases[] = {
	    {{fail}, false, nullptr, nullptr, "0\n", msg},
	    {{"--color=never", fail}, true, nullptr, nullptr, "0\n", msg},
	    {{"--color=always", fail}, false, "1", nullptr, "0\n", RED + msg + OFF},
	    {{"--color", "always", "--suite", fail, pass},
	     false,
	     nullptr,
	     nullptr,
	     RED + "0 " + fail + OFF + "\n1 " + pass + "\n" + RED + "0" + OFF + "\n",
	     fail + ": " + RED + msg + OFF + "\n"},
	    {{"--color=always", "--merge", shard},
	     false,
	     nullptr,
	     nullptr,
	     YELLOW + "1 " + pass + OFF + "\n1\n",
	     ""},
	    {{"--color=always", "--strict", cut},
	     false,
	     nullptr,
	     nullptr,
	     "0\n",
	     YELLOW + finding.substr(0, finding.size() - 1) + OFF + "\n" + YELLOW +
	         none.substr(0, none.size() - 1) + OFF + "\n"},
	    {{"--suite", "--color=no", "-z", fail},
	     true,
	     nullptr,
	     nullptr,
	     "0 " + fail + std::string(1, '\0') + "0" + std::string(1, '\0'),
	     fail + ": " + msg + "\n"},
#ifndef _WIN32 // where a console takes no escapes unless told to, auto gives none
	    {{fail}, true, nullptr, nullptr, "0\n", RED + msg + OFF},
	    {{fail}, true, "", "xterm", "0\n", RED + msg + OFF},
	    {{fail}, true, "1", nullptr, "0\n", msg},
	    {{fail}, true, nullptr, "dumb", "0\n", msg},
	    {{"--suite", "--seconds=1", fail},
	     true,
	     nullptr,
	     nullptr,
	     RED + "0 0 " + fail + OFF + "\n" + RED + "1" + OFF + "\n",
	     fail + ": " + RED + msg + OFF + "\n"},
#endif
	};
	for (const Case &c : cases) {
		EnvSet no_color("NO_COLOR", c.no_color), term("TERM", c.term);
		Ran r = run_in_process(c.args, c.terminal ? a_terminal : no_terminal);
		EXPECT_EQ(r.out, c.out) << c.args[0] << ' ' << c.args.back();
		EXPECT_EQ(r.err, c.err) << c.args[0] << ' ' << c.args.back();
	}
	// The report of a log alone is never coloured, a text table neither.
	for (const char *format : {"--report=text", "--report=json"}) {
		EXPECT_EQ(run_in_process({"--color=always", format, fail}).out,
		          run_in_process({"--color=never", format, fail}).out)
		    << format;
	}
}

#ifndef _WIN32
// The same through a real pseudo-terminal, standard output and error both
// on it; nothing of it in a pipe.
TEST(Run, ColourOnAPseudoTerminalNotInAPipe)
{
	EnvSet no_color("NO_COLOR", nullptr), term("TERM", "xterm");
	std::string fail = fixture("fail-then-pass.log");
	const std::string msg = "[FAILED]: END TEST CASE NRM=1.0 EPS=1.0E-07, Computed NRM=1: ";
	int master;
	std::FILE *tty = open_terminal(master);
	if (!tty)
		GTEST_SKIP() << "no pseudo-terminal here";
	const char *argv[] = {"normcheck", "--suite", "-j1", fail.c_str(), nullptr};
	EXPECT_EQ(run(4, argv, tty, tty), STATUS_FAIL);
	std::string want = RED + "0 " + fail + OFF + "\n" + fail + ": " + RED + msg + OFF + "\n" +
	                   RED + "0" + OFF + "\n";
	EXPECT_EQ(terminal_bytes(master, want.size()), want);
	// The plain mode's line stays plain on a terminal.
	const char *plain[] = {"normcheck", fail.c_str(), nullptr};
	EXPECT_EQ(run(2, plain, tty, tty), STATUS_FAIL);
	want = RED + msg + OFF + "0\n";
	EXPECT_EQ(terminal_bytes(master, want.size()), want);
	std::fclose(tty);
	close(master);

	int p[2];
	ASSERT_EQ(pipe(p), 0);
	std::FILE *out = fdopen(p[1], "w"), *err = std::tmpfile();
	EXPECT_EQ(run(4, argv, out, err), STATUS_FAIL);
	std::fclose(out);
	std::string got;
	char buf[4096];
	for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
		got.append(buf, size_t(n));
	close(p[0]);
	EXPECT_EQ(got, "0 " + fail + "\n0\n");
	EXPECT_EQ(read_back(err), fail + ": " + msg + "\n");
}

// What a terminal shows of bytes: a carriage return back to the line's
// start, the bytes after it over what was there, a line end the next line;
// each line without the blanks at its end, the last one (where the cursor
// is) too.
Strings screen_lines(const std::string &bytes)
{
	Strings lines(1);
	size_t col = 0;
	for (char ch : bytes) {
		std::string &l = lines.back();
		if (ch == '\r') {
			col = 0;
		} else if (ch == '\n') {
			lines.emplace_back();
			col = 0;
		} else {
			if (col < l.size())
				l[col] = ch;
			else
				l += ch;
			col++;
		}
	}
	for (std::string &l : lines)
		l.erase(l.find_last_not_of(' ') + 1);
	return lines;
}

// A suite that goes on for more than a second (a log from a FIFO that is
// written late) draws its progress on a real terminal, cleared before each
// line and message and at the end, so that the screen holds the lines alone;
// into a file or a pipe there is none of it. So too a baseline that takes
// more than a second to read.
TEST(Run, ProgressOnAPseudoTerminalAlone)
{
	EnvSet no_color("NO_COLOR", nullptr), term("TERM", "xterm");
	Scratch s;
	std::string dir = s.dir.string();
	std::string pass = dir + "/pass.log", fifo = dir + "/late.log";
	std::string fail = fixture("fail-then-pass.log");
	const std::string body = "Check NRM= 1\nEND TEST CASE NRM=1\n";
	std::ofstream(pass, std::ios::binary) << body;
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const std::string msg = "[FAILED]: END TEST CASE NRM=1.0 EPS=1.0E-07, Computed NRM=1: ";
	const char *argv[] = {"normcheck",  "--suite",    "-j1",  pass.c_str(),
	                      fifo.c_str(), fail.c_str(), nullptr};
	auto late = [&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(1300));
		std::ofstream(fifo, std::ios::binary) << body;
	};

	int master;
	std::FILE *tty = open_terminal(master);
	if (!tty)
		GTEST_SKIP() << "no pseudo-terminal here";
	std::thread writer(late);
	EXPECT_EQ(run(6, argv, tty, tty), STATUS_FAIL);
	writer.join();
	const std::string end = RED + "0" + OFF + "\n";
	std::string got = terminal_read(master, 5000, [&](const std::string &g) {
		return g.size() >= end.size() && !g.compare(g.size() - end.size(), end.size(), end);
	});
	std::fclose(tty);
	close(master);
	EXPECT_NE(got.find("\rnormcheck: 2 of 3 logs, 0 failed"), std::string::npos) << got;
	const Strings want = {
	    "1 " + pass,     "1 " + fifo, RED + "0 " + fail + OFF, fail + ": " + RED + msg + OFF,
	    RED + "0" + OFF, ""};
	EXPECT_EQ(screen_lines(got), want) << got;

	// Standard output a pipe, standard error a file: the lines and the
	// message alone.
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	std::FILE *out = fdopen(fds[1], "w"), *err = std::tmpfile();
	writer = std::thread(late);
	EXPECT_EQ(run(6, argv, out, err), STATUS_FAIL);
	writer.join();
	std::fclose(out);
	got.clear();
	char buf[512];
	for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
		got.append(buf, size_t(n));
	close(fds[0]);
	EXPECT_EQ(got, "1 " + pass + "\n1 " + fifo + "\n0 " + fail + "\n0\n");
	EXPECT_EQ(read_back(err), fail + ": " + msg + "\n");

	// A baseline read from a FIFO, its second part written late: the cases
	// read so far, cleared before the report line; nothing in a file.
	std::string many = dir + "/many.log", base = dir + "/base.json", report;
	{
		std::ofstream log(many, std::ios::binary);
		for (int i = 0; i < 3000; i++)
			log << "Check NRM= 1\nEND TEST CASE " << i << " NRM=1\n";
	}
	run_in_process({"--report=json", "--output=" + base, many});
	report = read_file(base);
	ASSERT_GT(report.size(), 400000u);
	std::string fifo_base = dir + "/base.fifo", option = "--baseline=" + fifo_base;
	ASSERT_EQ(mkfifo(fifo_base.c_str(), 0600), 0);
	auto late_half = [&] {
		std::ofstream f(fifo_base, std::ios::binary);
		f << report.substr(0, 200000) << std::flush;
		std::this_thread::sleep_for(std::chrono::milliseconds(1300));
		f << report.substr(200000);
	};
	const char *with_base[] = {"normcheck", option.c_str(), many.c_str(), nullptr};
	tty = open_terminal(master);
	ASSERT_NE(tty, nullptr);
	out = std::tmpfile();
	writer = std::thread(late_half);
	EXPECT_EQ(run(3, with_base, out, tty), STATUS_PASS);
	writer.join();
	EXPECT_EQ(read_back(out), "1\n");
	got = terminal_rest(master);
	std::fclose(tty);
	close(master);
	EXPECT_NE(got.find("\rnormcheck: reading " + fifo_base + ": "), std::string::npos) << got;
	EXPECT_EQ(screen_lines(got), Strings{""}) << got;

	out = std::tmpfile();
	err = std::tmpfile();
	writer = std::thread(late_half);
	EXPECT_EQ(run(3, with_base, out, err), STATUS_PASS);
	writer.join();
	EXPECT_EQ(read_back(out), "1\n");
	EXPECT_EQ(read_back(err), "");
}

// A trend whose second run's report comes from a FIFO written late: the
// reports read so far on a terminal, cleared at the end; nothing in a file.
TEST(Run, TrendProgressOnAPseudoTerminalAlone)
{
	EnvSet no_color("NO_COLOR", nullptr), term("TERM", "xterm");
	Scratch s;
	std::string dir = s.dir.string(), log = dir + "/a.log", first = dir + "/first.json";
	std::string fifo = dir + "/late.json";
	std::ofstream(log, std::ios::binary) << "Check NRM= 1\nEND TEST CASE NRM=1\n";
	run_in_process({"--report=json", "--output=" + first, log});
	std::string report = read_file(first);
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	auto late = [&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(1300));
		std::ofstream(fifo, std::ios::binary) << report;
	};
	const char *argv[] = {"normcheck",   "--trend",    "--report=json",
	                      first.c_str(), fifo.c_str(), nullptr};
	int master;
	std::FILE *tty = open_terminal(master);
	if (!tty)
		GTEST_SKIP() << "no pseudo-terminal here";
	std::FILE *out = std::tmpfile();
	std::thread writer(late);
	EXPECT_EQ(run(5, argv, out, tty), STATUS_PASS);
	writer.join();
	EXPECT_NE(read_back(out).find("\"state\": \"steady\""), std::string::npos);
	std::string got = terminal_rest(master);
	std::fclose(tty);
	close(master);
	EXPECT_NE(got.find("\rnormcheck: 1 of 2 reports read"), std::string::npos) << got;
	EXPECT_EQ(screen_lines(got), Strings{""}) << got;

	out = std::tmpfile();
	std::FILE *err = std::tmpfile();
	writer = std::thread(late);
	EXPECT_EQ(run(5, argv, out, err), STATUS_PASS);
	writer.join();
	EXPECT_NE(read_back(out).find("\"state\": \"steady\""), std::string::npos);
	EXPECT_EQ(read_back(err), "");
}
#endif

#ifndef _WIN32
// A merge that goes on for more than a second (its report to a FIFO whose
// reader comes late) draws the shards read so far on a real terminal,
// cleared before its lines; into a file there is none of it. The report is
// the one it writes without a terminal.
TEST(Run, MergeProgressOnAPseudoTerminalAlone)
{
	EnvSet no_color("NO_COLOR", nullptr), term("TERM", "xterm");
	Scratch s;
	std::string dir = s.dir.string();
	std::string a = dir + "/a.log", b = dir + "/b.log", fifo = dir + "/report.fifo";
	std::string sa = dir + "/a.json", sb = dir + "/b.json", plain = dir + "/plain.json";
	std::ofstream(a, std::ios::binary) << "Check NRM= 1\nEND TEST CASE NRM=1\n";
	std::ofstream(b, std::ios::binary) << "Check NRM= 1\nEND TEST CASE NRM=1\n";
	run_in_process({"--suite", "--report=json", "--output=" + sa, a});
	run_in_process({"--suite", "--report=json", "--output=" + sb, b});
	ASSERT_EQ(run_in_process({"--merge", "--report=json", "--output=" + plain, sa, sb}).status,
	          STATUS_PASS);
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	std::string option = "--output=" + fifo, report;
	const char *argv[] = {"normcheck",    "--merge",  "-j1",      "--report=json",
	                      option.c_str(), sa.c_str(), sb.c_str(), nullptr};
	auto late = [&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(1300));
		std::ifstream f(fifo, std::ios::binary);
		report.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	};
	int master;
	std::FILE *tty = open_terminal(master);
	if (!tty)
		GTEST_SKIP() << "no pseudo-terminal here";
	std::FILE *out = std::tmpfile();
	std::thread reader(late);
	EXPECT_EQ(run(7, argv, out, tty), STATUS_PASS);
	reader.join();
	EXPECT_EQ(read_back(out), "1 " + a + "\n1 " + b + "\n1\n");
	EXPECT_EQ(report, read_file(plain));
	std::string got = terminal_rest(master);
	std::fclose(tty);
	close(master);
	EXPECT_NE(got.find(" of 2 shards read"), std::string::npos) << got;
	EXPECT_EQ(got.rfind("\rnormcheck: ", 0), 0u) << got;
	EXPECT_EQ(screen_lines(got), Strings{""}) << got;

	out = std::tmpfile();
	std::FILE *err = std::tmpfile();
	reader = std::thread(late);
	EXPECT_EQ(run(7, argv, out, err), STATUS_PASS);
	reader.join();
	EXPECT_EQ(read_back(out), "1 " + a + "\n1 " + b + "\n1\n");
	EXPECT_EQ(read_back(err), "");
	EXPECT_EQ(report, read_file(plain));
}
#endif

// The copy of --tee holds every byte of the log as it is, line ends, NUL
// bytes and Ctrl-Z included, over many reads too, with and without a
// report, and the run's output is what it is without a copy.
TEST(Run, CopyHoldsEveryByte)
{
	Scratch s;
	std::string copy = (s.dir / "copy.log").string();
	std::string big = (s.dir / "big.log").string();
	{
		std::ofstream out(big, std::ios::binary);
		for (int i = 0; i < 20000; i++)
			out << "  iter " << i << "\r\nCheck NRM= 1.00000" << i % 7
			    << "\nEND TEST CASE NRM=1\n";
	}
	Strings logs = {big};
	for (const char *log :
	     {"crlf-nul.log", "ctrl-z.log", "hostile/nul.bin", "hostile/random.bin", "all.log"})
		logs.push_back(fixture(log));
	for (const std::string &log : logs) {
		for (const Strings &opts :
		     {Strings{"--all"}, Strings{"--strict", "--report=json"}}) {
			Strings args = opts;
			args.push_back(log);
			Ran plain = run_in_process(args);
			args.insert(args.begin(), std::string("--tee=") + copy);
			Ran r = run_in_process(args);
			EXPECT_EQ(r.status, plain.status) << log;
			EXPECT_EQ(r.out, plain.out) << log;
			EXPECT_EQ(r.err, plain.err) << log;
			EXPECT_TRUE(read_file(copy) == read_file(log)) << log << " " << opts[0];
		}
	}
}

// Options that a table in the command-line suite shows too, here with the
// report: --output leaves the report line on standard output and writes the
// report to its file; without --output the report stands in for it.
TEST(Run, ReportGoesWhereOutputSays)
{
	Scratch s;
	std::string file = (s.dir / "report.txt").string();
	Ran r = run_in_process(
	    {"--report=text", std::string("--output=") + file, fixture("timing.log"), "1"});
	EXPECT_EQ(r.status, STATUS_PASS);
	EXPECT_EQ(r.out, "2.25\n");
	EXPECT_EQ(r.err, "");
	std::ifstream in(file, std::ios::binary);
	std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	in.close();
	EXPECT_EQ(report.rfind("normcheck: " + fixture("timing.log") + "\n", 0), 0u) << report;
	EXPECT_NE(report.find("verdict 1\n"), std::string::npos) << report;

	r = run_in_process({"--report=text", fixture("timing.log"), "1"});
	EXPECT_EQ(r.status, STATUS_PASS);
	EXPECT_EQ(r.out.rfind("normcheck: ", 0), 0u) << r.out;
	EXPECT_EQ(r.out.find("2.25"), std::string::npos) << r.out;
}

// Beyond 2000 cases the page's chart is a histogram of the margins: each
// bin tells its range and its cases of each kind.
TEST(Run, HtmlHistogramBinsTellTheirCases)
{
	Scratch s;
	std::string log = (s.dir / "many.log").string(), text;
	for (int i = 0; i < 2001; i++)
		text += "Check NRM= 1.000002\nEND TEST CASE NRM=1 EPS=1e-5\n";
	text += "Check NRM= 1.0000095\nEND TEST CASE NRM=1 EPS=1e-5\n";
	std::ofstream(log, std::ios::binary) << text;
	Ran r = run_in_process({"--all", "--report=html", log});
	for (const char *bin :
	     {"<title>margins from 0.178 to 0.316: 2001 cases, 2001 passed</title>",
	      "<title>margins from 0.562 to 1: 1 case, 1 near miss</title>"})
		EXPECT_NE(r.out.find(bin), std::string::npos) << bin;
}

// The page ranks the cases without a margin after the others, a failing
// one before a skipped one.
TEST(Run, HtmlRanksAFailingCaseWithoutMarginFirst)
{
	Scratch s;
	std::string log = (s.dir / "a.log").string();
	std::ofstream(log, std::ios::binary) << "Check NRM= -1\nEND TEST CASE NRM=1\n"
	                                        "Check NRM= 1.5\nEND TEST CASE NRM=1 EPS=0\n";
	Ran r = run_in_process({"--all", "--report=html", log});
	EXPECT_NE(r.out.find("<tr class=\"fail\"><td class=\"n\">1</td><th scope=\"row\">case "
	                     "2</th><td class=\"n\">none</td><td>failed</td></tr>\n"
	                     "<tr class=\"skip\"><td class=\"n\">2</td><th scope=\"row\">case "
	                     "1</th><td class=\"n\">none</td><td>skipped</td></tr>"),
	          std::string::npos)
	    << r.out;
}

// Against a baseline the page's table gives each case's margin there, and
// a dash for a case that is new.
TEST(Run, HtmlTableOfABaselinesMargins)
{
	Scratch s;
	std::string log = (s.dir / "a.log").string(), base = (s.dir / "base.json").string();
	std::ofstream(log, std::ios::binary) << "Check NRM= 1\nEND TEST CASE NRM=1\n";
	run_in_process({"--all", "--report=json", "--output=" + base, log});
	std::ofstream(log, std::ios::binary) << "Check NRM= 1\nEND TEST CASE NRM=1\n"
	                                        "Check NRM= 1\nEND TEST CASE NRM=1 EPS=1e-3\n";
	Ran r = run_in_process({"--all", "--report=html", "--baseline=" + base, log});
	for (const char *row : {"case 1</th><td class=\"n\">0</td><td>passed</td><td "
	                        "class=\"n\">0</td><td>same</td></tr>",
	                        "case 2</th><td class=\"n\">0</td><td>passed</td><td "
	                        "class=\"n\">-</td><td>new</td></tr>"})
		EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
}

// The help gives the default of --drift that the program takes.
TEST(Run, HelpGivesTheDefaultDrift)
{
	char want[64];
	std::snprintf(want, sizeof want, "has drifted (default %g)\n", DEFAULT_DRIFT);
	Ran r = run_in_process({"--help"});
	EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
}

// The HTML page's headline says why the log or the suite passed or failed,
// each reason counted, and with a baseline the cases newly failing and
// drifted.
TEST(Run, HtmlVerdictSaysWhy)
{
	const char *const PASS = "Check NRM= 1\nEND TEST CASE NRM=1\n";
	const char *const FAIL = "Check NRM= 2\nEND TEST CASE NRM=1\n";
	const struct {
		std::vector<const char *> logs; // a.log, b.log, ...; null: no such file
		Strings options;
		const char *headline;
	} table[] = {
	    {{PASS}, {"--all"}, "Verdict 1: every case passed"},
	    {{FAIL}, {"--all"}, "Verdict 0: 1 case failed"},
	    {{"Check NRM= 2\nEND TEST CASE NRM=1\nEND TEST CASE NRM=1\n"},
	     {"--all"},
	     "Verdict 0: 2 cases failed"},
	    {{"nothing here\n"}, {"--all"}, "Verdict 0: the log holds no case"},
	    {{"Check NRM= 1\nEND TEST CASE NRM=1\nCheck NRM= 2\n"},
	     {"--strict"},
	     "Verdict 0: the log fails as a whole"},
	    {{nullptr}, {"--all"}, "Verdict 0: the log could not be read"},
	    {{PASS, PASS}, {"--suite"}, "Verdict 1: every log passed"},
	    {{FAIL, PASS, FAIL}, {"--suite"}, "Verdict 0: 2 logs failed"},
	    {{FAIL, nullptr, PASS}, {"--suite"}, "Verdict 0: 1 log failed, 1 could not be read"},
	    {{nullptr, nullptr}, {"--suite"}, "Verdict 0: 2 logs could not be read"},
	    {{FAIL, "nothing here\n", nullptr, nullptr},
	     {"--suite"},
	     "Verdict 0: 2 logs failed, 2 could not be read"},
	    // Against the baseline of a.log passing at 1, b.log passing and c.log.
	    {{"Check NRM= 1.5\nEND TEST CASE NRM=1\n"},
	     {"--baseline=BASE"},
	     "Verdict 0: 1 case failed; since the baseline 1 case newly failing, 0 drifted"},
	    {{"Check NRM= 1.000003\nEND TEST CASE NRM=1\n", PASS},
	     {"--suite", "--baseline=BASE"},
	     "Verdict 1: every log passed; since the baseline 0 cases newly failing, 1 drifted"},
	    {{PASS, FAIL},
	     {"--suite", "--strict", "--baseline=BASE"},
	     "Verdict 0: 1 log failed, 1 log of the baseline missing; since the baseline 1 case "
	     "newly failing, 0 drifted"},
	};
	Scratch s;
	std::string base = (s.dir / "base.json").string();
	{
		Strings logs;
		for (const char *name : {"a.log", "b.log", "c.log"}) {
			logs.push_back((s.dir / name).string());
			std::ofstream(logs.back(), std::ios::binary) << PASS;
		}
		Strings args = {"--suite", "--report=json", "--output=" + base};
		args.insert(args.end(), logs.begin(), logs.end());
		ASSERT_EQ(run_in_process(args).status, STATUS_PASS);
	}
	for (const auto &c : table) {
		Strings args = {"--report=html"};
		for (const std::string &o : c.options)
			args.push_back(o == "--baseline=BASE" ? "--baseline=" + base : o);
		for (size_t i = 0; i < c.logs.size(); i++) {
			std::string log = (s.dir / std::string(1, char('a' + i))).string() + ".log";
			if (c.logs[i])
				std::ofstream(log, std::ios::binary) << c.logs[i];
			else
				std::remove(log.c_str());
			args.push_back(log);
		}
		Ran r = run_in_process(args);
		EXPECT_NE(r.out.find(std::string("\">") + c.headline + "</p>"), std::string::npos)
		    << c.headline << ":\n"
		    << r.out.substr(0, r.out.find("</header>"));
	}
}

#ifndef _WIN32
// A report's file that cannot be written whole, for a log, a suite and a
// merge: on a full file system (a tmpfs of 64 KiB, which root can mount)
// the message names the file and the reason, the exit is 2, the earlier
// report stays byte for byte and no temporary file is left; a full device
// is written directly, and named so too.
TEST(Run, FullFileSystemKeepsTheEarlierReport)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting a tmpfs takes root";
	Scratch s;
	std::filesystem::path small = s.dir / "small";
	std::filesystem::create_directory(small);
	if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
		GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
	struct Unmount {
		const char *at;
		~Unmount()
		{
			umount2(at, MNT_DETACH);
		}
	} unmount{small.c_str()};
	// About 140 KB of a report a log.
	std::string a = (s.dir / "a.log").string(), b = (s.dir / "b.log").string();
	for (const std::string &log : {a, b}) {
		std::ofstream f(log, std::ios::binary);
		for (int i = 0; i < 500; i++)
			f << "Check NRM= 1\nEND TEST CASE case_" << i << " NRM=1\n";
	}
	std::string shard1 = (s.dir / "1.json").string(), shard2 = (s.dir / "2.json").string();
	ASSERT_EQ(
	    run_in_process({"--suite", "--all", "--report=json", "--output=" + shard1, a}).status,
	    STATUS_PASS);
	ASSERT_EQ(
	    run_in_process({"--suite", "--all", "--report=json", "--output=" + shard2, b}).status,
	    STATUS_PASS);
	std::string report = (small / "r.json").string();
	const std::string earlier = "{\"an earlier\": \"report\"}\n";
	{
		std::ofstream f(report, std::ios::binary);
		f << earlier;
	}
	const std::string full = std::string(": ") + std::strerror(ENOSPC) + "\n";
	const Strings modes[] = {
	    {"--all", "--report=json", a},
	    {"--all", "--report=html", a},
	    {"--suite", "--all", "--report=junit", a, b},
	    {"--merge", "--report=json", shard1, shard2},
	};
	for (const Strings &mode : modes) {
		for (const std::string &to : {report, std::string("/dev/full")}) {
			Strings args = mode;
			args.insert(args.begin() + 1, "--output=" + to);
			Ran r = run_in_process(args);
			EXPECT_EQ(r.status, STATUS_TROUBLE) << mode[0] << " " << to;
			EXPECT_EQ(r.err, "normcheck: " + to + full) << mode[0] << " " << to;
		}
		EXPECT_EQ(read_file(report), earlier) << mode[0];
		Strings left;
		for (const auto &e : std::filesystem::directory_iterator(small))
			left.push_back(e.path().filename().string());
		EXPECT_EQ(left, Strings{"r.json"}) << mode[0];
	}
}
#endif

// A bad option: the usage on standard error, nothing on standard output,
// and no report file made.
TEST(Run, BadOptionsWriteNothing)
{
	Scratch s;
	std::string file = (s.dir / "never.json").string();
	const Strings bad[] = {
	    {"--report=json", std::string("--output=") + file, "--warn-margin=2",
	     fixture("timing.log")},
	    {"--report=xml", std::string("--output=") + file, fixture("timing.log")},
	    {std::string("--output=") + file, fixture("timing.log")},
	    {"--report=json", std::string("--output=") + file, "--bogus", fixture("timing.log")},
	};
	for (const Strings &args : bad) {
		Ran r = run_in_process(args);
		EXPECT_EQ(r.status, STATUS_TROUBLE) << args[0];
		EXPECT_EQ(r.out, "") << args[0];
		EXPECT_NE(r.err.find("usage: normcheck [OPTION]... LOG [SECONDS]\n"),
		          std::string::npos)
		    << r.err;
		EXPECT_FALSE(std::ifstream(file).good()) << args[0];
	}
}

} // namespace
