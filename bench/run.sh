#!/bin/sh
# The cost of a tarvel run beside the cost of starting a process that does
# nothing, on logs of a day, ten years and past 1 GiB; on a foreign log
# with no tag (where the search runs to the start of the file) and on
# hostile logs made to cost the search the most, each beside cat reading
# it once and at a quarter of its size; and the sync of the log on the
# disk beside a tmpfs.  Then startlog: a count of the 1 GiB log beside
# wc -l; on 100,000 machines of 30 days, the listing, --machines, both
# pictures, the report page (and Chromium showing, sorting and searching
# it) and the count of their folder beside --count=year of their logs
# named in a list; and the listing of 5,000 machines of two
# years beside sorting it.  Then a hostile share, read as the report
# timer reads one: a million machine folders, all but three empty; a
# sparse log of 3 TB among 100 machines; a log of two days' header lines
# in turn, past 2 GiB, beside cat; and the metrics and the page of the
# 100,000 machines' folder at the most machines they hold.  report.py
# writes bench/results/results.md from the figures and holds them to the
# goals, and gnuplot draws cost.png; it ends with the goals missed, if
# any, and then exits 1.  Side by side, in alternated runs: the fleet's
# outputs beside a parallel cat of its logs, the listing beside its sort,
# the count of the 1 GiB log beside wc -l, each with one job beside the
# reader before it had workers (BENCH_BASE, a commit: by default the one
# before --jobs), built in the work folder.
#
#	sh bench/run.sh			work files in a temporary folder
#	BENCH_DIR=/big/disk sh bench/run.sh
#	BENCH_BUILD=build-bench sh bench/run.sh	build in another folder
#	sh bench/run.sh --hostile-share	only the hostile share, its figures
#					put into results.md beside the others
#
# Needs about 4 GiB of disk for the logs, and runs for about ten minutes;
# the hostile share needs 2.5 GiB more (or runs on a log of 1 GiB), and
# a million inodes (4 GiB more on ext4, a block a folder).
#
# What it misses: a cold page cache (the logs are read from memory), a
# disk slower than this one, and a boot's contention for the processor;
# for startlog, fleets less regular than those makelog.py writes, the time
# a browser takes to show a picture, and a browser on a slower machine
# than this one or one sharing it; a share on NFS or SMB, where every
# folder of the million costs round trips to the server.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
share_only=
case ${1-} in
--hostile-share) share_only=1 ;;
"") ;;
*)
	echo "usage: sh bench/run.sh [--hostile-share]" >&2
	exit 1
	;;
esac

build=${BENCH_BUILD:-build}
if [ -n "$share_only" ]; then
	sh scripts/need.sh -m "for the benchmark" g++ make cmake nlohmann-json3-dev python3 time
	cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build "$build" --parallel --target startlog >/dev/null
else
	sh scripts/need.sh -m "for the benchmark" g++ make cmake nlohmann-json3-dev valgrind strace hyperfine gnuplot-nox \
		python3 time chromium chromium-driver python3-selenium
	cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build "$build" --parallel --target tarvel startlog bench_nop bench_hostile bench_verdict >/dev/null
