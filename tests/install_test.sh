#!/bin/sh
# Installs tarvel into a temporary prefix and checks what lands there, the
# systemd unit and the manual; moves the prefix and runs the installed
# tarvel in its new place, /h with COMSPEC unset included.
#
#	install_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*"
	exit 1
}

files="bin/startlog
bin/tarvel
etc/tarvel/report.conf
lib/systemd/system/tarvel-copy@.service
lib/systemd/system/tarvel-report@.service
lib/systemd/system/tarvel-report@.timer
lib/systemd/system/tarvel.service
lib/sysusers.d/tarvel.conf
libexec/tarvel/attrib
libexec/tarvel/command
libexec/tarvel/copylog
libexec/tarvel/publishmetrics
share/bash-completion/completions/startlog
share/bash-completion/completions/tarvel
share/doc/tarvel/HACKING.md
share/doc/tarvel/LICENSE
share/doc/tarvel/README.md
share/doc/tarvel/bench/results/cost.png
share/doc/tarvel/bench/results/results.md
share/doc/tarvel/dist/autoexec.bat
share/doc/tarvel/dist/tarvel-start.cmd
share/doc/tarvel/docs/windows.md
share/doc/tarvel/examples/tarvel.rules.yml
share/doc/tarvel/reader/sample/calendar.png
share/doc/tarvel/reader/sample/hours.png
share/doc/tarvel/reader/sample/report.png
share/man/man1/startlog.1
share/man/man1/tarvel.1
share/man/man8/copylog.8"

