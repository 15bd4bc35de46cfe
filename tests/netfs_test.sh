#!/bin/sh
# tarvel on shared folders served by real servers, and its package at
# boot, in a Debian 12 system under QEMU (no network card; every address
# is inside it): two machines, the system itself over 127.0.0.1 and one in
# its own network and host name over a veth pair, each start 8 runs at
# once on an SMB 3.1.1 share (Samba) and on NFSv4.2 (the kernel's
# server), mounted by the kernel's clients, 5 tries on each; every start
# must be kept.  Then the package is installed and the system booted on
# one day twice, then on the next day, and with a FIFO in the log's place.
# Then the log is copied at each boot to an NFSv4.2 and an SMB share of
# the system's own, mounted from fstab: booted with the shares there (and
# two machines copying to them at once), with their servers masked, with
# them back, and after a reinstall, the old copies set aside.
#
#	netfs_test.sh BUILD SOURCE [TARVEL]
#
# Needs root, qemu-system-x86, qemu-utils, debootstrap, the package tools
# and the Debian mirror apt uses; the system is made once and kept in
# BUILD/netfs/.  TARVEL is the binary the shares test runs (BUILD/bin/tarvel);
# NETFS_SHARES, the shares tried ("smb nfs"); NETFS_SMB_OPTIONS, mount
# options added for SMB; NETFS_TRIES, the tries on each (5); NETFS_BOOTS=1
# stops after the shares.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
tarvel=${3:-$build/bin/tarvel}
tries=${NETFS_TRIES:-5}
shares=${NETFS_SHARES:-smb nfs}
smb_options=${NETFS_SMB_OPTIONS:+,$NETFS_SMB_OPTIONS}
boots=${NETFS_BOOTS:-5}
skip() {
	echo "SKIP: $*"
	exit 77
}
fail() {
	echo "FAIL: $*"
	exit 1
}
[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap)"
for tool in qemu-system-x86_64 qemu-img debootstrap mkfs.ext4 dpkg-buildpackage; do
	command -v "$tool" >/dev/null || skip "no $tool: install qemu-system-x86, qemu-utils, debootstrap, e2fsprogs and dpkg-dev"
done
sh "$source/scripts/mirror.sh" >/dev/null || skip "no Debian mirror in apt's sources"

cache=$build/netfs
sh "$source/tests/netfs/image.sh" "$cache" || fail "the Debian 12 system"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "the package, built for this test"
mkdir "$work/src" "$work/payload"
git -C "$source" ls-files -z --cached --others --exclude-standard |
	(cd "$source" && xargs -0 cp --parents -t "$work/src")
(cd "$work/src" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b >"$work/deb.log" 2>&1) ||
	{ tail -20 "$work/deb.log"; fail "dpkg-buildpackage"; }
cp "$work"/tarvel_*.deb "$source/tests/netfs/boot.sh" "$source/tests/netfs/client.sh" "$work/payload/"
cp "$tarvel" "$work/payload/tarvel"
echo "$tries" >"$work/payload/tries"
echo "$shares" >"$work/payload/shares"
echo "$smb_options" >"$work/payload/smb-options"
mkfs.ext4 -q -F -d "$work/payload" "$work/payload.img" 64M >/dev/null
qemu-img create -q -f qcow2 -F raw -b "$cache/base.img" "$work/disk.qcow2"

# boot N TIME: the system started with its clock at TIME (UTC)
boot() {
	echo "boot $1 at $2"
	start=$(date +%s)
	timeout 600 qemu-system-x86_64 -accel tcg -smp 2 -m 1024 -nic none -no-reboot \
		-display none -monitor none -serial "file:$work/console-$1.txt" \
		-kernel "$cache/vmlinuz" -initrd "$cache/initrd.img" \
		-append "root=/dev/vda rw console=ttyS0 quiet" -rtc "base=$2" \
		-drive "file=$work/disk.qcow2,if=virtio,format=qcow2" \
		-drive "file=$work/payload.img,if=virtio,format=raw" || fail "boot $1: QEMU exited $?"
	tr -d '\r' <"$work/console-$1.txt" | grep '^netfs: ' | sed 's/^/  /' | grep -v '^  netfs: log ' || true
	echo "  ($(($(date +%s) - start)) s)"
	grep -q "^netfs: boot $1 done" "$work/console-$1.txt" || fail "boot $1 did not finish"
}
said() { tr -d '\r' <"$work/console-$1.txt" | sed -n "s/^netfs: $2 //p"; }

boot 1 2026-12-22T07:30:00
for fs in $shares; do
	[ "$(said 1 "$fs try [0-9]*:" | grep -c '^ok$')" -eq "$tries" ] || failed="${failed:-}$fs "
done
[ -z "${failed:-}" ] || fail "starts lost on the shares: $failed"
[ "$(said 1 unit)" = enabled ] || fail "the package's unit is not enabled"
if [ "$boots" -eq 1 ]; then
	echo "ok"
	exit 0
fi

