#!/bin/sh
# copylog, the copy of the log to a share, on tmpfs mounts standing in for
# the share (as root), every peer on it hostile: the copy whole, readable by
# all and byte for byte the log; nothing written where nothing is mounted,
# nor outside the share through a link; planted FIFOs, links and a FIFO or
# device for a log neither hang nor mislead it; a log that grows or shrinks
# while copied; a full share left as it was; killed between its write and
# its rename, the old copy whole and the dead copy's file removed once a
# minute old; a newer copy kept; an old copy the log does not begin with
# (the log begun afresh, clones of one name) set aside in earlier/, never
# lost, never through a link, those the new copy holds removed, 16 at
# most; and two machines of one name copying at once, a reader never
# seeing part of a log.
#
#	copylog_test.sh COPYLOG [STARTLOG]
set -eu
copylog=$1
startlog=${2:-}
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

# A log of START... for boot N: a header, then a time line a start.
boots() {
	printf '~The Computer was started on %s at 08:00:00 AM\r\n' "$1"
	shift
	for t in "$@"; do printf '%49s%s AM\r\n' "" "$t"; done
}
# set_aside FOLDER: the one file earlier/ holds, named as made, in $kept
set_aside() {
	kept=$(ls -A "$1/earlier")
	[ "$(printf '%s\n' "$kept" | grep -c .)" -eq 1 ] || fail "$1/earlier holds: $kept"
	printf '%s\n' "$kept" | grep -qx 'StartLog-[0-9a-f]\{12\}\.txt' || fail "set aside as '$kept'"
	kept=$1/earlier/$kept
}
said_none() { [ ! -s "$work/err" ] || fail "said: $(cat "$work/err")"; }

echo "a log begun afresh: the old copy set aside in earlier/, the new one the log"
fresh=$work/fresh.txt
for n in 1 2 3; do
	boots "Mon, Dec 21 2026" $(seq -f '%02.0f:00:00' 9 $((8 + n))) >"$fresh"
	"$copylog" "$fresh" "$share" pc10 2>"$work/err" || fail "boot $n: exit $?"
	said_none
done
cp "$fresh" "$work/before"
boots "Wed, Dec 23 2026" >"$fresh"
(umask 077 && "$copylog" "$fresh" "$share" pc10 2>"$work/err") || fail "the fresh log's copy: exit $?"
set_aside "$share/pc10"
[ "$(cat "$work/err")" = "copylog: $share/pc10/StartLog.txt did not begin with this log: set aside as $kept" ] ||
	fail "said: $(cat "$work/err")"
cmp -s "$work/before" "$kept" || fail "the set-aside file is not the old copy"
cmp -s "$fresh" "$share/pc10/StartLog.txt" || fail "the copy is not the fresh log"
[ "$(stat -c %a "$share/pc10/earlier") $(stat -c %a "$kept")" = "755 644" ] ||
	fail "modes $(stat -c %a "$share/pc10/earlier") $(stat -c %a "$kept")"
only "$share/pc10" StartLog.txt earlier
boots "Wed, Dec 23 2026" 09:00:00 >"$fresh"
"$copylog" "$fresh" "$share" pc10 2>"$work/err" || fail "the next boot: exit $?"
said_none
cmp -s "$fresh" "$share/pc10/StartLog.txt" || fail "the next boot's copy is not the log"
cmp -s "$work/before" "$kept" && only "$share/pc10/earlier" "${kept##*/}" || fail "earlier/ changed by a plain copy"
if [ -n "$startlog" ]; then
	# Four starts set aside, two since: six, each once.
	starts=$("$startlog" --format=csv "$share/pc10" 2>/dev/null | grep -c '^pc10,' || true)
	case $starts in
	6) ;;
	2) echo "  NOTE: startlog reads no earlier/ logs yet: its count not checked" ;;
	*) fail "startlog counts $starts starts of pc10" ;;
	esac
fi

echo "killed between the set-aside and the rename: the old copy whole, set aside once"
boots "Thu, Dec 24 2026" >"$work/other-fresh"
strace -f -o /dev/null -e inject=renameat,renameat2,rename:signal=SIGKILL "$copylog" "$work/other-fresh" "$share" pc10 2>/dev/null &&
	fail "not killed"
cmp -s "$fresh" "$share/pc10/StartLog.txt" || fail "the old copy did not stay whole"
[ "$(ls -A "$share/pc10/earlier" | wc -l)" -eq 2 ] || fail "earlier/ holds: $(ls -A "$share/pc10/earlier")"
rm "$share"/pc10/StartLog-*.tmp
"$copylog" "$work/other-fresh" "$share" pc10 2>"$work/err" || fail "the copy after: exit $?"
grep -q "set aside as $share/pc10/earlier/StartLog-" "$work/err" || fail "said: $(cat "$work/err")"
[ "$(ls -A "$share/pc10/earlier" | wc -l)" -eq 2 ] || fail "set aside twice: $(ls -A "$share/pc10/earlier")"
held=$(sed 's/.* set aside as //' "$work/err")
cmp -s "$fresh" "$held" || fail "$held is not the old copy"
only "$share/pc10" StartLog.txt earlier

