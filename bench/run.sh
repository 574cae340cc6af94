#!/usr/bin/env bash
# The benchmark: builds the release binary and the benchmark tools, writes the
# logs once, and times normcheck against the straightforward checker, wc -l,
# grep -c -F and the read floor (a program that only reads the log, in
# normcheck's block size) on each, interleaved, with peak resident memory.
#   bench/run.sh [MIB [RUNS]]      (default 512 MiB logs, 7 runs)
# BENCH_DIR sets where the logs go (default build/bench/logs).
set -euo pipefail
mib=${1:-512}
runs=${2:-7}
. "$(dirname "$0")/common.sh"

log() { # kind size [fail_at]: the log's path, written once
	local f="$data/$1-$2${3:+-fail$3}.log"
	[ -s "$f" ] || "$bin/genlog" "$1" "$2" ${3:-} >"$f"
	echo "$f"
}
# The median of the ratios of two timeit lines, round by round: a shared
# machine drifts, and runs of one round see the same drift. spread adds the
# smallest and the largest of them; scale multiplies them all (100: percent).
pair() {
	awk -v a="${r[$1]}" -v b="${r[$2]}" -v spread="${3:-}" -v scale="${4:-1}" 'BEGIN {
		n = split(a, x, " "); split(b, y, " ")
		for (i = 5; i <= n; i++) q[i - 4] = scale * x[i] / y[i]
		m = n - 4
		for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (q[j] < q[i]) { t = q[i]; q[i] = q[j]; q[j] = t }
		printf "%.2f", m % 2 ? q[(m + 1) / 2] : (q[m / 2] + q[m / 2 + 1]) / 2
		if (spread) printf " (%.2f-%.2f)", q[1], q[m]
	}'
}

cat /dev/null "$(log typical "$mib")" "$(log long "$mib")" "$(log dense "$mib")" "$(log wide "$mib")" >/dev/null # page cache
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "logs of $mib MiB, page-cached; median wall seconds of $runs interleaved runs (min-max);"
echo "ratios are the medians of the ratios within each round"
printf '%-8s %-22s %-22s %-22s %-22s %-22s %-18s %-18s %-18s %-18s %9s\n' log normcheck naive "wc -l" \
	"grep -c -F" "read floor" nc/wc naive/nc nc/grep nc/floor "peak KiB"
for kind in typical long dense wide; do
	f=$(log "$kind" "$mib")
	mapfile -t r < <("$bin/timeit" "$runs" "$nc $f" "$bin/naive $f" "wc -l $f" \
		"grep -c -F -e END\\ TEST\\ CASE -e (NRM,RELC) -e Check\\ NRM= -e (CPU,REAL): $f" \
		"$bin/readfloor $f")
	cell() { set -- ${r[$1]}; printf '%s (%s-%s)' "$1" "$2" "$3"; }
	med() { set -- ${r[$1]}; echo "$1"; }
	set -- ${r[0]}
	printf '%-8s %-22s %-22s %-22s %-22s %-22s %-18s %-18s %-18s %-18s %9s\n' "$kind" "$(cell 0)" "$(cell 1)" \
		"$(cell 2)" "$(cell 3)" "$(cell 4)" "$(pair 0 2 s)" "$(pair 1 0 s)" "$(pair 0 3 s)" "$(pair 0 4 s)" "$4"
done

echo
echo "linear cost: typical log of $mib and $((4 * mib)) MiB"
f1=$(log typical "$mib")
f4=$(log typical $((4 * mib)))
mapfile -t r < <("$bin/timeit" "$runs" "$nc $f1" "$nc $f4")
echo "  $(med 0) s and $(med 1) s: 4x the log takes $(pair 1 0 s) times as long"

echo "early stop: a failing test case 1 MiB into a typical log of $((2 * mib)) MiB"
ff=$(log typical $((2 * mib)) 1)
f2=$(log typical $((2 * mib)))
mapfile -t r < <("$bin/timeit" "$runs" "$nc $ff" "$nc $f2")
echo "  $(med 0) s against $(med 1) s for the full scan: $(pair 0 1 s 100) percent"

