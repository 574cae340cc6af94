#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS, seeded with the
# fixtures and the dictionary. Exits non-zero on any finding, which is kept
# in build/fuzz/findings/.
#   tests/fuzz/run.sh [SECONDS]      (default 60)
set -euo pipefail
secs=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DNORMCHECK_FUZZ=ON -DNORMCHECK_TESTS=OFF -DNORMCHECK_STATIC=OFF -DNORMCHECK_WERROR=ON >/dev/null
cmake --build "$build" -j 4 >/dev/null
mkdir -p "$build/findings"
status=0
for t in scan differential number report baseline; do
	corpus=$build/corpus/$t
	mkdir -p "$corpus"
	dict=$root/tests/fuzz/normcheck.dict
	if [ "$t" = baseline ]; then
		# The JSON reports of the fixtures, of each log and of a suite of
		# them, compared with a baseline and not.
		dict=$root/tests/fuzz/baseline.dict
		n=0
		while IFS= read -r -d '' f; do
			n=$((n + 1))
			"$build/normcheck" --all --report=json "$f" >"$corpus/log$n.json" 2>/dev/null || true
		done < <(find "$root/tests/data" "$root/examples" -type f -name '*.log' -print0)
		"$build/normcheck" --suite --all --report=json "$root/examples" >"$corpus/suite.json" 2>/dev/null || true
		"$build/normcheck" --suite --all --strict --report=json --baseline="$corpus/suite.json" \
			"$root/examples" >"$corpus/changes.json" 2>/dev/null || true
	else
		find "$root/tests/data" "$root/examples" -type f -name '*.*' -exec cp {} "$corpus/" \;
	fi
	printf '1.5e-3' >"$corpus/number"
	echo "fuzz_$t: $secs s"
	if ! "$build/tests/fuzz/fuzz_$t" -max_total_time="$secs" -dict="$dict" \
		-max_len=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" "$corpus" \
		>"$build/fuzz_$t.log" 2>&1; then
		echo "fuzz_$t: finding, see $build/fuzz_$t.log and $build/findings/"
		tail -40 "$build/fuzz_$t.log"
		status=1
	fi
	grep -E 'DONE' "$build/fuzz_$t.log" | tail -1 || true
	grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$build/fuzz_$t.log" || true
done
exit $status