fi
case $build in /*) ;; *) build=$top/$build ;; esac
startlog=$build/bin/startlog
tarvel=$build/bin/tarvel
nop=$build/bench/nop
hostile=$build/bench/hostile
verdict=$build/bench/verdict
hostile_logs="cr-run tag-then-crs all-tags line-tags nul-tags wide-tags cr-tags random"
RUNS=100
HOSTILE_RUNS=20

work=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'rm -rf "$work"/case-* "$work"/today "$work"/side-out.txt "$work"/side-now.txt "$work"/calls-*.txt "$work"/missed.txt "$work"/small.txt "$work"/fleet.txt "$work"/listing.txt \
	"$work"/share.prom "$work"/share.html "$work"/share.svg "$work"/share-errors.txt' EXIT
results=$top/bench/results
mkdir -p "$results"
data=$work/data.txt

# case NAME: a folder whose StartLog.txt is the log to run on
folder() { mkdir -p "$work/case-$1" && echo "$work/case-$1"; }
size() { stat -c %s "$1"; }
machine="$(uname -sm), $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
disk_fs=$(df -T "$work" | awk 'NR == 2 { print $2 }')

# The hostile share, each command under 256 open files: fleet.py's lines
# with the exit status into $share, "NAME BYTES [SERIES LEFT_OUT]" of what
# they wrote into $share_sizes.
share=$work/share.txt
share_sizes=$work/share-sizes.txt
: >"$share"
: >"$share_sizes"
# timed_share RUNS NAME=COMMAND ...: fleet.py's lines, what the commands
# said once each
timed_share() {
	runs_share=$1
	shift
	python3 bench/fleet.py --any-status "$runs_share" 256 /dev/null "$@" >>"$share" 2>"$work/share-errors.txt" || {
		cat "$work/share-errors.txt" >&2
		exit 1
	}
	sort -u "$work/share-errors.txt" | sed 's/^/  said: /'
}
# metrics_sizes NAME: the bytes, the series and the machines left out of $work/share.prom
metrics_sizes() {
	echo "$1 $(size "$work/share.prom") $(python3 bench/hostile_share.py series "$work/share.prom")" >>"$share_sizes"
}
# share_fleet FLEET: the metrics and the page of a fleet's folder at the
# default --max-machines
share_fleet() {
	echo "the metrics and the page of the 100,000 machines' folder"
	timed_share 3 "fleet-metrics=$startlog --format=prometheus --output=$work/share.prom $1" \
		"fleet-page=$startlog --report=$work/share.html $1"
	metrics_sizes fleet-metrics
	echo "fleet-page $(size "$work/share.html")" >>"$share_sizes"
	echo "  $(sed -n 's/^fleet-metrics //p' "$share_sizes") (bytes, series, left out), the page $(size "$work/share.html") bytes"
}
# share_cases: the million folders, the sparse log, the log of two days
share_cases() {
	echo "a share of 1,000,000 machine folders, three with a log of 30 days"
	inodes=$(df -Pi "$work" | awk 'NR == 2 { print $4 }')
	if [ "$inodes" != - ] && [ "$inodes" -lt 1100000 ]; then
		echo "$work has $inodes inodes free, not the 1,100,000 the share needs" >&2
		exit 1
	fi
	d=$work/case-share-million
	t0=$(date +%s)
	python3 bench/hostile_share.py folders 1000000 "$d"
	for m in pc0000000 pc0499999 pc0999999; do
		python3 bench/makelog.py history 30 "$yesterday" "$d/$m/StartLog.txt"
	done
	echo "  made in $(($(date +%s) - t0)) s on $disk_fs"
	timed_share 1 "million-metrics=$startlog --format=prometheus --output=$work/share.prom $d" \
		"million-page=$startlog --report=$work/share.html $d"
	metrics_sizes million-metrics
	echo "million-page $(size "$work/share.html")" >>"$share_sizes"
	rm -rf "$d"
	sed -n 's/^million-/  /p' "$share"
	echo "  $(sed -n 's/^million-metrics //p' "$share_sizes") (bytes, series, left out), the page $(size "$work/share.html") bytes"

	echo "a 3 TB sparse log beside 100 machines of 30 days"
	d=$work/case-share-sparse
	python3 bench/makelog.py fleet 100 30 "$yesterday" "$d"
	mkdir "$d/pc-sparse"
	truncate -s 3T "$d/pc-sparse/StartLog.txt"
	timed_share 3 "sparse-metrics=$startlog --format=prometheus --output=$work/share.prom $d" \
		"sparse-page=$startlog --report=$work/share.html $d" \
		"sparse-hole=$startlog --max-log-size=4096G --format=prometheus --output=$work/share.prom $d"
	echo "sparse-log $(size "$d/pc-sparse/StartLog.txt")" >>"$share_sizes"
	rm -rf "$d"
	sed -n 's/^sparse-/  /p' "$share"

	# 2.5 GB, or 1 GiB on a disk without room for it and a GiB more
	bytes=2500000000
	[ "$(df -Pk "$work" | awk 'NR == 2 { print $4 }')" -gt $((bytes / 1024 + MiB)) ] || bytes=$((1024 * MiB))
	echo "a log of two days' header lines in turn, $bytes bytes, named, beside cat"
	d=$(folder share-days)
	python3 bench/hostile_share.py alternate "$bytes" "$yesterday" "$d/StartLog.txt"
	f=$d/StartLog.txt
	timed_share 3 "days-metrics=$startlog --format=prometheus --output=$work/share.prom $f" \
		"days-page=$startlog --report=$work/share.html $f" \
		"days-calendar=$startlog --calendar=$work/share.svg $f" \
		"days-machines=$startlog --machines $f" \
		"days-cat=cat $f"
	echo "days-log $(size "$f")" >>"$share_sizes"
	rm -rf "$d"
	sed -n 's/^days-/  /p' "$share"
}
# report_share: the hostile share's figures put into results.md, the others kept
report_share() {
	python3 bench/report.py --results "$results" --missed "$work/missed.txt" --share-only \
		--machine "$machine" --day "$(date -u +%F)" --share "$share" --share-sizes "$share_sizes" --share-fs "$disk_fs"
}
yesterday=$(date -d yesterday +%F)
MiB=1048576

if [ -n "$share_only" ]; then
	echo "the 100,000 machines of 30 days, in $work"
	fleet=$work/case-fleet
	python3 bench/makelog.py fleet 100000 30 "$yesterday" "$fleet"
	share_fleet "$fleet"
	rm -rf "$fleet"
	share_cases
	report_share
	sed -n '/^## A hostile share/,/^## Goals/p' "$results/results.md" | sed '$d'
	if [ -s "$work/missed.txt" ]; then
		echo
		echo "goals missed:"
		sed 's/^/  /' "$work/missed.txt"
		exit 1
	fi
	echo
	echo "every goal of the hostile share met"
	exit 0
fi
: >"$data"

# The reader before it had workers, beside startlog -j 1; cores: the
# parallel cat's, as many processes as the reader's workers, 15 at most.
base=${BENCH_BASE:-$(git log --format=%H --reverse -S'--jobs' -- reader/main.cpp | head -1)^}
echo "building the reader of $(git rev-parse --short "$base") in $work/today"
rm -rf "$work/today"
mkdir -p "$work/today"
git archive "$base" | tar -x -C "$work/today"
cmake -S "$work/today" -B "$work/today/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/today/build" --parallel --target startlog >/dev/null
today=$work/today/build/bin/startlog
cores=$(nproc)
[ "$cores" -le 15 ] || cores=15
side=$work/side.txt
: >"$side"
# side_by_side RUNS NAME=COMMAND ...: the medians of alternated runs into $side
side_by_side() {
	python3 bench/side.py "$@" >"$work/side-now.txt"
	cat "$work/side-now.txt" >>"$side"
	sed 's/^/  /' "$work/side-now.txt"
}

echo "making logs in $work"
d=$(folder day) && python3 bench/makelog.py history 1 "$yesterday" "$d/StartLog.txt"
d=$(folder ten) && python3 bench/makelog.py history 3650 "$yesterday" "$d/StartLog.txt"
d=$(folder ten-same) && cp "$work/case-ten/StartLog.txt" "$d/" && (cd "$d" && "$tarvel")
d=$(folder gib) && python3 bench/makelog.py grow $((1024 * MiB)) "$work/case-ten/StartLog.txt" "$d/StartLog.txt"
for m in 16 64 256; do
	d=$(folder foreign$m) && python3 bench/makelog.py foreign $((m * MiB)) "$d/StartLog.txt"
done
# 256 MiB, a whole number of records, and a quarter of it
for h in $hostile_logs; do
	d=$(folder "hostile-$h") && "$hostile" "$h" $((62 * 4329604)) "$d/StartLog.txt"
	d=$(folder "quarter-$h") && "$hostile" "$h" $((62 * 1082401)) "$d/StartLog.txt"
done
# On the disk before any run: a log at boot has no unwritten pages for
# the run's sync to write.
sync

# instructions PROGRAM [ARG]: instructions of one run, under callgrind
instructions() {
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
		sed -n 's/.*I *refs: *//p' | tr -d ,
}
# syscalls PROGRAM [ARG]: system calls of one run
syscalls() {
	strace -c -f -o "$work/strace.txt" "$@" >/dev/null
	awk '$NF == "total" { print $4 }' "$work/strace.txt"
}
# calls PROGRAM [ARG]: each system call of one run, "count name", by name
calls() {
	strace -c -f -o "$work/strace.txt" "$@" >/dev/null
	awk 'NF >= 5 && $1 ~ /^[0-9.]+$/ && $NF != "total" { print $4, $NF }' "$work/strace.txt" | sort -k2
}
# seconds PREPARE PROGRAM [ARG]: mean wall time, under hyperfine
seconds() {
	prepare=$1
	shift
	hyperfine -N --style none --warmup 3 --runs "${runs:-$RUNS}" --prepare "$prepare" \
	    --export-json "$work/hf.json" "$*" >/dev/null 2>&1
	python3 -c 'import json,sys; print("%.6f" % json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/hf.json"
}

