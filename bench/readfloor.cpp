// readfloor: only reads the log, in blocks of normcheck's size into memory
// aligned as normcheck's, and prints its size: the least that any scan of
// the log can cost.
//   readfloor LOG

#include "scan.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
	if (argc != 2)
		return 2;
	int fd = open(argv[1], O_RDONLY);
	void *buf;
	if (fd < 0 || posix_memalign(&buf, 4096, BLOCK) != 0)
		return 2;
	long long total = 0, n;
	while ((n = read(fd, buf, BLOCK)) > 0)
		total += n;
	std::printf("%lld\n", total);
	return n < 0 ? 2 : 0;
}
