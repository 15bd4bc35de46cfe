#!/bin/sh
# The cost of a tarvel run beside the cost of starting a process that does
# nothing, on logs of a day, ten years and past 1 GiB, and on a foreign log
# with no tag (where the search runs to the start of the file) beside cat
# reading it once.  Writes bench/results/results.md and cost.png.
#
#	sh bench/run.sh			work files in a temporary folder
#	BENCH_DIR=/big/disk sh bench/run.sh
#
# Needs about 1.4 GiB of disk for the logs.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

sh scripts/need.sh g++ cmake valgrind strace hyperfine gnuplot-nox python3

cmake --preset default >/dev/null
cmake --build --preset default --parallel --target tarvel bench_nop >/dev/null
tarvel=$top/build/bin/tarvel
nop=$top/build/bench/nop

work=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'rm -rf "$work"/case-*' EXIT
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
# seconds PREPARE PROGRAM [ARG]: mean wall time, under hyperfine
seconds() {
	prepare=$1
	shift
	hyperfine -N --style none --warmup 10 --runs 100 --prepare "$prepare" \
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

python3 - "$data" "$nop_i" "$nop_s" "$nop_t" "$results" <<'PY'
import sys
data, nop_i, nop_s, nop_t, results = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
rows = {}
for line in open(data):
    name, size, i, s, t = line.split()
    rows[name] = (int(size), i, s, float(t))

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
       "and beside `cat` reading the foreign log once.", "",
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
ten, gib = int(rows["ten"][1]), int(rows["gib"][1])
out += ["", "Targets:", "",
        "- instructions on the ten-year log: %.3f × the do-nothing program's (at most 1.15)" % (ten / nop_i),
        "- the 1 GiB history against the ten-year log: %+.2f %% (within 2 %%)" % (100.0 * (gib - ten) / ten),
        "- system calls beyond the do-nothing program's on the ten-year log: %d (at most 16)" % (int(rows["ten"][2]) - nop_s),
        "- the worst case's wall time: %.2f × `cat`'s (at most 2)" % (rows["foreign256"][3] / rows["cat256"][3]),
        "", "![run time against log size](cost.png)", ""]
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
set terminal pngcairo size 900,560 font ",11"
set output "$results/cost.png"
set title "One run: wall time against the size of the log"
set logscale xy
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
