// Seeds of the token form: each log given, as tokens, after the header
// bytes that a target reads first (in hex, the token form's bit among them).
//   fuzz_seeds HEADER CORPUS LOG...     e.g. fuzz_seeds 87 corpus/scan tests/data/*.log

#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: fuzz_seeds HEADER CORPUS LOG...\n");
		return 2;
	}
	std::string header, hex = argv[1];
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		header += char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
	for (int i = 3; i < argc; i++) {
		std::ifstream in(argv[i], std::ios::binary);
		std::string log((std::istreambuf_iterator<char>(in)),
		                std::istreambuf_iterator<char>());
		std::string name = argv[i];
		name = name.substr(name.find_last_of('/') + 1);
		std::ofstream out(std::string(argv[2]) + "/tokens-" + hex + "-" + name,
		                  std::ios::binary);
		out << header << tokens_of_log(log);
		if (!out) {
			std::fprintf(stderr, "fuzz_seeds: cannot write into %s\n", argv[2]);
			return 1;
		}
	}
	return 0;
}
