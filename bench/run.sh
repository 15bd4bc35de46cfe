#!/bin/sh
# The cost of a tarvel run beside the cost of starting a process that does
# nothing, on logs of a day, ten years and past 1 GiB; on a foreign log
# with no tag (where the search runs to the start of the file) and on
# hostile logs made to cost the search the most, each beside cat reading
# it once and at a quarter of its size; and the sync of the log on the
# disk beside a tmpfs.  Then startlog: a count of the 1 GiB log beside
# wc -l; on 100,000 machines of 30 days, the listing, --machines, both
# pictures and the count of their folder beside --count=year of their logs
# named in a list; and the listing of 5,000 machines of two
# years beside sorting it.  Writes bench/results/results.md and cost.png,
# ends with the goals missed, if any, and then exits 1.
#
#	sh bench/run.sh			work files in a temporary folder
#	BENCH_DIR=/big/disk sh bench/run.sh
#
# Needs about 4 GiB of disk for the logs, and runs for about ten minutes.
#
# What it misses: a cold page cache (the logs are read from memory), a
# disk slower than this one, and a boot's contention for the processor;
# for startlog, fleets less regular than those makelog.py writes, and the
# time a browser takes to show a picture.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

sh scripts/need.sh -m "for the benchmark" g++ make cmake nlohmann-json3-dev valgrind strace hyperfine gnuplot-nox python3

cmake --preset default >/dev/null
cmake --build --preset default --parallel --target tarvel startlog bench_nop bench_hostile bench_verdict >/dev/null
tarvel=$top/build/bin/tarvel
nop=$top/build/bench/nop
hostile=$top/build/bench/hostile
verdict=$top/build/bench/verdict
hostile_logs="cr-run tag-then-crs all-tags line-tags nul-tags wide-tags cr-tags random"
RUNS=100
HOSTILE_RUNS=20

work=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'rm -rf "$work"/case-* "$work"/calls-*.txt "$work"/missed.txt "$work"/small.txt "$work"/fleet.txt "$work"/listing.txt' EXIT
results=$top/bench/results
mkdir -p "$results"
data=$work/data.txt
: >"$data"

yesterday=$(date -d yesterday +%F)
MiB=1048576

# case NAME: a folder whose StartLog.txt is the log to run on
folder() { mkdir -p "$work/case-$1" && echo "$work/case-$1"; }
size() { stat -c %s "$1"; }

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

startlog=$top/build/bin/startlog
echo "startlog on a fleet of 100,000 machines of 30 days each, under 256 open files"
fleet=$work/case-fleet
python3 bench/makelog.py fleet 100000 30 "$yesterday" "$fleet"
python3 bench/fleet.py 3 256 "$fleet/out" \
	"list=$startlog --format=csv --files0-from=$fleet/list" \
	"count=$startlog --count=year --files0-from=$fleet/list" \
	"folder=$startlog --count=year $fleet" \
	"machines=$startlog --machines --files0-from=$fleet/list" \
	"calendar=$startlog --calendar=$fleet/calendar.svg --files0-from=$fleet/list" \
	"hours=$startlog --calendar-hours=$fleet/hours.svg --files0-from=$fleet/list" >"$work/fleet.txt"
calendar_bytes=$(size "$fleet/calendar.svg")
hours_bytes=$(size "$fleet/hours.svg")
rm -rf "$fleet"
sed 's/^/  /' "$work/fleet.txt"
echo "  pictures: $calendar_bytes and $hours_bytes bytes"

echo "the listing of 5,000 machines of two years, into a file, beside sorting it"
fleet=$work/case-listing
python3 bench/makelog.py fleet 5000 730 "$yesterday" "$fleet"
python3 bench/fleet.py 3 1024 "$fleet/listing.csv" "listing=$startlog --format=csv --files0-from=$fleet/list" >"$work/listing.txt"
listing_rows=$(($(wc -l <"$fleet/listing.csv") - 1))
python3 bench/fleet.py 3 1024 "$fleet/sorted.csv" \
	"sort=env LC_ALL=C sort --parallel=1 -S 128M -t, -k2,2 -k1,1 $fleet/listing.csv" >>"$work/listing.txt"
rm -rf "$fleet"
sed 's/^/  /' "$work/listing.txt"

echo "the sync: a run on the ten-year log on this disk and on a tmpfs"
shm=$(mktemp -d /dev/shm/tarvel-bench-XXXXXX)
cp "$work/case-ten/StartLog.txt" "$shm/"
t_disk=$(cd "$work/case-ten" && seconds "truncate -s $ten_bytes $work/case-ten/StartLog.txt" "$tarvel")
t_shm=$(cd "$shm" && seconds "truncate -s $ten_bytes $shm/StartLog.txt" "$tarvel")
disk_fs=$(df -T "$work" | awk 'NR == 2 { print $2 }')
echo "  on $disk_fs: $t_disk s, on tmpfs: $t_shm s"