# measure NAME LABEL: one tarvel case, the log restored to its size between runs
measure() {
	d=$work/case-$1
	bytes=$(size "$d/StartLog.txt")
	restore="truncate -s $bytes $d/StartLog.txt"
	cd "$d"
	i=$(instructions "$tarvel"); $restore
	s=$(syscalls "$tarvel"); $restore
	t=$(seconds "$restore" "$tarvel"); $restore
	cd "$top"
	echo "$1 $bytes $i $s $t" >>"$data"
	echo "  $2: $i instructions, $s system calls, $t s"
}

echo "floors"
cd "$work"
nop_i=$(instructions "$nop")
nop_s=$(syscalls "$nop")
nop_t=$(seconds "true" "$nop")
cd "$top"
echo "  do-nothing program: $nop_i instructions, $nop_s system calls, $nop_t s"

echo "tarvel"
measure day "one day"
measure ten "ten years, first start of a day"
measure ten-same "ten years, later start that day"
measure gib "ten years grown past 1 GiB"
for m in 16 64 256; do
	measure foreign$m "foreign log of $m MiB, no tag"
	f=$work/case-foreign$m/StartLog.txt
	t=$(seconds "true" cat "$f")
	echo "cat$m $(size "$f") - - $t" >>"$data"
	echo "  cat on it: $t s"
