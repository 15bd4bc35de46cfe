#!/bin/sh
# copylog, the copy of the log to a share, on tmpfs mounts standing in for
# the share (as root): the copy whole, readable by all and byte for byte
# the log; nothing written into a folder where nothing is mounted; a log
# that cannot be read and a share that refuses the write fail with a
# message; and killed between its write and its rename, the old copy
# stays whole and the next copy leaves no temporary file.
#
#	copylog_test.sh COPYLOG
set -eu
copylog=$1
fail() {
	echo "FAIL: $*"
	exit 1
}
echo "--help: the usage on standard output, exit 0; no operands: the usage, exit 1"
help=$("$copylog" --help) || fail "--help exited $?"
[ "$(printf '%s\n' "$help" | head -1)" = "usage: copylog LOG SHARE HOST" ] || fail "--help said: $help"
if "$copylog" 2>/dev/null; then fail "no operands exited 0"; fi

[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to mount a tmpfs"; exit 77; }
command -v strace >/dev/null || fail "strace is missing"
work=$(mktemp -d)
share=$work/share
trap 'umount "$share" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$share"
log=$work/StartLog.txt
printf '~The Computer was started on Tue, Dec 22 2026 at 08:02:55 AM\r\n' >"$log"

echo "no share mounted: nothing written, not a failure"
"$copylog" "$log" "$share" pc1 2>"$work/err" || fail "exit $? without a share"
grep -q "nothing is mounted" "$work/err" || fail "said: $(cat "$work/err")"
[ -z "$(ls -A "$share")" ] || fail "written into the bare mount point: $(ls -A "$share")"

echo "the copy"
mount -t tmpfs -o size=1m tmpfs "$share"
(umask 077 && "$copylog" "$log" "$share" pc1) || fail "exit $?"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the copy is not the log"
[ "$(stat -c %a "$share/pc1/StartLog.txt")" = 644 ] || fail "mode $(stat -c %a "$share/pc1/StartLog.txt")"
[ "$(ls -A "$share/pc1")" = StartLog.txt ] || fail "left: $(ls -A "$share/pc1")"
printf '%49s01:30:47 PM\r\n' "" >>"$log"
"$copylog" "$log" "$share" pc1 || fail "a second copy: exit $?"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the second copy is not the log"

echo "a host name is one folder"
for host in .. . "a/b" ""; do
	if "$copylog" "$log" "$share" "$host" 2>/dev/null; then fail "host '$host' taken"; fi
done

echo "a log that cannot be read, a share that refuses the write"
if "$copylog" "$work/nowhere" "$share" pc1 2>"$work/err"; then fail "a missing log copied"; fi
grep -q "nowhere" "$work/err" || fail "said: $(cat "$work/err")"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the copy changed without a log"
mount -o remount,ro "$share"
if "$copylog" "$log" "$share" pc2 2>"$work/err"; then fail "copied onto a read-only share"; fi
grep -q "Read-only file system" "$work/err" || fail "said: $(cat "$work/err")"
mount -o remount,rw "$share"

echo "killed between its write and its rename"
old=$(cat "$share/pc1/StartLog.txt")
printf '%49s06:15:30 PM\r\n' "" >>"$log"
strace -f -o /dev/null -e inject=rename:signal=SIGKILL "$copylog" "$log" "$share" pc1 2>/dev/null &&
	fail "not killed"
[ "$(cat "$share/pc1/StartLog.txt")" = "$old" ] || fail "the old copy did not stay whole"
[ -e "$share/pc1/StartLog.tmp" ] || fail "killed before its write"
"$copylog" "$log" "$share" pc1 || fail "the next copy: exit $?"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the next copy is not the log"
[ "$(ls -A "$share/pc1")" = StartLog.txt ] || fail "left after the next copy: $(ls -A "$share/pc1")"
echo "ok"