echo "standard input: the typical log of $mib MiB through a pipe, and one line of $((4 * mib)) MiB without a line end"
mapfile -t r < <("$bin/timeit" "$runs" "sh -c cat\\ $f1|exec\\ $nc\\ -" "sh -c cat\\ $f1|exec\\ wc\\ -l" "$nc $f1")
echo "  through cat and a pipe: $(med 0) s, wc -l the same way $(med 1) s: $(pair 0 1 s) times as long; from the file $(med 2) s"
mapfile -t r < <("$bin/timeit" 1 "sh -c $bin/genlog\\ line\\ $((4 * mib))|$nc\\ -")
set -- ${r[0]}
echo "  one long line: $1 s, peak resident memory $4 KiB (generator, shell and normcheck)"

# --strict: every line looked at for findings, against the plain scan of the
# same log, interleaved; the aim is at most 1.5 times.
echo "strict mode: --strict against the plain scan"
for kind in typical dense; do
	f=$(log "$kind" "$mib")
	mapfile -t r < <("$bin/timeit" "$runs" "$nc $f" "$nc --strict $f")
	plain=${r[0]%% *}
	set -- ${r[1]}
	echo "  $kind: $1 s ($2-$3) against $plain s: $(pair 1 0 s)x, peak resident memory $4 KiB"
done

# Report mode: every case judged and each written to a JSON report, against
# the plain scan of the same log, interleaved; the aim is at most 1.3 times
# on the typical log and 2.5 on the dense one.
echo "report mode: --all --report=json --output=/dev/null against the plain scan"
for kind in typical dense; do
	f=$(log "$kind" "$mib")
	mapfile -t r < <("$bin/timeit" "$runs" "$nc $f" "$nc --all --report=json --output=/dev/null $f")
	plain=${r[0]%% *}
	set -- ${r[1]}
	echo "  $kind: $1 s ($2-$3) against $plain s: $(pair 1 0)x, peak resident memory $4 KiB"
done

# A baseline: the same report mode compared with the JSON report of the
# same log, written once; the aim is at most 1.25 times.
echo "baseline: --all --report=json --baseline=REPORT --output=/dev/null against the report mode alone"
for kind in typical dense; do
	f=$(log "$kind" "$mib")
	base="$data/$kind-$mib.json"
	[ -s "$base" ] || "$nc" --all --report=json --output="$base" "$f" >/dev/null
	cat "$base" >/dev/null
	mapfile -t r < <("$bin/timeit" "$runs" "$nc --all --report=json --output=/dev/null $f" \
		"$nc --all --report=json --baseline=$base --output=/dev/null $f")
	plain=${r[0]%% *}
	set -- ${r[1]}
	echo "  $kind: $1 s ($2-$3) against $plain s: $(pair 1 0)x, peak resident memory $4 KiB ($(stat -c %s "$base") bytes of baseline)"
done

# A baseline of the same log with a case before its first: no case matches
# at the cursor, so every case waits (in a temporary file) for the
# alignment at the log's end; against the baseline in order.
echo "aligned: the baseline with a case before the log's first against the baseline in order"
for kind in typical dense; do
	f=$(log "$kind" "$mib")
	base="$data/$kind-$mib.json"
	shifted="$data/$kind-$mib-shifted.json"
	if [ ! -s "$shifted" ]; then
		printf 'Check NRM= 1\nEND TEST CASE shifted NRM=1\n' | cat - "$f" >"$data/$kind-$mib-shifted.log"
		"$nc" --all --report=json --output="$shifted" "$data/$kind-$mib-shifted.log" >/dev/null
		rm "$data/$kind-$mib-shifted.log"
	fi
	mapfile -t r < <("$bin/timeit" "$runs" "$nc --all --report=json --baseline=$base --output=/dev/null $f" \
		"$nc --all --report=json --baseline=$shifted --output=/dev/null $f")
	plain=${r[0]%% *}
	set -- ${r[1]}
	echo "  $kind: $1 s ($2-$3) against $plain s: $(pair 1 0)x, peak resident memory $4 KiB"
done

# The suite: many small logs in one call, a few large ones on 8 threads.
"$root/bench/suite.sh" 10000 64 "$runs"

# The policy: 1,000 rules against none, on the suite and on logs of 10^6 cases.
"$root/bench/policy.sh" 10000 1000000 "$runs"
