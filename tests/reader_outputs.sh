#!/bin/bash
# Everything startlog writes on a fixed fleet, held byte for byte: each
# run of reader/cases.txt, in a fresh copy of reader/fleet/, against
# reader/expected/NAME: its exit status, standard output, standard error,
# the files it leaves and the pictures among them.  With --update the
# expected records are written anew from the startlog given.  With --wine
# STARTLOG is startlog.exe, run under Wine in the prefix of WINEPREFIX,
# the fleet's folder a drive's; reader/wine-skips names the runs whose
# records Windows cannot give, and why.  Each run is made with one worker,
# two and as many as there are processors (under Wine, as many and four):
# the records are the same whatever the workers.
#
#	reader_outputs.sh [--wine] STARTLOG [--update]
set -eu
wine=
if [ "$1" = --wine ]; then
	wine=$(command -v wine)
	shift
fi
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/reader" && pwd)
update=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
# The records are made on a stopped day after the fleet's last start,
# 2027-01-06: what startlog leaves out as after today stays put.
faketime=
for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 /usr/local/lib/faketime/libfaketime.so.1; do
	[ -e "$lib" ] && faketime=$lib && break
done
[ -n "$faketime" ] || { echo "reader_outputs.sh: libfaketime is missing (Debian package faketime)" >&2; exit 1; }
export FAKETIME_LIB=$faketime FAKETIME_FMT=%s FAKETIME=1799236800 FAKETIME_DISABLE_SHM=1
# Under AddressSanitizer (and ThreadSanitizer): its allocator would read the clock libfaketime
# is still setting up, and the two wait on each other before main.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}allocator_release_to_os_interval_ms=-1"
if [ -n "$wine" ]; then
	# Wine takes the command line's bytes in the locale's code set: in C,
	# ASCII only.
	export LC_ALL=C.UTF-8 WINEDEBUG=-all
	startlog() { LD_PRELOAD=$preload timeout 60 "$wine" "$bin" ${jobs:+"--jobs=$jobs"} "$@"; }
	all_jobs="default 4"
else
	export LC_ALL=C
	startlog() { (LD_PRELOAD=$preload exec -a startlog "$bin" ${jobs:+"--jobs=$jobs"} "$@"); }
	all_jobs="1 2 default"
fi
[ "$update" = --update ] && all_jobs=default

record() {
	printf 'exit %d\n== stdout\n' "$1"
	cat "$work/out"
	printf '== stderr\n'
	cat "$work/err"
	printf '== files\n'
	(cd "$work/fleet" && find . -type f | LC_ALL=C sort)
	for svg in "$work"/fleet/*.svg; do
		[ -e "$svg" ] || continue
		printf '== %s\n' "${svg##*/}"
		cat "$svg"
	done
}

failed=0 cases=0
while IFS= read -r line; do
	case $line in '' | '#'*) continue ;; esac
	name=${line%%: *} command=${line#*: }
	if [ -n "$wine" ] && grep -q "^$name:" "$here/wine-skips"; then
		continue
	fi
	cases=$((cases + 1))
	# libfaketime holds files open of its own: a run under a limit of open
	# files lists starts, which no clock changes, and runs without it.
	case $command in *ulimit*) preload= ;; *) preload=$FAKETIME_LIB ;; esac
	for jobs in $all_jobs; do
		# The default: as many as the processors startlog may run on.
		[ "$jobs" = default ] && jobs=
		rm -rf "$work/fleet"
		cp -R "$here/fleet" "$work/fleet"
		status=0
		(cd "$work/fleet" && eval "$command") >"$work/out" 2>"$work/err" </dev/null || status=$?
		record "$status" >"$work/got"
		if [ "$update" = --update ]; then
			cp "$work/got" "$here/expected/$name"
		elif ! cmp -s "$work/got" "$here/expected/$name"; then
			echo "FAIL: $name${jobs:+ at --jobs=$jobs}: $command"
			diff -a "$here/expected/$name" "$work/got" | head -20 || true
			failed=$((failed + 1))
		fi
	done
done <"$here/cases.txt"
[ "$failed" -eq 0 ] || { echo "$failed of $cases runs differ"; exit 1; }
echo "ok: $cases runs"