echo "a run on a tmpfs beside the do-nothing program, in turns"
(cd "$shm" && hyperfine -N --style none --warmup 5 --runs $((RUNS * 3)) \
    --prepare "truncate -s $ten_bytes $shm/StartLog.txt" --prepare true \
    --export-json "$work/side.json" "$tarvel" "$nop" >/dev/null 2>&1)
side=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print("%.6f %.6f" % (r[0]["mean"], r[1]["mean"]))' "$work/side.json")
rm -rf "$shm"
echo "  tarvel, do-nothing: $side s"
machine="$(uname -sm), $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"

python3 - "$data" "$nop_i" "$nop_s" "$nop_t" "$results" "$work/calls-nop.txt" "$work/calls-tarvel.txt" \
    "$disk_fs" "$t_disk" "$t_shm" "$machine" "$(date -u +%F)" "$RUNS" "$HOSTILE_RUNS" "$hostile_logs" \
    "$t_reader" "$t_wc" "$side" "$work/missed.txt" "$work/fleet.txt" "$work/listing.txt" \
    "$calendar_bytes" "$hours_bytes" "$listing_rows" <<'PY'
import sys
data, nop_i, nop_s, nop_t, results = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
calls_nop, calls_tarvel, disk_fs, t_disk, t_shm = sys.argv[6], sys.argv[7], sys.argv[8], float(sys.argv[9]), float(sys.argv[10])
machine, day, runs, hostile_runs, hostile_logs = sys.argv[11], sys.argv[12], sys.argv[13], sys.argv[14], sys.argv[15].split()
t_reader, t_wc = float(sys.argv[16]), float(sys.argv[17])
side_tarvel, side_nop = (float(x) for x in sys.argv[18].split())
missed_file = sys.argv[19]
fleet = {task: (float(t), int(kib), int(files)) for task, t, kib, files in (l.split() for l in open(sys.argv[20]))}
listing = {task: (float(t), int(kib), int(files)) for task, t, kib, files in (l.split() for l in open(sys.argv[21]))}
calendar_bytes, hours_bytes, listing_rows = int(sys.argv[22]), int(sys.argv[23]), int(sys.argv[24])
rows, verdicts = {}, {}
for line in open(data):
    fields = line.split()
    if fields[0].startswith("verdict-"):
        verdicts[fields[0][len("verdict-"):]] = tuple(int(v) for v in fields[1:])
        continue
    name, size, i, s, t = fields
    rows[name] = (int(size), i, s, float(t) if t != "-" else 0.0)

def mib(n):
    return "%.1f MiB" % (n / 1048576) if n >= 1048576 else "%d B" % n

labels = [
    ("day", "one day"),
    ("ten", "ten years, first start of a day"),
    ("ten-same", "ten years, later start that day"),
    ("gib", "ten years grown past 1 GiB"),
    ("foreign16", "foreign, no tag"),
    ("foreign64", "foreign, no tag"),
    ("foreign256", "foreign, no tag (worst case)"),
]
out = ["# The cost of a run", "",
       "One run of tarvel beside a do-nothing C program built the same way,",
       "and beside `cat` reading the foreign and hostile logs once.", "",
       "Measured on %s, %s: instructions with callgrind, system calls with" % (day, machine),
       "strace, wall time as the mean of %s runs with hyperfine (%s on the hostile logs)," % (runs, hostile_runs),
       "the log restored to its size between runs; the logs on %s, in the page cache." % disk_fs, "",
       "| log | size | instructions | × do-nothing | system calls | beyond do-nothing | wall time | × cat |",
       "|---|---|---|---|---|---|---|---|",
       "| do-nothing program | – | %d | 1.000 | %d | 0 | %.2f ms | |" % (nop_i, nop_s, nop_t * 1e3)]
for name, label in labels:
    size, i, s, t = rows[name]
    cat = rows.get("cat" + name[len("foreign"):]) if name.startswith("foreign") else None
    out.append("| %s | %s | %s | %.3f | %s | %d | %.2f ms | %s |" % (
        label, mib(size), i, int(i) / nop_i, s, int(s) - nop_s, t * 1e3,
        "%.2f" % (t / cat[3]) if cat else ""))
for m in (16, 64, 256):
    size, i, s, t = rows["cat%d" % m]
    out.append("| `cat`, foreign | %s | | | | | %.2f ms | 1.00 |" % (mib(size), t * 1e3))

