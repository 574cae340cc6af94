#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS, seeded with the
# fixtures, their token form and the dictionary. The corpora and the
# findings live in DIR and stay between runs, so a campaign can go on where
# the last one stopped. Exits non-zero on any finding, kept in DIR/findings/.
#
#   tests/fuzz/run.sh [SECONDS [WORKERS [DIR]]] [-- TARGET...]
#
# SECONDS a target (default 60); WORKERS processes a target at once
# (default 1; more run libFuzzer's fork mode, whose corpus is then merged
# down to the inputs that add coverage); DIR (default build/fuzz); the
# targets (default all seven: scan differential number report baseline trend
# policy). An overnight campaign of the seven, two hours each, two workers each,
# in turn:
#
#   tests/fuzz/run.sh 7200 2 ~/normcheck-fuzz
#
# or eight hours of one target, in a shell of its own for each:
#
#   tests/fuzz/run.sh 28800 2 ~/normcheck-fuzz -- report
set -euo pipefail
secs=60 workers=1
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$root/build/fuzz
[ $# -gt 0 ] && [ "$1" != -- ] && { secs=$1; shift; }
[ $# -gt 0 ] && [ "$1" != -- ] && { workers=$1; shift; }
[ $# -gt 0 ] && [ "$1" != -- ] && { dir=$1; shift; }
[ $# -gt 0 ] && [ "$1" = -- ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scan differential number report baseline trend policy)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
build=$dir/build
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DNORMCHECK_FUZZ=ON -DNORMCHECK_TESTS=OFF -DNORMCHECK_STATIC=OFF -DNORMCHECK_WERROR=ON >/dev/null
cmake --build "$build" -j 4 >/dev/null
mkdir -p "$dir/findings"

# The headers of the token seeds: the first byte of an input picks the
# target's options (its bit 0x80 the token form), the report target reads a
# second.
declare -A headers=([scan]="80 88 97" [differential]="80 c0 c7" [report]="8100 8310 8720 8730 8340")

fixtures() { find "$root/tests/data" "$root/examples" -type f -name '*.*'; }

# The baseline target's seeds: the JSON reports of the fixtures, of each log
# and of a suite of them, compared with a baseline and not.
seed_reports() {
	local corpus=$1 n=0 f
	while IFS= read -r -d '' f; do
		n=$((n + 1))
		"$build/normcheck" --all --report=json "$f" >"$corpus/log$n.json" 2>/dev/null || true
	done < <(find "$root/tests/data" "$root/examples" -type f -name '*.log' -print0)
	"$build/normcheck" --suite --all --report=json "$root/examples" >"$corpus/suite.json" 2>/dev/null || true
	"$build/normcheck" --suite --all --strict --report=json --baseline="$corpus/suite.json" \
		"$root/examples" >"$corpus/changes.json" 2>/dev/null || true
}

seed() {
	local t=$1 corpus=$2
	mkdir -p "$corpus"
	if [ "$t" = baseline ] || [ "$t" = trend ]; then
		seed_reports "$corpus"
		return
	fi
	# The policy target's seeds: the policy files of the fixtures.
	if [ "$t" = policy ]; then
		find "$root/tests/data" -name '*.tol' -exec cp -n {} "$corpus/" \; 2>/dev/null || true
		return
	fi
	# Seeds that are there already (kept from an earlier run) stay as they are.
	fixtures | while read -r f; do cp -n "$f" "$corpus/" 2>/dev/null || true; done
	printf '1.5e-3' >"$corpus/number"
	local h logs
	mapfile -t logs < <(fixtures | grep '\.log$')
	for h in ${headers[$t]:-}; do
		"$build/tests/fuzz/fuzz_seeds" "$h" "$corpus" "${logs[@]}"
	done
}

# AddressSanitizer holds freed memory back, to catch its use after the
# free. One input's run allocates about 200 KB, 1 MiB at most, so 16 MiB
# still holds back all it frees; the default 256 MiB cost the report target
# a seventh of its speed in page faults and recycling. The stacks of
# allocations, which only a finding's report shows, are not recorded while
# fuzzing: a finding is run again with them. A caller's own ASAN_OPTIONS
# are taken as they are.
own_asan=${ASAN_OPTIONS-}
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=0}

# A finding's input, run again with the sanitizers' full report beside it.
full_report() {
	local t=$1 f
	for f in "$dir/findings/$t-"*; do
		[ -f "$f" ] && [ "${f%.txt}" = "$f" ] && [ ! -e "$f.txt" ] || continue
		ASAN_OPTIONS=$own_asan "$build/tests/fuzz/fuzz_$t" "$f" >"$f.txt" 2>&1 || true
		echo "fuzz_$t: the full report of $f in $f.txt"
	done
}

status=0
for t in "${targets[@]}"; do
	corpus=$dir/corpus/$t
	seed "$t" "$corpus"
	log=$dir/fuzz_$t.log
	dict=$root/tests/fuzz/normcheck.dict
	[ "$t" != baseline ] && [ "$t" != trend ] || dict=$root/tests/fuzz/baseline.dict
	[ "$t" != policy ] || dict=$root/tests/fuzz/policy.dict
	flags=(-max_total_time="$secs" -dict="$dict" -max_len=4096
		-print_final_stats=1 -artifact_prefix="$dir/findings/$t-")
	[ "$workers" -gt 1 ] && flags+=(-fork="$workers")
	echo "fuzz_$t: $secs s, $workers worker(s), corpus $corpus ($(ls "$corpus" | wc -l) inputs)"
	if ! "$build/tests/fuzz/fuzz_$t" "${flags[@]}" "$corpus" >"$log" 2>&1; then
		echo "fuzz_$t: finding, see $log and $dir/findings/"
		tail -40 "$log"
		full_report "$t"
		status=1
	fi
	# The last status line: executions, coverage (cov: edges, ft: features)
	# and the corpus.
	grep -E '^#[0-9]+' "$log" | tail -1 || true
	grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
	if [ "$workers" -gt 1 ]; then
		# Fork mode adds every input that any worker found new: keep those
		# that add coverage.
		merged=$corpus.merged
		rm -rf "$merged" && mkdir -p "$merged"
		"$build/tests/fuzz/fuzz_$t" -merge=1 -dict="$dict" \
			-max_len=4096 "$merged" "$corpus" >"$dir/merge_$t.log" 2>&1 &&
			rm -rf "$corpus" && mv "$merged" "$corpus"
		echo "fuzz_$t: corpus merged to $(ls "$corpus" | wc -l) inputs"
	fi
done
exit $status
