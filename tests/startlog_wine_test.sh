#!/bin/bash
# startlog.exe under Wine against startlog on Linux: a fleet's folder named
# as a drive's, a log by a backslash path, machines named outside ASCII,
# pictures drawn over themselves, an output refused over its log, no
# temporary file left behind, and today in Windows' local time.
#
#	startlog_wine_test.sh STARTLOG STARTLOG.EXE   (WINEPREFIX: a booted prefix)
set -eu
linux=$(realpath "$1") exe=$(realpath "$2")
fleet=$(cd "$(dirname "$0")/reader/fleet" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 TZ=UTC WINEDEBUG=-all
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
windows() { timeout 120 wine "$exe" "$@"; }
# The Windows name of a folder of this machine.
drive() { winepath -w "$1" 2>/dev/null; }

# Each on either host: the same status and the same bytes out.
same() {
	local what=$1 unix=$2 win=$3
	shift 3
	local a=0 b=0
	(cd "$work" && "$linux" "$@" "$unix") >"$work/linux.out" 2>"$work/linux.err" || a=$?
	(cd "$work" && windows "$@" "$win") >"$work/wine.out" 2>"$work/wine.err" || b=$?
	if [ "$a" != "$b" ] || ! cmp -s "$work/linux.out" "$work/wine.out" ||
	    ! cmp -s "$work/linux.err" "$work/wine.err"; then
		fail "$what: exit $a on Linux, $b under Wine"
		diff -a "$work/linux.out" "$work/wine.out" | head -10 || true
		diff -a "$work/linux.err" "$work/wine.err" | head -10 || true
	fi
}

cp -R "$fleet" "$work/fleet"
rm -r "$work/fleet/bad"  # its lines name its path, which differs
z=$(drive "$work/fleet")
case $z in Z:\\*) ;; *) fail "no drive for $work/fleet: $z" ;; esac
same "--machines over $z" "$work/fleet" "$z" --machines --until=2026-12-22
same "--machines --format=csv over $z" "$work/fleet" "$z" --machines --format=csv --until=2026-12-22
same "--format=json over $z" "$work/fleet" "$z" --format=json
same "--count=month over $z" "$work/fleet" "$z" --count=month
# A share's folder, \\fileserver\fleet, through the prefix's UNC map.
unc=$WINEPREFIX/dosdevices/unc/fileserver
mkdir -p "$unc"
ln -sfn "$work/fleet" "$unc/fleet"
trap 'rm -rf "$work" "$unc"' EXIT
same "--machines over \\\\fileserver\\fleet" "$work/fleet" '\\fileserver\fleet' --machines --until=2026-12-22
same "a log by a backslash path" "$work/fleet/lab-server/StartLog.txt" "$z\\lab-server\\StartLog.txt" --format=csv

# Folder names outside ASCII, each a machine and each in UTF-8.
mkdir -p "$work/share/пк1" "$work/share/büro-7"
cp "$fleet/office-pc/StartLog.txt" "$work/share/пк1/"
cp "$fleet/kiosk-old/StartLog.txt" "$work/share/büro-7/StartLog.txt"
same "machines named outside ASCII" "$work/share" "$(drive "$work/share")" --machines --until=2026-12-22
grep -q '^пк1 ' "$work/wine.out" && grep -q '^büro-7 ' "$work/wine.out" ||
	fail "пк1 and büro-7 not in UTF-8: $(od -c "$work/wine.out" | head -3)"

# A picture drawn twice into one file: replaced whole each time.  The
# fleet's logs run to 2027-01-05: the pictures are of the days to then.
for run in 1 2; do
	rm -f "$work"/*.svg
	(cd "$work" && "$linux" --until=2027-01-05 --calendar=linux-c.svg --calendar-hours=linux-h.svg "$work/fleet") 2>/dev/null ||
		fail "the pictures on Linux"
	for i in 1 2; do
		status=0
		(cd "$work" && windows --until=2027-01-05 --calendar=c.svg --calendar-hours=h.svg "$z") 2>"$work/wine.err" || status=$?
		[ "$status" = 0 ] || fail "picture drawn a time $i: exit $status: $(cat "$work/wine.err")"
	done
	cmp -s "$work/c.svg" "$work/linux-c.svg" && cmp -s "$work/h.svg" "$work/linux-h.svg" ||
		fail "the pictures drawn twice differ from Linux's"
	break
done

# An output over the log read, by a Windows name: refused, the log as it was.
cp "$work/fleet/office-pc/StartLog.txt" "$work/log.before"
status=0
(cd "$work/fleet/office-pc" && windows '--calendar=.\StartLog.txt') >/dev/null 2>"$work/wine.err" || status=$?
[ "$status" = 1 ] && grep -q 'the output is one of the logs read' "$work/wine.err" ||
	fail "--calendar=.\\StartLog.txt over its log: exit $status: $(cat "$work/wine.err")"
cmp -s "$work/log.before" "$work/fleet/office-pc/StartLog.txt" || fail "the log was written over"

# A listing of 300 logs merges through temporary files: none left, and
# none when startlog is stopped half way.
temp=$(winepath -u "$(wine cmd /c 'echo %TEMP%' | tr -d '\r')")
[ -d "$temp" ] || fail "no temporary folder: $temp"
for i in $(seq 1 300); do
	mkdir -p "$work/many/pc$i"
	cp "$fleet/office-pc/StartLog.txt" "$work/many/pc$i/"
done
many=$(drive "$work/many")
before=$(ls "$temp" | grep -c '^startlog' || true)
status=0
windows "$many" >"$work/wine.out" 2>"$work/wine.err" || status=$?
"$linux" "$work/many" >"$work/linux.out" 2>/dev/null
[ "$status" = 0 ] && cmp -s "$work/linux.out" "$work/wine.out" || fail "a listing of 300 logs: exit $status"
after=$(ls "$temp" | grep -c '^startlog' || true)
[ "$before" = 0 ] && [ "$after" = 0 ] || fail "temporary files left in %TEMP%: $before before, $after after"
# Stopped while it writes to a pipe no one reads, its files made.
mkfifo "$work/pipe"
sleep 30 <"$work/pipe" &
reader=$!
wine "$exe" "$many" 2>/dev/null >"$work/pipe" &
pid=$!  # wine becomes the Windows process
for _ in $(seq 1 50); do
	[ "$(ls "$temp" | grep -c '^startlog' || true)" -gt 0 ] && break
	sleep 0.2
done
made=$(ls "$temp" | grep -c '^startlog' || true)
{ kill -KILL "$pid" && wait "$pid"; kill "$reader"; } 2>/dev/null || true
sleep 1
left=$(ls "$temp" | grep -c '^startlog' || true)
[ "$made" -gt 0 ] && [ "$left" = 0 ] || fail "startlog stopped: $made temporary files made, $left left"

# Today is Windows' own: 20:00 on 25 December in Los Angeles is the 26th
# in UTC, and the days since a start count to the 25th (the column before
# the night and weekend starts, the state and its reason).
epoch=$(TZ=America/Los_Angeles date -d '2026-12-25 20:00:00' +%s)
got=$(LD_PRELOAD=$FAKETIME_LIB FAKETIME_FMT=%s FAKETIME=$epoch TZ=America/Los_Angeles \
	windows --machines --format=csv "$z\\office-pc" 2>/dev/null | tail -1)
case $got in *,3,[0-9]*,[0-9]*,read,) ;; *) fail "the days to Los Angeles' 25 December: $got" ;; esac

[ "$failed" = 0 ] || exit 1
echo "ok"