echo "two clones of one name booted in turn: two files in the end, not one a boot"
for n in 1 2 3 4 5 6; do
	boots "Mon, Dec 21 2026" $(seq -f '%02.0f:00:00' 9 $((8 + n))) >"$work/clone-a"
	boots "Tue, Dec 22 2026" $(seq -f '%02.0f:30:00' 9 $((8 + n))) >"$work/clone-b"
	"$copylog" "$work/clone-a" "$share" pc11 2>"$work/err" || fail "a, boot $n: exit $?"
	"$copylog" "$work/clone-b" "$share" pc11 2>"$work/err" || fail "b, boot $n: exit $?"
done
grep -q "did not begin with this log: set aside" "$work/err" || fail "said: $(cat "$work/err")"
set_aside "$share/pc11"
cmp -s "$work/clone-b" "$share/pc11/StartLog.txt" || fail "the copy is not the last clone's log"
cmp -s "$work/clone-a" "$kept" || fail "the set-aside file is not the other clone's last log"
only "$share/pc11" StartLog.txt earlier

echo "set-aside files the new copy or the old one holds removed; the rest, links among them, kept"
mkdir -p "$share/pc12/earlier"
boots "Mon, Dec 21 2026" 09:00:00 10:00:00 >"$work/log12"
head -c 62 "$work/log12" >"$work/prefix12"
boots "Sun, Dec 20 2026" >"$work/stranger"
boots "Sat, Dec 19 2026" 09:00:00 >"$work/old12"
boots "Fri, Dec 18 2026" >"$work/unrelated"
cp "$work/old12" "$share/pc12/StartLog.txt"
cp "$work/prefix12" "$work/outside-prefix"
# NAME CONTENT KEPT: a file planted in earlier/, and whether it stays
while read -r name content stays; do
	case $content in
	prefix) cp "$work/prefix12" "$share/pc12/earlier/$name" ;;
	whole) cp "$work/log12" "$share/pc12/earlier/$name" ;;
	empty) : >"$share/pc12/earlier/$name" ;;
	old) head -c 62 "$work/old12" >"$share/pc12/earlier/$name" ;;
	other) cp "$work/unrelated" "$share/pc12/earlier/$name" ;;
	link) ln -s "$work/outside-prefix" "$share/pc12/earlier/$name" ;;
	esac
	printf '%s %s\n' "$name" "$stays" >>"$work/planted12"
done <<'PLANTED'
StartLog-aaaaaaaaaaaa.txt prefix gone
StartLog-bbbbbbbbbbbb.txt whole gone
StartLog-cccccccccccc.txt empty gone
STARTLOG-DDDDDDDDDDDD.TXT prefix gone
StartLog-eeeeeeeeeeee.txt other stays
StartLog-999999999999.txt old gone
StartLog-ffffffffffff.txt link stays
notes.txt prefix stays
PLANTED
"$copylog" "$work/log12" "$share" pc12 2>"$work/err" || fail "exit $?"
made=$(sed -n 's|.* set aside as .*/earlier/||p' "$work/err")
[ -n "$made" ] && cmp -s "$work/old12" "$share/pc12/earlier/$made" || fail "said: $(cat "$work/err")"
only "$share/pc12/earlier" $(sed -n 's/ stays$//p' "$work/planted12") "$made"
cmp -s "$work/prefix12" "$work/outside-prefix" || fail "the link's target was touched"
cmp -s "$work/unrelated" "$share/pc12/earlier/StartLog-eeeeeeeeeeee.txt" || fail "another log changed"

echo "earlier/ that is a link or no folder: not set aside, the old copy stays, nothing outside touched"
mkdir "$work/outside13"
printf 'theirs\r\n' >"$work/outside13/StartLog-000000000000.txt"
for plant in 'ln -s "$work/outside13" "$share/pc13/earlier"' 'printf x >"$share/pc13/earlier"' \
    'ln -s "$work/outside13/StartLog-000000000000.txt" "$share/pc13/earlier"'; do
	rm -rf "$share/pc13" && mkdir "$share/pc13"
	cp "$work/stranger" "$share/pc13/StartLog.txt"
	eval "$plant"
	if "$copylog" "$work/log12" "$share" pc13 2>"$work/err"; then fail "set aside after: $plant"; fi
	grep -q "pc13/earlier: not a folder" "$work/err" || fail "said: $(cat "$work/err")"
	cmp -s "$work/stranger" "$share/pc13/StartLog.txt" || fail "the old copy did not stay after: $plant"
	only "$share/pc13" StartLog.txt earlier
	only "$work/outside13" StartLog-000000000000.txt
	[ "$(cat "$work/outside13/StartLog-000000000000.txt")" = "$(printf 'theirs\r')" ] || fail "written outside the share"
