#ifndef NORMCHECK_SCRATCH_H
#define NORMCHECK_SCRATCH_H

#include <filesystem>

// A folder of the test's own for the files it writes, made afresh (mkdtemp)
// in the temporary directory (TEST_TMPDIR or TMPDIR where set), so that
// suites run side by side never share one; removed with all it holds when
// the test leaves its scope, failing or not.
struct Scratch {
	std::filesystem::path dir;

	Scratch();
	~Scratch();
	Scratch(const Scratch &) = delete;
	Scratch &operator=(const Scratch &) = delete;
};

#endif