done
runs=$HOSTILE_RUNS
for h in $hostile_logs; do
	f=$work/case-hostile-$h/StartLog.txt
	# The plain scan reads a line at every record: beside it, a 1 MiB copy.
	"$hostile" "$h" $((62 * 16913)) "$work/small.txt"
	echo "verdict-$h $("$verdict" "$f") $("$verdict" --plain "$work/small.txt")" >>"$data"
	measure "hostile-$h" "hostile log $h"
	t=$(seconds "true" cat "$f")
	echo "cat-hostile-$h $(size "$f") - - $t" >>"$data"
	echo "  cat on it: $t s; verdicts (check; check and plain scan at 1 MiB): $(sed -n "s/^verdict-$h //p" "$data")"
	d=$work/case-quarter-$h
	bytes=$(size "$d/StartLog.txt")
	i=$(cd "$d" && instructions "$tarvel")
	truncate -s "$bytes" "$d/StartLog.txt"
	echo "quarter-$h $bytes $i - -" >>"$data"
	echo "  at a quarter of the size: $i instructions"
done
runs=$RUNS

echo "system calls beyond the do-nothing program, on the ten-year log"
cd "$work"
calls "$nop" >"$work/calls-nop.txt"
ten_bytes=$(size "$work/case-ten/StartLog.txt")
cd "$work/case-ten"
calls "$tarvel" >"$work/calls-tarvel.txt"
truncate -s "$ten_bytes" StartLog.txt
cd "$top"

