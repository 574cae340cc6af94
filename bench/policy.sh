#!/usr/bin/env bash
# The policy's rows of the benchmark: a policy of 1,000 rules (literal logs
# and case names, literal prefixes, and globs with '*', '**' and '?', some of
# them matching the logs judged) against no policy, interleaved: a suite of
# many small logs, and a log of about 10^6 cases in three shapes (dense:
# every line a marker's; named: the same, its cases named; wide:
# full-precision cases in runs).
#   bench/policy.sh [LOGS [CASES [RUNS]]]   (default 10000 logs, 1000000 cases, 5 runs)
# bench/run.sh runs it after the suite; BENCH_DIR sets where the logs go.
set -euo pipefail
logs=${1:-10000}
cases=${2:-1000000}
runs=${3:-5}
. "$(dirname "$0")/common.sh"
cd "$data" # the rules match the logs' keys, relative to here

small=suite-$logs
small_logs "$small" "$logs"
# A log of the shape with about CASES cases, from its cases a MiB.
big_log() {
	local f=policy-$1-$cases.log
	if [ ! -s "$f" ]; then
		local per_mib
		per_mib=$("$bin/genlog" "$1" 1 | grep -c 'END TEST CASE')
		"$bin/genlog" "$1" $((cases / per_mib + 1)) >"$f"
	fi
	echo "$f"
}
dense=$(big_log dense)
named=$(big_log named)
wide=$(big_log wide)

# 1,000 rules: 400 of single logs of the suite by their literal keys, 200 of
# their case names by literal prefix, 150 globs over the suite's folder, 100
# literal names and 50 prefixes of the large logs' nameless cases, 50 of the
# named log's (literal, by prefix, by tail), 50 of every log.
rules=policy-1000.tol
awk -v logs="$logs" -v small="$small" -v dense="$dense" -v wide="$wide" -v named="$named" 'BEGIN {
	srand(27)
	print "# the benchmark'"'"'s policy: 1,000 rules"
	for (i = 0; i < 400; i++) printf "%s/l%06d.log:* eps=1e-4\n", small, int(rand() * logs)
	for (i = 0; i < 200; i++) printf "%s/l%06d.log:case\\ %d* atol=1e-12\n", small, int(rand() * logs), int(rand() * 9) + 1
	for (i = 0; i < 100; i++) printf "%s/l00%02d??.log:** xfail\n", small, int(rand() * 100)
	for (i = 0; i < 50; i++) printf "**/l0%03d*.log:case\\ ?%d eps=1e-3\n", int(rand() * 1000), int(rand() * 10)
	for (i = 0; i < 100; i++) printf "%s:case\\ %d eps=1e-4\n", (i % 2 ? dense : wide), int(rand() * 1000000)
	for (i = 0; i < 50; i++) printf "%s:case\\ %d* atol=1e-9\n", (i % 2 ? dense : wide), int(rand() * 1000)
	split("heat wave stokes poisson elastic", solver, " ")
	for (i = 0; i < 20; i++) printf "%s:%s_%dd\\ run\\ %d\\ step\\ %d eps=1e-4\n", named, solver[int(rand() * 5) + 1], int(rand() * 3) + 1, int(rand() * 20000), int(rand() * 40) + 1
	for (i = 0; i < 15; i++) printf "%s:%s_%dd\\ run\\ %d* atol=1e-9\n", named, solver[int(rand() * 5) + 1], int(rand() * 3) + 1, int(rand() * 20000)
	for (i = 0; i < 15; i++) printf "**:*step\\ %d xfail\n", int(rand() * 40) + 41
	for (i = 0; i < 50; i++) printf "**:case\\ *%d skip\n", int(rand() * 900000) + 100000
}' >"$rules"
cat "$small"/*.log "$dense" "$named" "$wide" >/dev/null

med() { set -- $1; echo "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "policy: $(grep -vc '^#' "$rules") rules against none, median wall seconds of $runs interleaved runs"
mapfile -t r < <("$bin/timeit" "$runs" "$nc --suite $small" "$nc --suite --tolerances=$rules $small")
echo "  suite of $logs logs: $(med "${r[1]}") s against $(med "${r[0]}") s: $(ratio "$(med "${r[1]}")" "$(med "${r[0]}")")x"
for f in "$dense" "$named" "$wide"; do
	n=$(grep -c 'END TEST CASE' "$f")
	mapfile -t r < <("$bin/timeit" "$runs" "$nc $f" "$nc --tolerances=$rules $f")
	echo "  $f ($n cases): $(med "${r[1]}") s against $(med "${r[0]}") s: $(ratio "$(med "${r[1]}")" "$(med "${r[0]}")")x"
done
