#!/bin/sh
# startlog's pictures, parsed as XML by the named checks of
# calendar_checks.py: their size, the calendar's shared columns, its
# scale, days without a log, its frame, year blocks, month labels, the
# fleet's row, totals and tooltips; the hours of the week and the fleet's
# busiest hours; a fleet too large to draw whole.  Then logs that cannot
# be read twice refused.
#
#	calendar_test.sh STARTLOG
set -eu
startlog=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*"
	exit 1
}
header() { printf '~The Computer was started on %s at %s\r\n' "$1" "$2"; }
time_line() { printf '%49s%s\r\n' "" "$1"; }
mkdir "$work/a" "$work/b" "$work/c"
{
	header "Mon, Dec 28 2026" "07:58:12 AM"
	time_line "01:30:47 PM"
	printf '\r\n'
	header "Sat, Jan 02 2027" "08:00:00 AM"
} >"$work/a/StartLog.txt"
{
	header "Tue, Dec 22 2026" "09:00:00 AM"
	printf '\r\n'
	header "Wed, Dec 23 2026" "01:00:00 AM"
	for t in "02:00:00 AM" "03:00:00 AM" "04:00:00 AM" "05:00:00 AM"; do time_line "$t"; done
	printf '\r\n'
	header "Thu, Dec 24 2026" "11:00:00 PM"
	time_line "11:10:00 PM"
	time_line "11:20:00 PM"
} >"$work/b/StartLog.txt"
{
	header "Tue, Jul 01 2025" "10:00:00 AM"
	printf '\r\n'
	header "Fri, Jan 01 2027" "10:00:00 AM"
} >"$work/c/StartLog.txt"

# The pictures leave out starts after today: they are drawn on a stopped
# day after the logs' last start, 2027-01-06.
faketime=
for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 /usr/local/lib/faketime/libfaketime.so.1; do
	[ -e "$lib" ] && faketime=$lib && break
done
[ -n "$faketime" ] || fail "libfaketime is missing (Debian package faketime)"
draw() {
	out=$(LD_PRELOAD=$faketime FAKETIME_FMT=%s FAKETIME=1799236800 FAKETIME_DISABLE_SHM=1 \
		ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1" "$startlog" "$@") ||
		fail "startlog $*: exit status $?"
	[ -z "$out" ] || fail "startlog $*: printed $out"
}
draw --calendar="$work/two.svg" --calendar-hours="$work/hours.svg" "$work/a/StartLog.txt" "lab & co=$work/b/StartLog.txt"
draw --calendar="$work/december.svg" --since=2026-12-01 --until=2026-12-31 "$work/a/StartLog.txt" "$work/b/StartLog.txt"
draw --calendar="$work/since.svg" --since=2026-12-20 "$work/a/StartLog.txt"
draw --calendar="$work/years.svg" "$work/c/StartLog.txt" "$work/a/StartLog.txt"
draw --calendar="$work/late.svg" --since=2026-11-24 --until=2026-12-31 "$work/a/StartLog.txt" "$work/b/StartLog.txt"

# A fleet whose daytime hours are nearly alike, and one too large to draw
# whole: 2,000 machines over 400 days, each gone quiet a different while
# before the last day, ten never started.
python3 - "$work" <<'PY'
import datetime
import os
import sys

work = sys.argv[1]


def log(path, starts):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    days, lines = {}, []
    for start in starts:
        days.setdefault(start.date(), []).append(start)
    for day in sorted(days):
        if lines:
            lines.append("")
        for n, start in enumerate(sorted(days[day])):
            fmt = "~The Computer was started on %a, %b %d %Y at %I:%M:%S %p" if n == 0 else " " * 49 + "%I:%M:%S %p"
            lines.append(start.strftime(fmt))
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


monday = datetime.datetime(2026, 12, 14)
for m in range(12):
    log(f"{work}/busy/m{m:02}/StartLog.txt",
        [monday + datetime.timedelta(days=d, hours=h) for d in range(5) for h in range(8, 18) if (m + d + h) % 7] +
        [monday + datetime.timedelta(days=d, hours=9, minutes=30) for d in range(2)])
end = datetime.datetime(2026, 12, 22, 8)
for m in range(2000):
    quiet = -1 if m < 10 else (m * 7) % 390
    starts = [] if quiet < 0 else [end - datetime.timedelta(days=d) for d in range(quiet, 400)]
    # Some also start late at night, a few nights a week.
    if quiet >= 0 and m % 50 == 3:
        starts += [end - datetime.timedelta(days=d, hours=-15) for d in range(quiet + 1, 400) if d % 7 < m % 7]
    log(f"{work}/big/pc{m:04}/StartLog.txt", sorted(starts))
PY
draw --calendar-hours="$work/busy-hours.svg" "$work"/busy/*/StartLog.txt
draw --calendar="$work/big.svg" --calendar-hours="$work/big-hours.svg" --until=2026-12-22 "$work"/big/*/StartLog.txt
long=$(printf '%05000d' 0 | tr 0 W)
draw --calendar="$work/long.svg" --calendar-hours="$work/long-hours.svg" "$long=$work/a/StartLog.txt"
grep -q "data-machine=\"$long\"" "$work/long.svg" || fail "a long name is not kept whole in its group"
# The README's command renders every picture, however large the fleet.
for picture in big big-hours long; do
	rsvg-convert -b white "$work/$picture.svg" -o "$work/$picture.png" || fail "rsvg-convert $picture.svg"
done

python3 "$(dirname "$0")/calendar_checks.py" "$work" || fail "the pictures' checks"

# A log that cannot be read twice is refused, and nothing is drawn.
for input in - /dev/stdin; do
	if cat "$work/a/StartLog.txt" | "$startlog" --calendar="$work/pipe.svg" "$input" 2>"$work/err"; then
		fail "$input, a pipe: drawn"
	fi
	grep -q "twice" "$work/err" || fail "$input: $(cat "$work/err")"
	[ ! -e "$work/pipe.svg" ] || fail "$input: a picture was left"
done
echo "ok"
