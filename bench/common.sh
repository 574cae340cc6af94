# What the benchmark's scripts share, sourced by each after its arguments:
# the release binary and the benchmark's tools built into build/bench ($nc,
# $bin), the folder of the logs ($data: BENCH_DIR, default build/bench/logs),
# and the suite of small logs.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNORMCHECK_TESTS=OFF -DNORMCHECK_BENCH=ON >/dev/null
cmake --build "$build" -j 4 >/dev/null
nc=$build/normcheck
bin=$build/bench
data=${BENCH_DIR:-$build/logs}
mkdir -p "$data"

# small_logs DIR COUNT: COUNT logs of about 4 KiB in DIR, a typical log cut
# at line ends; written once.
small_logs() {
	local dir=$1 logs=$2
	[ ! -f "$dir/done" ] || return 0
	rm -rf "$dir" && mkdir -p "$dir"
	"$bin/genlog" typical $(((logs * 4096 >> 20) + 1)) |
		split -C 4096 -a 6 -d --additional-suffix=.log - "$dir/l"
	find "$dir" -name '*.log' | sort | tail -n +$((logs + 1)) | xargs -r rm
	touch "$dir/done"
}
