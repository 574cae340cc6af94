// timeit: runs commands in turn, A B C A B C ..., and prints a line for each:
// the median, minimum and maximum wall time, the largest peak resident
// memory in KiB, then every run's time in order, so that runs of one round
// can be paired.
//   timeit RUNS COMMAND...
// Each COMMAND is one argument, split at blanks ("\\ " is a blank within a
// word); standard output goes to a scratch file (GNU grep stops at the first
// match when it writes to /dev/null), standard error to /dev/null. One
// warm-up round is not counted.

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Run {
	double seconds;
	long max_rss_kib;
};

std::vector<std::string> split(const char *s)
{
	std::vector<std::string> words;
	std::string w;
	for (; *s; s++) {
		if (*s == '\\' && s[1] == ' ') {
			w += *++s;
		} else if (*s == ' ') {
			if (!w.empty())
				words.push_back(w);
			w.clear();
		} else {
			w += *s;
		}
	}
	if (!w.empty())
		words.push_back(w);
	return words;
}

Run run(const std::vector<std::string> &words)
{
	std::vector<char *> argv;
	for (const std::string &w : words)
		argv.push_back(const_cast<char *>(w.c_str()));
	argv.push_back(nullptr);
	auto start = std::chrono::steady_clock::now();
	pid_t pid = fork();
	if (pid == 0) {
		std::FILE *out = std::tmpfile();
		if (out)
			dup2(fileno(out), 1);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 2);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	int status;
	struct rusage ru;
	wait4(pid, &status, 0, &ru);
	auto stop = std::chrono::steady_clock::now();
	if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
		std::fprintf(stderr, "timeit: cannot run %s\n", argv[0]);
		std::exit(2);
	}
	return {std::chrono::duration<double>(stop - start).count(), ru.ru_maxrss};
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc < 3) {
		std::fputs("usage: timeit RUNS COMMAND...\n", stderr);
		return 2;
	}
	int runs = std::atoi(argv[1]);
	std::vector<std::vector<std::string>> cmds;
	for (int i = 2; i < argc; i++) {
		cmds.push_back(split(argv[i]));
	}
	std::vector<std::vector<Run>> results(cmds.size());
	for (int r = 0; r <= runs; r++)
		for (size_t c = 0; c < cmds.size(); c++) {
			Run x = run(cmds[c]);
			if (r > 0)
				results[c].push_back(x);
		}
	for (size_t c = 0; c < cmds.size(); c++) {
		std::vector<double> t;
		long rss = 0;
		for (const Run &x : results[c]) {
			t.push_back(x.seconds);
			rss = std::max(rss, x.max_rss_kib);
		}
		std::vector<double> sorted = t;
		std::sort(sorted.begin(), sorted.end());
		std::printf("%.4f %.4f %.4f %ld", sorted[sorted.size() / 2], sorted.front(),
		            sorted.back(), rss);
		for (double x : t)
			std::printf(" %.4f", x);
		std::printf("\n");
	}
	return 0;
}