out += ["", "## Hostile logs", "",
        "Logs made to cost the search for the day's header the most (`tests/hostile_logs.h`",
        "says what each holds), beside `cat` reading them once.", "",
        "Each is also run at a quarter of its size: the instructions at full size",
        "over four times those at a quarter show whether the cost stays linear (1.00).",
        "The verdicts are the check's at full size, then the check's and the plain",
        "record-by-record scan's on a 1 MiB copy (the plain scan reads a line at every",
        "record, and a run of CRs makes each such read long).", "",
        "| log | size | instructions | × 4 quarters | system calls | wall time | `cat` | × cat | verdicts |",
        "|---|---|---|---|---|---|---|---|---|"]
worst, worst_growth, disagree = 0.0, 0.0, []
for h in hostile_logs:
    size, i, s, t = rows["hostile-" + h]
    cat = rows["cat-hostile-" + h][3]
    growth = int(i) / (4 * int(rows["quarter-" + h][1]))
    worst = max(worst, t / cat)
    worst_growth = max(worst_growth, growth)
    check, small_check, small_plain = verdicts[h]
    if not check == small_check == small_plain:
        disagree.append(h)
    out.append("| %s | %s | %s | %.2f | %s | %.2f ms | %.2f ms | %.2f | %d; %d, %d |" % (
        h, mib(size), i, growth, s, t * 1e3, cat * 1e3, t / cat, check, small_check, small_plain))

def counts(path):
    table = {}
    for line in open(path):
        n, name = line.split()
        table[name] = int(n)
    return table
nop_calls, tarvel_calls = counts(calls_nop), counts(calls_tarvel)
why = {
    "openat": "/etc/localtime for the time zone, and the log",
    "newfstatat": "the time zone file; the log at open (is it a file?)",
    "fstatfs": "the log's file system: no reservation on SMB or NFS",
    "read": "the time zone file",
    "lseek": "the time zone file; the log's length once locked, from the server on SMB or NFS",
    "close": "the time zone file and the log",
    "brk": "the C library's heap, for the time zone",
    "getrandom": "the C library's heap",
    "rt_sigaction": "SIGPIPE and SIGXFSZ ignored, so a gone reader or the file-size limit is reported",
    "fcntl": "the lock that runs on one log share",
    "pread64": "the end of the log, for the day's header",
    "prlimit64": "the file-size limit, checked against the line",
    "fallocate": "room for the line reserved, so it lands whole or not at all",
    "write": "the line",
    "fdatasync": "the line on the disk before the run says it is logged",
}
out += ["", "## System calls", "",
        "Each system call a run on the ten-year log makes beyond the do-nothing program's:", "",
        "| call | do-nothing | tarvel | beyond | why |", "|---|---|---|---|---|"]
beyond = 0
for name in sorted(set(nop_calls) | set(tarvel_calls)):
    a, b = nop_calls.get(name, 0), tarvel_calls.get(name, 0)
    if a == b:
        continue
    beyond += b - a
    out.append("| %s | %d | %d | %+d | %s |" % (name, a, b, b - a, why.get(name, "")))
out += ["| all | | | %+d | |" % beyond]
out += ["", "## The sync", "",
        "`fdatasync` puts the line on the disk before the run exits 0. One run on the",
        "ten-year log: %.2f ms on this disk (%s), %.2f ms on a tmpfs, which has nothing" % (t_disk * 1e3, disk_fs, t_shm * 1e3),
        "to sync: the sync costs %.2f ms here." % ((t_disk - t_shm) * 1e3)]
count = fleet["count"][0]
out += ["", "## startlog", "",
        "`startlog --count=year` on the log grown past 1 GiB: %.0f ms, beside %.0f ms for" % (t_reader * 1e3, t_wc * 1e3),
        "`wc -l` of it: %.2f ×." % (t_reader / t_wc), "",
        "On a fleet of 100,000 machines of 30 days each (`makelog.py fleet`), named with",
        "`--files0-from`, under an open-file limit of 256; the median of 3 runs, each",
        "beside `--count=year`:", "",
        "| task | wall time | against the count | peak memory | most files open |", "|---|---|---|---|---|"]
out += ["| %s | %.2f s | %.2f × | %.1f MiB | %d |" % (task, t, t / count, kib / 1024, files)
        for task, (t, kib, files) in fleet.items()]
out += ["", "The calendar took %d bytes, the hours %d." % (calendar_bytes, hours_bytes), "",
        "The time-ordered CSV listing of 5,000 machines of two years (%d rows), into a" % listing_rows,
        "file, beside `LC_ALL=C sort --parallel=1 -S 128M -t, -k2,2 -k1,1` of that CSV into",
        "a file; the median of 3 runs:", "",
        "| task | wall time | peak memory |", "|---|---|---|"]
