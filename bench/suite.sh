#!/usr/bin/env bash
# The suite's rows of the benchmark: many small logs with --suite against a
# shell loop of single calls and against xargs -P, and a few large logs on
# 8 threads against 1, each with its peak resident memory; the HTML report
# of the many small logs against their JSON report, and how long headless
# Chromium takes to open it (where it is installed) against an empty page;
# --merge of 16 shards' JSON reports against the JSON report written from
# the logs.
#   bench/suite.sh [LOGS [BIG_MIB [RUNS]]]   (default 10000 logs, 64 MiB, 5 runs)
# bench/run.sh runs it last; BENCH_DIR sets where the logs go.
set -euo pipefail
logs=${1:-10000}
big=${2:-64}
runs=${3:-5}
. "$(dirname "$0")/common.sh"
cpus=$(nproc)

small=$data/suite-$logs
small_logs "$small" "$logs"
printf 'for f in %s/*.log; do %s "$f" >/dev/null; done\n' "$small" "$nc" >"$data/loop.sh"
printf 'printf "%%s\\0" %s/*.log | xargs -0 -P%s -n 1 %s >/dev/null\n' "$small" "$cpus" "$nc" >"$data/xargs.sh"
cat "$small"/*.log >/dev/null

# Large logs: one typical log, copied.
large=$data/suite-big-$big
if [ ! -f "$large/done" ]; then
	rm -rf "$large" && mkdir -p "$large"
	"$bin/genlog" typical "$big" >"$large/00.log"
	for i in $(seq -w 1 15); do cp "$large/00.log" "$large/$i.log"; done
	touch "$large/done"
fi
cat "$large"/*.log >/dev/null

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
echo "suite: $logs logs of about 4 KiB, page-cached; median wall seconds of $runs runs; $cpus CPUs"
mapfile -t r < <("$bin/timeit" "$runs" "$nc --suite $small" "sh $data/loop.sh" "sh $data/xargs.sh")
set -- ${r[0]}; s=$1 sk=$4
set -- ${r[1]}; l=$1
set -- ${r[2]}; x=$1
echo "  --suite $s s (peak $sk KiB), shell loop $l s: 1/$(ratio "$l" "$s"), xargs -P$cpus $x s: 1/$(ratio "$x" "$s")"
echo "suite: 16 logs of $big MiB, page-cached: --jobs=8 against --jobs=1"
mapfile -t r < <("$bin/timeit" "$runs" "$nc --suite --jobs=8 $large" "$nc --suite --jobs=1 $large")
set -- ${r[0]}; j8=$1 k8=$4
set -- ${r[1]}; j1=$1 k1=$4
echo "  --jobs=8 $j8 s (peak $k8 KiB), --jobs=1 $j1 s (peak $k1 KiB): $(ratio "$j1" "$j8") times faster"
echo "suite: the report of the $logs logs, --report=html against --report=json"
mapfile -t r < <("$bin/timeit" "$runs" "$nc --suite --report=html $small" "$nc --suite --report=json $small")
set -- ${r[0]}; h=$1 hk=$4
set -- ${r[1]}; j=$1 jk=$4
"$nc" --suite --report=html --output="$data/suite.html" "$small" >/dev/null 2>&1 || :
echo "  html $h s (peak $hk KiB, $(wc -c <"$data/suite.html") bytes), json $j s (peak $jk KiB): $(ratio "$h" "$j") times the JSON report's time"
chromium=$(command -v chromium || command -v chromium-browser || :)
if [ -n "$chromium" ]; then
	profile=$(mktemp -d)
	sandbox=
	[ "$(id -u)" != 0 ] || sandbox=--no-sandbox # Chromium's sandbox does not run as root
	printf '<!DOCTYPE html>\n<title>empty</title>\n' >"$data/empty.html"
	open_page() { # page: Chromium's command that renders it and dumps its DOM
		echo "$chromium --headless --disable-gpu --disable-quic --no-first-run" \
			"--disable-background-networking --disable-component-update --disable-sync" \
			"--user-data-dir=$profile $sandbox --dump-dom file://$1"
	}
	mapfile -t r < <("$bin/timeit" "$runs" "$(open_page "$data/suite.html")" "$(open_page "$data/empty.html")")
	set -- ${r[0]}; o=$1
	set -- ${r[1]}; e=$1
	echo "  headless Chromium opens it in $o s, an empty page in $e s"
	rm -rf "$profile"
fi

# --merge: the suites above in 16 shards, each shard's JSON report written
# once; the merge of the 16 against the one call's report from the logs.
shards=$data/shards-$logs-$big
if [ ! -f "$shards/done" ]; then
	rm -rf "$shards" && mkdir -p "$shards"
	for i in $(seq -w 0 15); do
		"$nc" --suite --all --report=json --output="$shards/big-$i.json" "$large/$i.log" >/dev/null 2>&1 || true
	done
	find "$small" -name '*.log' | sort >"$shards/small.txt"
	split -n l/16 -d -a 2 "$shards/small.txt" "$shards/small-"
	for l in "$shards"/small-??; do
		"$nc" --suite --all --report=json --files-from="$l" --output="$l.json" >/dev/null 2>&1 || true
	done
	touch "$shards/done"
fi
cat "$shards"/*.json >/dev/null
echo "merge: 16 shards' JSON reports against the JSON report written from the logs, --all"
for set in big small; do
	if [ $set = big ]; then from="$large"; else from="$small"; fi
	mapfile -t r < <("$bin/timeit" "$runs" "$nc --suite --all --report=json --output=/dev/null $from" \
		"$nc --merge --report=json --output=/dev/null $(ls "$shards"/$set-*.json | tr '\n' ' ')")
	set -- ${r[0]}; w=$1 wk=$4
	set -- ${r[1]}; m=$1 mk=$4
	echo "  $set: --merge $m s (peak $mk KiB), from the logs $w s (peak $wk KiB): $(ratio "$w" "$m") times as fast"
done

# --trend: 50 runs' JSON reports, of the suite of small logs (10,000 logs a
# run) and of one log of many cases, against Python's json module reading
# the same 50 reports one after the other. The runs are copies: reading is
# the cost, and a case's series is as long either way.
trend=$data/trend-$logs
if [ ! -f "$trend/done" ]; then
	rm -rf "$trend" && mkdir -p "$trend"
	"$nc" --suite --all --report=json --output="$trend/small.json" "$small" >/dev/null 2>&1 || true
	"$bin/genlog" dense 1 >"$trend/many.log"
	"$nc" --all --report=json --output="$trend/many.json" "$trend/many.log" >/dev/null 2>&1 || true
	for i in $(seq -w 1 50); do
		for set in small many; do cp "$trend/$set.json" "$trend/$set-$i.json"; done
	done
	printf 'import json, sys\nfor f in sys.argv[1:]:\n    with open(f) as h:\n        json.load(h)\n' >"$trend/read.py"
	touch "$trend/done"
fi
cat "$trend"/*.json >/dev/null
echo "trend: 50 runs' JSON reports, --trend --report=json against Python's json reading them one after the other"
for set in small many; do
	files=$(ls "$trend"/$set-??.json | tr '\n' ' ')
	mapfile -t r < <("$bin/timeit" "$runs" "$nc --trend --report=json --output=/dev/null $files" \
		"python3 $trend/read.py $files")
	set -- ${r[0]}; t=$1 tk=$4
	set -- ${r[1]}; p=$1 pk=$4
	echo "  $set ($(wc -c <"$trend/$set.json") bytes a report): --trend $t s (peak $tk KiB), Python's json $p s (peak $pk KiB): $(ratio "$t" "$p") of its time"
	# The parsers alone, on one thread: whether nlohmann's bounds the trend.
	[ -x "$bin/jsonfloor" ] || continue
	mapfile -t r < <("$bin/timeit" "$runs" "$nc --trend --jobs=1 --report=json --output=/dev/null $files" \
		"$bin/jsonfloor nlohmann $files" "$bin/jsonfloor rapidjson $files")
	set -- ${r[0]}; one=$1
	set -- ${r[1]}; nl=$1
	set -- ${r[2]}; rj=$1
	echo "    on one thread: --trend $one s; the parsers' events alone, nlohmann $nl s, RapidJSON $rj s"
done
