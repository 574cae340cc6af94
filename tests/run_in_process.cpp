/*
 * Runs the command line inside the test process and returns its status with both output streams as
 * strings, read back from temporary files after run() has finished.
 */
#include "run_in_process.h"

#include "run.h"
#include "temp_file.h"

#include <gtest/gtest.h>

std::string read_back(std::FILE *f)
{
	std::string s;
	// After run() the position stands at the end of what it wrote; without going back, the loop
	// would read nothing.
	std::rewind(f);
	char buf[4096];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		s.append(buf, n);
	std::fclose(f);
	return s;
}

Ran run_in_process(const std::vector<std::string> &args, IsTerminal terminal)
{
	std::vector<const char *> argv{"normcheck"};
	for (const std::string &a : args)
		argv.push_back(a.c_str());
	argv.push_back(nullptr);
	// The program's own temporary files: msvcrt's tmpfile() gives tests run
	// side by side one file, or none.
	std::FILE *out = temp_file(), *err = temp_file();
	if (!out || !err) {
		ADD_FAILURE() << "no temporary file for standard output and error";
		for (std::FILE *f : {out, err})
			if (f)
				std::fclose(f);
		return Ran{-1, "", ""};
	}
	int status = run(int(argv.size()) - 1, argv.data(), out, err, terminal);
	return Ran{status, read_back(out), read_back(err)};
}

std::string fixture(const std::string &name)
{
	return std::string(NORMCHECK_DATA) + "/" + name;
}