out += ["| %s | %.2f s | %.1f MiB |" % (task, t, kib / 1024) for task, (t, kib, files) in listing.items()]
ten, gib = int(rows["ten"][1]), int(rows["gib"][1])
calls_beyond = int(rows["ten"][2]) - nop_s
foreign = rows["foreign256"][3] / rows["cat256"][3]
# Each goal: what, the figure, the bound, met.
goals = [
    ("a run on a tmpfs against the do-nothing program's wall time, in turns",
     "%.2f ×" % (side_tarvel / side_nop), "at most 1.35", side_tarvel / side_nop <= 1.35),
    ("instructions on the ten-year log against the do-nothing program's",
     "%.3f ×" % (ten / nop_i), "at most 1.25", ten / nop_i <= 1.25),
    ("instructions on the 1 GiB history against the ten-year log's",
     "%.3f ×" % (gib / ten), "at most 1.02", gib / ten <= 1.02),
    ("the foreign log with no tag against `cat`", "%.2f ×" % foreign, "at most 2", foreign <= 2),
    ("the worst hostile log against `cat`", "%.2f ×" % worst, "at most 8", worst <= 8),
    ("the hostile logs' growth from a quarter of the size (instructions)",
     "%.2f × linear" % worst_growth, "at most 1.10", worst_growth <= 1.10),
    ("the hostile logs' verdicts against the plain scan",
     "all agree" if not disagree else "disagree: " + ", ".join(disagree), "all agree", not disagree),
    ("system calls beyond the do-nothing program's on the ten-year log",
     "%d" % calls_beyond, "at most 24", calls_beyond <= 24),
    ("startlog --count=year on the 1 GiB log against `wc -l`",
     "%.2f ×" % (t_reader / t_wc), "at most 3", t_reader / t_wc <= 3),
    ("startlog's peak memory on a fleet of 100,000 logs",
     "%.1f MiB" % (max(f[1] for f in fleet.values()) / 1024), "at most 512 MiB",
     max(f[1] for f in fleet.values()) <= 512 * 1024),
    ("`--machines` of 100,000 logs against `--count=year`",
     "%.2f ×, %.1f MiB" % (fleet["machines"][0] / count, fleet["machines"][1] / 1024), "at most 1.5 ×, 128 MiB",
     fleet["machines"][0] <= 1.5 * count and fleet["machines"][1] <= 128 * 1024),
    ("each picture of 100,000 machines against `--count=year`",
     "%.2f ×, %.1f MiB" % (max(fleet[p][0] for p in ("calendar", "hours")) / count,
                           max(fleet[p][1] for p in ("calendar", "hours")) / 1024), "at most 4 ×, 256 MiB",
     all(fleet[p][0] <= 4 * count and fleet[p][1] <= 256 * 1024 for p in ("calendar", "hours"))),
    ("`--count=year` of the fleet's folder against its logs named with `--files0-from`",
     "%.2f ×, %.1f MiB" % (fleet["folder"][0] / count, fleet["folder"][1] / 1024), "at most 1.2 ×",
     fleet["folder"][0] <= 1.2 * count),
    ("each picture of 100,000 machines, in bytes", "%d" % max(calendar_bytes, hours_bytes), "at most 8 MiB",
     max(calendar_bytes, hours_bytes) <= 8 << 20),
    ("the listing of 5,000 machines of two years against sorting it",
     "%.2f ×, %.1f MiB" % (listing["listing"][0] / listing["sort"][0], listing["listing"][1] / 1024),
     "at most 1 ×, 128 MiB", listing["listing"][0] <= listing["sort"][0] and listing["listing"][1] <= 128 * 1024),
]
out += ["", "## Goals", "", "| goal | measured | bound | |", "|---|---|---|---|"]
out += ["| %s | %s | %s | %s |" % (what, got, bound, "met" if ok else "**missed**") for what, got, bound, ok in goals]
out += ["", "![run time against log size](cost.png)", ""]
open(missed_file, "w").write("".join("%s: %s (%s)\n" % (what, got, bound) for what, got, bound, ok in goals if not ok))
open(results + "/results.md", "w").write("\n".join(out))

with open(results + "/cost.dat", "w") as plot:
    plot.write("# size seconds\n")
    for group, names in (("history", ["day", "ten", "gib"]),
                         ("foreign", ["foreign16", "foreign64", "foreign256"]),
                         ("cat", ["cat16", "cat64", "cat256"])):
        plot.write("# %s\n" % group)
        for n in names:
            plot.write("%d %.6f\n" % (rows[n][0], rows[n][3]))
        plot.write("\n\n")
PY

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
