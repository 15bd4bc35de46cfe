#!/bin/sh
# copylog, the copy of the log to a share, on tmpfs mounts standing in for
# the share (as root), every peer on it hostile: the copy whole, readable by
# all and byte for byte the log; nothing written where nothing is mounted,
# nor outside the share through a link; planted FIFOs, links and a FIFO or
# device for a log neither hang nor mislead it; a log that grows or shrinks
# while copied; a full share left as it was; killed between its write and
# its rename, the old copy whole and the dead copy's file removed once a
# minute old; a newer copy kept; and two machines of one name copying at
# once, a reader never seeing part of a log.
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
mnt=$work/mnt
share=$mnt/startlogs
trap 'umount "$mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$mnt"
log=$work/StartLog.txt
printf '~The Computer was started on Tue, Dec 22 2026 at 08:02:55 AM\r\n' >"$log"
# only FOLDER NAME...: the folder holds just these
only() {
	folder=$1
	shift
	held=$(ls -A "$folder" | LC_ALL=C sort | tr '\n' ' ')
	[ "$held" = "$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ')" ] || fail "$folder holds: $held"
}

echo "nothing mounted: nothing written, not a failure"
"$copylog" "$log" "$work/absent" pc1 2>"$work/err" || fail "exit $? without a share"
grep -q "nothing is mounted" "$work/err" || fail "said: $(cat "$work/err")"
[ ! -e "$work/absent" ] || fail "the share was made"
if [ "$(stat -c %d "$mnt")" = "$(stat -c %d /)" ]; then
	"$copylog" "$log" "$mnt" pc1 2>"$work/err" || fail "exit $? on the root's file system"
	grep -q "nothing is mounted" "$work/err" || fail "said: $(cat "$work/err")"
	only "$mnt"
else
	echo "  the work folder is not on the root's file system: a bare folder not tried"
fi

echo "the copy, into a folder of a larger mount"
mount -t tmpfs -o size=2m tmpfs "$mnt"
mkdir "$share"
(umask 077 && "$copylog" "$log" "$share" pc1) || fail "exit $?"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the copy is not the log"
[ "$(stat -c %a "$share/pc1/StartLog.txt")" = 644 ] || fail "mode $(stat -c %a "$share/pc1/StartLog.txt")"
[ "$(stat -c %a "$share/pc1")" = 755 ] || fail "the folder's mode $(stat -c %a "$share/pc1")"
only "$share/pc1" StartLog.txt
printf '%49s01:30:47 PM\r\n' "" >>"$log"
"$copylog" "$log" "$share" pc1 || fail "a second copy: exit $?"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the second copy is not the log"

echo "a host name is one folder's name, said as printable"
for host in .. . "a/b" "" "$(printf 'pc\0331')" "$(printf 'pc\n1')"; do
	if "$copylog" "$log" "$share" "$host" 2>"$work/err"; then fail "host '$host' taken"; fi
	if LC_ALL=C grep -q "$(printf '[\001-\010\016-\037]')" "$work/err" || [ "$(wc -l <"$work/err")" -ne 1 ]; then
		fail "said raw: $(cat -A "$work/err")"
	fi
done
only "$share" pc1

echo "a machine's folder that is a link leads nowhere"
mkdir "$work/elsewhere"
printf 'theirs\r\n' >"$work/elsewhere/StartLog.txt"
ln -s "$work/elsewhere" "$share/pc2"
if "$copylog" "$log" "$share" pc2 2>"$work/err"; then fail "copied through a link"; fi
grep -q "pc2: not a folder" "$work/err" || fail "said: $(cat "$work/err")"
[ "$(cat "$work/elsewhere/StartLog.txt")" = "$(printf 'theirs\r')" ] || fail "written outside the share"
only "$work/elsewhere" StartLog.txt
rm "$share/pc2"

echo "planted at the temporary name: a FIFO, a link to another machine's copy"
other=$work/other.txt
printf '~The Computer was started on Mon, Dec 21 2026 at 07:00:00 AM\r\n' >"$other"
for plant in 'mkfifo "$share/pc8/StartLog.tmp"' 'ln "$share/pc1/StartLog.txt" "$share/pc8/StartLog.tmp"'; do
	rm -rf "$share/pc8" && mkdir "$share/pc8"
	eval "$plant"
	timeout 10 "$copylog" "$other" "$share" pc8 || fail "exit $? after: $plant"
	cmp -s "$other" "$share/pc8/StartLog.txt" || fail "pc8's copy is not its log after: $plant"
	cmp -s "$log" "$share/pc1/StartLog.txt" || fail "pc1's copy was written through the link"
	only "$share/pc8" StartLog.tmp StartLog.txt
done

echo "no regular file, no copy: a FIFO and a device as the log, without waiting"
mkfifo "$work/fifo"
for bad in "$work/fifo" /dev/zero; do
	if timeout 10 "$copylog" "$bad" "$share" pc9 2>"$work/err"; then fail "$bad copied"; fi
	[ $? -ne 124 ] || fail "hung on $bad"
	grep -q "not a regular file" "$work/err" || fail "said: $(cat "$work/err")"
done
[ ! -e "$share/pc9" ] || fail "made for pc9: $(ls -A "$share/pc9")"