echo "install"
cmake --install "$build" --prefix "$work/a" >/dev/null
found=$(cd "$work/a" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$files" ] || fail "installed files:
$found"

echo "the unit"
unit=$work/a/lib/systemd/system/tarvel.service
grep -qx "ExecStart=$work/a/bin/tarvel" "$unit" || fail "ExecStart in $(cat "$unit")"
grep -qx "Type=oneshot" "$unit" || fail "not a oneshot unit"
grep -qx "WorkingDirectory=/var/log/tarvel" "$unit" || fail "no working directory"
if command -v systemd-analyze >/dev/null; then
	if command -v man >/dev/null; then
		MANPATH=$work/a/share/man systemd-analyze verify "$unit" || fail "systemd-analyze verify"
	else
		systemd-analyze verify --man=no "$unit" || fail "systemd-analyze verify"
	fi
else
	echo "  systemd-analyze missing: not verified"
fi

echo "the copy's unit"
copy=$work/a/lib/systemd/system/tarvel-copy@.service
grep -qx "ExecStart=$work/a/libexec/tarvel/copylog /var/log/tarvel/StartLog.txt %f %H" "$copy" ||
	fail "ExecStart in $(cat "$copy")"
grep -qx "ConditionPathIsMountPoint=%f" "$copy" || fail "not only onto a mounted share"
grep -qx "DefaultDependencies=no" "$copy" || fail "the boot would wait for the copy"
if command -v systemd-analyze >/dev/null; then
	instance=$work/tarvel-copy@srv-startlogs.service
	cp "$copy" "$instance"
	systemd-analyze verify --man=no "$instance" 2>&1 | grep -v -e 'srv-startlogs.mount' -e '^$' |
		grep . && fail "systemd-analyze verify of an instance"
fi

echo "the report's timer and unit"
report=$work/a/lib/systemd/system/tarvel-report@.service
timer=$work/a/lib/systemd/system/tarvel-report@.timer
grep -qx "OnCalendar=hourly" "$timer" && grep -qx "Persistent=true" "$timer" || fail "the timer: $(cat "$timer")"
grep -qx "Type=oneshot" "$report" || fail "the report is not a oneshot"
grep -qx "User=_tarvel" "$report" && grep -qx "UMask=0022" "$report" || fail "the report's user or umask"
grep -q "^DynamicUser=" "$report" && fail "the report runs as a dynamic user"
# What the lines do, report_unit_test.sh runs; here, the programs they name.
grep -q "^ExecStart=/bin/sh -c '.*' sh $work/a/bin/startlog %f /var/lib/tarvel/report/%i\$" "$report" ||
	fail "the page's and the metrics' ExecStart in $(cat "$report")"
grep -q "^ExecStopPost=+$work/a/libexec/tarvel/publishmetrics _tarvel " "$report" ||
	fail "the metrics' publishing in $(cat "$report")"
grep -q "^u _tarvel " "$work/a/lib/sysusers.d/tarvel.conf" || fail "no user _tarvel in sysusers.d"
if command -v systemd-analyze >/dev/null; then
	for u in "$report" "$timer"; do
		instance=$work/$(basename "$u" | sed 's/@/@srv-startlogs/')
		cp "$u" "$instance"
		systemd-analyze verify --man=no "$instance" 2>&1 | grep -v -e 'srv-startlogs.mount' -e '^$' |
			grep . && fail "systemd-analyze verify of $(basename "$instance")"
	done
fi

echo "the units' sandboxes: each SAFE, exposure below 1.0"
if systemd-analyze security --help 2>/dev/null | grep -q -e '--offline'; then
	cp "$copy" "$work/tarvel-copy@srv-startlogs.service"
	for u in "$unit" "$work/tarvel-copy@srv-startlogs.service" "$work/tarvel-report@srv-startlogs.service"; do
		rating=$(systemd-analyze security --offline=yes "$u" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p')
		[ -n "$rating" ] || fail "no rating of $(basename "$u")"
		echo "  $(basename "$u"): $rating"
		awk -v r="$rating" 'BEGIN { exit !(r < 1.0) }' || fail "$(basename "$u") rated $rating"
	done
	grep -q '^User=\|^DynamicUser=\|^UMask=' "$unit" "$copy" && fail "a user or a umask of the unit's own"
	grep -qx 'TimeoutStartSec=.*' "$copy" || fail "no start timeout on the copy"
else
	echo "  systemd-analyze has no --offline: not rated"
fi

echo "the manuals"
# Whether the pages they refer to are installed is the host's business.
# Style notes aside: the footer names tarvel and its version on purpose.
for page in man1/tarvel.1 man1/startlog.1 man8/copylog.8; do
	lint=$(mandoc -Tlint -Wwarning "$work/a/share/man/$page" 2>&1) || fail "mandoc -Tlint: $lint"
	lint=$(printf '%s\n' "$lint" | grep -v -e 'mandoc.db lacks' -e 'referenced manual not found' || true)
	[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
done

echo "the README's links, installed"
python3 "$(dirname "$0")/links.py" "$work/a/share/doc/tarvel/README.md" "$work/a/share/doc/tarvel/HACKING.md" ||
	fail "links that do not resolve in share/doc/tarvel"

echo "a moved prefix"
mv "$work/a" "$work/b"
mkdir "$work/logs"
cd "$work/logs"
out=$(env -u COMSPEC "$work/b/bin/tarvel" /h) || fail "tarvel /h exited $?"
[ -z "$out" ] || fail "tarvel /h said: $out"
[ "$(stat -c %s StartLog.txt)" -eq 62 ] || fail "log of $(stat -c %s StartLog.txt) bytes"
head -c 29 StartLog.txt | grep -qx '~The Computer was started on ' || fail "log: $(cat StartLog.txt)"
if setfattr -n user.probe -v 1 StartLog.txt 2>/dev/null; then
	setfattr -x user.probe StartLog.txt
	shown=$("$work/b/libexec/tarvel/attrib" StartLog.txt)
	[ "$shown" = "      H      StartLog.txt" ] || fail "attrib shows: $shown"
else
	echo "  no user extended attributes here: the hidden mark not checked"
fi
out=$(env -u COMSPEC "$work/b/bin/tarvel") || fail "second run exited $?"
[ "$(stat -c %s StartLog.txt)" -eq 124 ] || fail "log of $(stat -c %s StartLog.txt) bytes after a second run"
cd "$work"

echo "ok"