done
# Where nothing is to be set aside, such an earlier/ is no failure.
rm -f "$share/pc13/StartLog.txt"
"$copylog" "$work/log12" "$share" pc13 || fail "a plain copy beside a linked earlier/: exit $?"

echo "a stale temporary file that is a link: the link goes, never what it leads to"
mkdir -p "$share/pc14"
printf 'precious\r\n' >"$work/precious"
ln -s "$work/precious" "$share/pc14/StartLog-aaaaaaaaaaaa.tmp"
touch -h -d '2 minutes ago' "$share/pc14/StartLog-aaaaaaaaaaaa.tmp"
"$copylog" "$work/log12" "$share" pc14 || fail "exit $?"
[ "$(cat "$work/precious")" = "$(printf 'precious\r')" ] || fail "the link's target was changed or removed"
only "$share/pc14" StartLog.txt

echo "16 set-aside logs: a 17th refused, the old copy stays; room when the new copy holds one"
mkdir -p "$share/pc15/earlier"
for n in $(seq 10 25); do
	boots "Mon, Nov $n 2026" >"$share/pc15/earlier/StartLog-0000000000$n.txt"
done
cp "$work/stranger" "$share/pc15/StartLog.txt"
ls -A "$share/pc15/earlier" >"$work/sixteen"
if "$copylog" "$work/log12" "$share" pc15 2>"$work/err"; then fail "a 17th set aside"; fi
grep -q "pc15/earlier: holds 16 set-aside logs" "$work/err" || fail "said: $(cat "$work/err")"
cmp -s "$work/stranger" "$share/pc15/StartLog.txt" || fail "the old copy did not stay"
only "$share/pc15/earlier" $(cat "$work/sixteen")
only "$share/pc15" StartLog.txt earlier
cp "$work/prefix12" "$share/pc15/earlier/StartLog-000000000010.txt"
"$copylog" "$work/log12" "$share" pc15 2>"$work/err" || fail "with one superseded: exit $?"
[ "$(ls -A "$share/pc15/earlier" | wc -l)" -eq 16 ] || fail "earlier/ holds $(ls -A "$share/pc15/earlier" | wc -l)"
[ ! -e "$share/pc15/earlier/StartLog-000000000010.txt" ] || fail "the superseded file stayed"
cmp -s "$work/stranger" "$(sed 's/.* set aside as //' "$work/err")" || fail "said: $(cat "$work/err")"
cmp -s "$work/log12" "$share/pc15/StartLog.txt" || fail "the copy is not the log"

echo "an old copy over 64 MiB, no log: not copied aside, nor lost"
mkdir -p "$share/pc17"
truncate -s 65M "$share/pc17/StartLog.txt"
if "$copylog" "$work/log12" "$share" pc17 2>"$work/err"; then fail "a huge old copy replaced"; fi
grep -q "over 64 MiB" "$work/err" || fail "said: $(cat "$work/err")"
[ "$(stat -c %s "$share/pc17/StartLog.txt")" -eq $((65 << 20)) ] || fail "the old copy did not stay"
only "$share/pc17" StartLog.txt

echo "an earlier/ the copy may not write: not set aside, the old copy stays"
mkdir -p "$share/pc16/earlier"
cp "$work/stranger" "$share/pc16/StartLog.txt"
chown -R 65534:65534 "$share/pc16"
chown 0:0 "$share/pc16/earlier"
chmod 755 "$share/pc16/earlier"
cp "$work/log12" "$work/log16" && chmod 644 "$work/log16" && chmod 755 "$work"
if setpriv --reuid=65534 --regid=65534 --clear-groups "$copylog" "$work/log16" "$share" pc16 2>"$work/err"; then
	fail "set aside into a folder not its own"
fi
grep -q "pc16/earlier: Permission denied" "$work/err" || fail "said: $(cat "$work/err")"
cmp -s "$work/stranger" "$share/pc16/StartLog.txt" || fail "the old copy did not stay"
only "$share/pc16" StartLog.txt earlier
only "$share/pc16/earlier"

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
		"$copylog" "$work/a" "$share" clone 2>/dev/null & a=$!
		"$copylog" "$work/b" "$share" clone 2>/dev/null & b=$!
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
only "$share/clone" StartLog.txt earlier
# Each set aside whole, and those the copies held removed again.
for file in $(ls -A "$share/clone/earlier"); do
	file=$share/clone/earlier/$file
	cmp -s "$file" "$work/a" || cmp -s "$file" "$work/b" || fail "set aside: $(stat -c %s "$file") bytes, neither log"
done
[ "$(ls -A "$share/clone/earlier" | wc -l)" -le 2 ] || fail "earlier/ holds $(ls -A "$share/clone/earlier" | wc -l)"
echo "  $reads reads, each a whole log"
echo "ok"