echo "startlog --count=year on the 1 GiB log, beside wc -l"
gib_log=$work/case-gib/StartLog.txt
t_reader=$(seconds "true" "$top/build/bin/startlog" --count=year "$gib_log")
t_wc=$(seconds "true" wc -l "$gib_log")
echo "  startlog: $t_reader s, wc -l: $t_wc s"
echo "  side by side: -j $cores beside wc -l, -j 1 beside the reader before"
side_by_side 9 1024 "$work/side-out.txt" "count=$startlog -j $cores --count=year $gib_log" "wc=wc -l $gib_log" \
	"count-j1=$startlog -j 1 --count=year $gib_log" "count-today=$today --count=year $gib_log"

echo "startlog on a fleet of 100,000 machines of 30 days each, under 256 open files"
fleet=$work/case-fleet
python3 bench/makelog.py fleet 100000 30 "$yesterday" "$fleet"
python3 bench/fleet.py 3 256 "$fleet/out" \
	"list=$startlog --format=csv --files0-from=$fleet/list" \
	"count=$startlog --count=year --files0-from=$fleet/list" \
	"folder=$startlog --count=year $fleet" \
	"machines=$startlog --machines --files0-from=$fleet/list" \
	"calendar=$startlog --calendar=$fleet/calendar.svg --files0-from=$fleet/list" \
	"hours=$startlog --calendar-hours=$fleet/hours.svg --files0-from=$fleet/list" \
	"report=$startlog --report=$fleet/report.html --files0-from=$fleet/list" >"$work/fleet.txt"
