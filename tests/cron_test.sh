#!/bin/sh
# The crontab line of startlog(1) for a host without systemd, taken from
# the manual as mandoc renders it, run by /bin/sh as cron runs it, with
# the share and the report folder moved to temporary ones: on a fleet
# read whole, one with a log that is a FIFO, a share not mounted, and a
# page or metrics that cannot be made.  Its exit status is the worse of
# the two runs' (1 over 2 over 0); each file is made whole or left as it
# was.
#
#	cron_test.sh STARTLOG
set -eu
startlog=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*"
	exit 1
}

# The line for /etc/cron.d: five time fields, the user, then the command.
line=$(mandoc -Tascii "$here/../man/startlog.1" | col -b | sed -n 's/^[[:space:]]*\([0-9*]\{1,\}\( [0-9*]\{1,\}\)\{4\} _tarvel .*\)$/\1/p')
[ -n "$line" ] || fail "no crontab line for _tarvel in the manual"
[ "$(printf '%s\n' "$line" | wc -l)" -eq 1 ] || fail "more than one crontab line for _tarvel: $line"
case $line in
*%*) fail "cron takes % in a line for a newline: $line" ;;
esac
command=$(printf '%s\n' "$line" | sed 's/^\([^ ]* \)\{6\}//')
case $command in
*/srv/startlogs*) ;;
*) fail "the line reads no share at /srv/startlogs: $line" ;;
esac
case $command in
*/var/lib/tarvel/report/*) ;;
*) fail "the line writes nothing in /var/lib/tarvel/report: $line" ;;
esac

mkdir "$work/bin"
ln -s "$(cd "$(dirname "$startlog")" && pwd)/$(basename "$startlog")" "$work/bin/startlog"
page=srv-startlogs.html
metrics=srv-startlogs.prom

header() { printf '~The Computer was started on %s at %s\r\n' "$1" "$2"; }
time_line() { printf '%49s%s\r\n' "" "$1"; }

# A share as FLEET: good (two machines read whole), fifo (a third
# machine's log a FIFO) or empty (not mounted).
share() {
	mkdir "$1"
	[ "$2" = empty ] && return
	mkdir "$1/alpha" "$1/bravo"
	{
		header "Tue, Dec 22 2026" "08:02:55 AM"
		time_line "05:10:00 PM"
		printf '\r\n'
		header "Wed, Dec 23 2026" "07:59:01 AM"
	} >"$1/alpha/StartLog.txt"
	header "Mon, Dec 28 2026" "09:30:00 AM" >"$1/bravo/StartLog.txt"
	[ "$(wc -c <"$1/bravo/StartLog.txt")" -eq 62 ] || fail "a header line is not 62 bytes"
	if [ "$2" = fifo ]; then
		mkdir "$1/charlie"
		mkfifo "$1/charlie/StartLog.txt"
	fi
}

# One run of the line: FLEET, the output that cannot be made (none, page
# or metrics: a folder in its place), the exit status.  Every output
# that can be made is there before the run, old; after it, each is made
# new and names both machines, or, when no log was read, left byte for
# byte as it was.
run() {
	fleet=$1 blocked=$2 want=$3
	dir=$work/$fleet-$blocked
	mkdir "$dir" "$dir/report"
	share "$dir/share" "$fleet"
	for out in page metrics; do
		eval "name=\$$out"
		if [ "$out" = "$blocked" ]; then
			mkdir "$dir/report/$name"
		else
			printf 'old %s\n' "$out" >"$dir/report/$name"
			cp "$dir/report/$name" "$dir/$name.old"
		fi
	done
	here_command=$(printf '%s\n' "$command" | sed \
		-e "s|/var/lib/tarvel/report/|$dir/report/|g" \
		-e "s|/srv/startlogs|$dir/share|g")
	status=0
	env -i PATH="$work/bin:/usr/bin:/bin" HOME="$dir" LOGNAME=_tarvel SHELL=/bin/sh \
		timeout 60 /bin/sh -c "$here_command" >"$dir/stdout" 2>"$dir/stderr" </dev/null || status=$?
	[ "$status" -eq "$want" ] || fail "$fleet, $blocked not made: exit status $status, not $want: $(cat "$dir/stderr")"
	[ ! -s "$dir/stdout" ] || fail "$fleet, $blocked not made: printed $(cat "$dir/stdout")"
	if [ "$want" -ne 0 ]; then
		[ -s "$dir/stderr" ] || fail "$fleet, $blocked not made: exit status $status with nothing said"
	fi
	for out in page metrics; do
		eval "name=\$$out"
		file=$dir/report/$name
		if [ "$out" = "$blocked" ]; then
			[ -d "$file" ] || fail "$fleet: the folder at the $out is gone"
		elif [ "$fleet" = empty ]; then
			cmp -s "$file" "$dir/$name.old" || fail "$fleet: the old $out was replaced"
		else
			[ -f "$file" ] && ! cmp -s "$file" "$dir/$name.old" || fail "$fleet, $blocked not made: no new $out"
			grep -q alpha "$file" && grep -q bravo "$file" || fail "$fleet, $blocked not made: the $out lacks a machine"
			[ "$(stat -c %a "$file")" = 644 ] || fail "$fleet: the $out is not 0644"
		fi
	done
	leftover=$(find "$dir/report" -mindepth 1 -maxdepth 1 ! -name "$page" ! -name "$metrics")
	[ -z "$leftover" ] || fail "$fleet, $blocked not made: left $leftover"
}

umask 077
#   fleet blocked  status
run good  none     0
run fifo  none     2
run empty none     1
run good  page     1
run good  metrics  1
run fifo  page     1
run fifo  metrics  1
echo "ok: the manual's crontab line"