echo "a log that grows while copied is copied as it was; one that shrinks fails"
# The copy's first read held back two seconds, the log changed meanwhile,
# once its temporary file is there.  (LeakSanitizer cannot run under
# strace.)
while_copied() {
	ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o /dev/null -P "$1" -e trace=pread64 -e inject=pread64:delay_enter=2s:when=1 \
	    "$copylog" "$1" "$share" pc3 2>"$work/err" &
	tries=0
	until ls "$share"/pc3/StartLog-*.tmp >/dev/null 2>&1; do
		tries=$((tries + 1))
		[ $tries -lt 200 ] || fail "no copy begun: $(cat "$work/err")"
		sleep 0.05
	done
	eval "$2"
	wait $! && return 0 || return 1
}
head -c 200000 /dev/urandom >"$work/growing"
cp "$work/growing" "$work/before"
while_copied "$work/growing" 'head -c 100000 /dev/urandom >>"$work/growing"' || fail "a growing log: $(cat "$work/err")"
cmp -s "$work/before" "$share/pc3/StartLog.txt" || fail "not the log as it was when opened"
head -c 100000 "$work/before" >"$work/shrinking" && cat "$work/before" >>"$work/shrinking"
if while_copied "$work/shrinking" 'truncate -s 1000 "$work/shrinking"'; then fail "a shrinking log copied"; fi
grep -q "shrank" "$work/err" || fail "said: $(cat "$work/err")"
cmp -s "$work/before" "$share/pc3/StartLog.txt" || fail "the old copy did not stay"
only "$share/pc3" StartLog.txt

echo "a share that fills: the copy fails and leaves nothing"
head -c 3000000 /dev/urandom >"$work/big"
if "$copylog" "$work/big" "$share" pc4 2>"$work/err"; then fail "copied onto a full share"; fi
grep -q "No space left" "$work/err" || fail "said: $(cat "$work/err")"
[ -z "$(ls -A "$share/pc4")" ] || fail "left: $(ls -A "$share/pc4")"
"$copylog" "$log" "$share" pc5 || fail "the next machine's copy after a full share: exit $?"
mount -o remount,ro "$mnt"
if "$copylog" "$log" "$share" pc6 2>"$work/err"; then fail "copied onto a read-only share"; fi
grep -q "Read-only file system" "$work/err" || fail "said: $(cat "$work/err")"
mount -o remount,rw "$mnt"

echo "killed between its write and its rename"
old=$(cat "$share/pc1/StartLog.txt")
printf '%49s06:15:30 PM\r\n' "" >>"$log"
strace -f -o /dev/null -e inject=renameat,renameat2,rename:signal=SIGKILL "$copylog" "$log" "$share" pc1 2>/dev/null &&
	fail "not killed"
[ "$(cat "$share/pc1/StartLog.txt")" = "$old" ] || fail "the old copy did not stay whole"
dead=$(cd "$share/pc1" && ls StartLog-*.tmp) || fail "killed before its write"
touch "$share/pc1/StartLog.tmp"
"$copylog" "$log" "$share" pc1 || fail "the next copy: exit $?"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the next copy is not the log"
only "$share/pc1" StartLog.tmp "$dead" StartLog.txt # a minute young: maybe a copy at work
touch -d '2 minutes ago' "$share/pc1/$dead" "$share/pc1/StartLog.tmp"
"$copylog" "$log" "$share" pc1 || fail "the copy after: exit $?"
only "$share/pc1" StartLog.txt

echo "a newer copy of the log stays"
cp "$log" "$work/older"
printf '%49s07:00:00 PM\r\n' "" >>"$log"
"$copylog" "$log" "$share" pc1 || fail "exit $?"
"$copylog" "$work/older" "$share" pc1 2>"$work/err" || fail "an older log: exit $?"
cmp -s "$log" "$share/pc1/StartLog.txt" || fail "the newer copy was replaced by an older one"
grep -q "it stays" "$work/err" || fail "said: $(cat "$work/err")"
only "$share/pc1" StartLog.txt

echo "two machines of one name copying at once, 120 times: always one whole log"
umount "$mnt"
mount -t tmpfs -o size=64m tmpfs "$mnt"
mkdir "$share"
head -c 4000000 /dev/urandom >"$work/a"
head -c 2000000 /dev/urandom >"$work/b"
"$copylog" "$work/a" "$share" clone || fail "the first copy: exit $?"
: >"$work/statuses"
(
	for i in $(seq 120); do
		"$copylog" "$work/a" "$share" clone & a=$!
		"$copylog" "$work/b" "$share" clone & b=$!
		wait $a; echo "a $?" >>"$work/statuses"
		wait $b; echo "b $?" >>"$work/statuses"
	done
) &
copies=$!
reads=0
while kill -0 $copies 2>/dev/null; do
	cat "$share/clone/StartLog.txt" >"$work/read"
	cmp -s "$work/read" "$work/a" || cmp -s "$work/read" "$work/b" || fail "a read of $(stat -c %s "$work/read") bytes, neither log"
	reads=$((reads + 1))
done
wait $copies
[ "$(grep -c ' 0$' "$work/statuses")" -eq 240 ] || fail "copies that failed: $(grep -v ' 0$' "$work/statuses" | head)"
cmp -s "$share/clone/StartLog.txt" "$work/a" || cmp -s "$share/clone/StartLog.txt" "$work/b" || fail "the copy is neither log"
only "$share/clone" StartLog.txt
echo "  $reads reads, each a whole log"
echo "ok"