# expect N LINE...: the log after boot N is these lines, each ended by CR
# LF, with # standing for any digit of the clock.
expect() {
	n=$1
	shift
	said "$n" log | base64 -d >"$work/log-$n"
	python3 - "$work/log-$n" "$@" <<'PY' || fail "the log after boot $n:
$(cat -A "$work/log-$n")"
import re, sys
log = open(sys.argv[1], "rb").read().decode("ascii")
lines = log.split("\r\n")
want = sys.argv[2:]
assert lines[-1] == "" and len(lines) - 1 == len(want), lines
for got, pattern in zip(lines, want):
    assert re.fullmatch(re.escape(pattern).replace("\\#", "[0-9]").replace("#", "[0-9]"), got), (got, pattern)
PY
}
header() { echo "~The Computer was started on $1 at $2:##:## AM"; }
later() { printf '%49s%s:##:## AM\n' "" "$1"; }
boot 2 2026-12-22T09:00:00
expect 2 "$(header "Tue, Dec 22 2026" 09)"
boot 3 2026-12-22T10:00:00
expect 3 "$(header "Tue, Dec 22 2026" 09)" "$(later 10)"
[ "$(said 2 owner)" = "root root 644" ] && [ "$(said 3 owner)" = "$(said 2 owner)" ] ||
	fail "the log's owner and mode across the upgrade: $(said 2 owner), then $(said 3 owner)"
boot 4 2026-12-23T08:00:00
expect 4 "$(header "Tue, Dec 22 2026" 09)" "$(later 10)" "" "$(header "Wed, Dec 23 2026" 08)"
boot 5 2026-12-23T09:00:00
[ "$(said 5 unit)" = failed ] || fail "the unit did not fail on a FIFO: $(said 5 unit)"

# The copy to the shares: mounted, absent, back.  "copy SHARE MOUNTED COPY
# MODE STATE ENTRIES": the copy is whole when it is the log; its mode is
# 644 on NFS, and readable by all on SMB, where the client shows the
# mount's file_mode.
copy() { said "$1" "copy $2" | tr -s ' ' | sed 's/ $//' | sed 's/^\(mounted whole\) [0-7][0-7][4-7] /\1 readable /'; }
mode() { said "$1" "copy $2" | cut -d' ' -f3; }
boot 6 2026-12-24T08:00:00
expect 6 "$(header "Thu, Dec 24 2026" 08)"
[ "$(mode 6 startlogs)" = 644 ] || fail "the copy on NFS has mode $(mode 6 startlogs)"
for share in startlogs startlogs-smb; do
	[ "$(copy 6 "$share")" = "mounted whole readable inactive netfs" ] || fail "boot 6, $share: $(copy 6 "$share")"
	[ "$(said 6 "two $share try [0-9]*:" | grep -c '^ok$')" -eq 3 ] ||
		fail "two machines copying at once to $share: $(said 6 "two $share try [0-9]*:")"
done
[ "$(said 6 machines)" = "machine netfs other " ] || fail "startlog over the share: $(said 6 machines)"
for share in startlogs startlogs-smb; do
	said 6 "clones $share" | grep -q '^[1-9][0-9]* reads, 0 not a whole log, failed: $' ||
		fail "two machines of one name copying at once to $share: $(said 6 "clones $share")"
done
# The report of the NFS share: "report unit STATE timer ENABLED ACTIVE";
# the page and metrics the user's, 644; node exporter's file a copy of the
# metrics, no link; its scrape clean and each machine's last start (the
# clock at 08:00 UTC, the start a little after).
[ "$(said 6 "report unit")" = "inactive timer enabled active" ] || fail "the report's units: $(said 6 "report unit")"
[ "$(said 6 "report page")" = "whole _tarvel 644 _tarvel 644 " ] || fail "the report's files: $(said 6 "report page")"
[ -z "$(said 6 "report link")" ] || fail "node exporter's file is a link: $(said 6 "report link")"
[ "$(said 6 "report scrape")" = "node_textfile_scrape_error 0" ] || fail "node exporter: $(said 6 "report scrape")"
eight=$(date -u -d 2026-12-24T08:00:00 +%s)
for machine in netfs other; do
	# node exporter writes them as floating point: 1.798099233e+09.
	seconds=$(said 6 "report last $machine" | awk '{ printf "%d", $1 }')
	[ -n "$seconds" ] && [ "$seconds" -ge "$eight" ] && [ "$seconds" -lt $((eight + 600)) ] ||
		fail "node exporter's last start of $machine: '$seconds', not a little after $eight"
done
boot 7 2026-12-24T09:00:00
expect 7 "$(header "Thu, Dec 24 2026" 08)" "$(later 09)"
for share in startlogs startlogs-smb; do
	[ "$(copy 7 "$share")" = "absent none - inactive" ] || fail "boot 7, the share absent, $share: $(copy 7 "$share")"
done
boot 8 2026-12-25T08:00:00
expect 8 "$(header "Thu, Dec 24 2026" 08)" "$(later 09)" "" "$(header "Fri, Dec 25 2026" 08)"
for share in startlogs startlogs-smb; do
	[ "$(copy 8 "$share")" = "mounted whole readable inactive netfs other" ] || fail "boot 8, $share: $(copy 8 "$share")"
done
# Reinstalled: the log begun afresh, the old copies kept aside.
boot 9 2026-12-26T08:00:00
expect 9 "$(header "Sat, Dec 26 2026" 08)"
for share in startlogs startlogs-smb; do
	[ "$(copy 9 "$share")" = "mounted whole readable inactive netfs other" ] || fail "boot 9, $share: $(copy 9 "$share")"
	[ "$(said 9 "earlier $share")" = "1 kept said" ] || fail "boot 9, the old copy on $share: $(said 9 "earlier $share")"
done
echo "ok"