calendar_bytes=$(size "$fleet/calendar.svg")
hours_bytes=$(size "$fleet/hours.svg")
report_bytes=$(size "$fleet/report.html")
/usr/bin/python3 bench/browser.py "$fleet/report.html" 3 >"$work/browser.txt"
sed 's/^/  /' "$work/fleet.txt" "$work/browser.txt"
echo "  pictures: $calendar_bytes and $hours_bytes bytes, the report page $report_bytes"
echo "  side by side: -j $cores beside cat of the logs by $cores processes, -j 1 beside the reader before"
for task in "machines=--machines" "prometheus=--format=prometheus" "report=--report=$fleet/side.html" \
	"calendar=--calendar=$fleet/side.svg" "hours=--calendar-hours=$fleet/side-hours.svg"; do
	name=${task%%=*}
	option=${task#*=}
	side_by_side 3 1024 "$fleet/out" \
		"$name=$startlog -j $cores $option --files0-from=$fleet/list" \
		"$name-cat=sh -c 'xargs -0 -P$cores -n 2000 cat <$fleet/list >/dev/null'" \
		"$name-j1=$startlog -j 1 $option --files0-from=$fleet/list" \
		"$name-today=$today $option --files0-from=$fleet/list"
done
share_fleet "$fleet"
rm -rf "$fleet"

echo "the listing of 5,000 machines of two years, into a file, beside sorting it"
fleet=$work/case-listing
python3 bench/makelog.py fleet 5000 730 "$yesterday" "$fleet"
python3 bench/fleet.py 3 1024 "$fleet/listing.csv" "listing=$startlog --format=csv --files0-from=$fleet/list" >"$work/listing.txt"
listing_rows=$(($(wc -l <"$fleet/listing.csv") - 1))
python3 bench/fleet.py 3 1024 "$fleet/sorted.csv" \
	"sort=env LC_ALL=C sort --parallel=1 -S 128M -t, -k2,2 -k1,1 $fleet/listing.csv" >>"$work/listing.txt"
echo "  side by side: -j $cores beside the sort, -j 1 beside the reader before"
side_by_side 5 1024 "$fleet/side.csv" "listing=$startlog -j $cores --format=csv --files0-from=$fleet/list" \
	"listing-sort=env LC_ALL=C sort --parallel=1 -S 128M -t, -k2,2 -k1,1 $fleet/listing.csv" \
	"listing-j1=$startlog -j 1 --format=csv --files0-from=$fleet/list" \
	"listing-today=$today --format=csv --files0-from=$fleet/list"
rm -rf "$fleet"
sed 's/^/  /' "$work/listing.txt"

share_cases

echo "the sync: a run on the ten-year log on this disk and on a tmpfs"
shm=$(mktemp -d /dev/shm/tarvel-bench-XXXXXX)
cp "$work/case-ten/StartLog.txt" "$shm/"
t_disk=$(cd "$work/case-ten" && seconds "truncate -s $ten_bytes $work/case-ten/StartLog.txt" "$tarvel")
t_shm=$(cd "$shm" && seconds "truncate -s $ten_bytes $shm/StartLog.txt" "$tarvel")
echo "  on $disk_fs: $t_disk s, on tmpfs: $t_shm s"

echo "a run on a tmpfs beside the do-nothing program, in turns"
(cd "$shm" && hyperfine -N --style none --warmup 5 --runs $((RUNS * 3)) \
    --prepare "truncate -s $ten_bytes $shm/StartLog.txt" --prepare true \
    --export-json "$work/side.json" "$tarvel" "$nop" >/dev/null 2>&1)
rm -rf "$shm"

python3 bench/report.py --results "$results" --missed "$work/missed.txt" --data "$data" \
	--machine "$machine" --day "$(date -u +%F)" --runs "$RUNS" --hostile-runs "$HOSTILE_RUNS" \
	--hostile-logs "$hostile_logs" \
	--nop-instructions "$nop_i" --nop-calls "$nop_s" --nop-seconds "$nop_t" \
	--calls-nop "$work/calls-nop.txt" --calls-tarvel "$work/calls-tarvel.txt" \
	--disk-fs "$disk_fs" --disk-seconds "$t_disk" --tmpfs-seconds "$t_shm" --side-by-side "$work/side.json" \
	--reader-seconds "$t_reader" --wc-seconds "$t_wc" \
	--fleet "$work/fleet.txt" --listing "$work/listing.txt" --side "$side" --cores "$cores" \
	--base "$(git rev-parse --short "$base")" --load "$(cut -d' ' -f1-3 /proc/loadavg)" \
	--calendar-bytes "$calendar_bytes" --hours-bytes "$hours_bytes" --listing-rows "$listing_rows" \
	--report-bytes "$report_bytes" --browser "$work/browser.txt" \
	--share "$share" --share-sizes "$share_sizes" --share-fs "$disk_fs"

gnuplot <<GP
set terminal pngcairo enhanced size 900,560 font ",11"
set output "$results/cost.png"
set title "One run: wall time against the size of the log"
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xlabel "log size (bytes)"
set ylabel "wall time (ms)"
set key top left
set grid
plot "$results/cost.dat" index 0 using 1:(\$2*1000) with linespoints lw 2 title "tarvel, a log it wrote", \
     "$results/cost.dat" index 1 using 1:(\$2*1000) with linespoints lw 2 title "tarvel, a foreign log with no tag", \
     "$results/cost.dat" index 2 using 1:(\$2*1000) with linespoints lw 2 title "cat, the same foreign log", \
     $nop_t*1000 with lines dt 2 lw 2 title "do-nothing program"
GP
rm -f "$results/cost.dat"
cat "$results/results.md"
if [ -s "$work/missed.txt" ]; then
	echo
	echo "goals missed:"
	sed 's/^/  /' "$work/missed.txt"
	exit 1
fi
echo
echo "every goal met"
