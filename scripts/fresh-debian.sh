#!/bin/sh
# A new user's first hour on a bare Debian 12: makes a minimal system with
# git alone (debootstrap --variant=minbase), clones this repository into
# it, and there runs the README's first command, its install step, its
# calendar example and its test command, checking each.  Needs root,
# debootstrap and the Debian mirror that apt here uses.
#
#	sh scripts/fresh-debian.sh [FOLDER]	the system in FOLDER, kept
#						afterwards; else in a temporary one
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
sh scripts/need.sh -m "to make a bare Debian 12" debootstrap git
mirror=$(sh scripts/mirror.sh)

if [ $# -gt 0 ]; then
	root=$1
	keep=1
else
	root=$(mktemp -d)
	keep=0
fi
mounted=""
cleanup() {
	for m in $mounted; do umount -l "$root/$m" || true; done
	[ "$keep" -eq 1 ] || rm -rf "$root"
}
trap cleanup EXIT

echo "=== a bare Debian 12 in $root, from $mirror"
debootstrap --variant=minbase --include=git bookworm "$root" "$mirror"
printf 'deb %s bookworm main\ndeb %s bookworm-updates main\n' "$mirror" "$mirror" >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q "$top" "$root/root/tarvel"
# What the tests use of the kernel: processes, devices (loop devices for
# the file-system tests), and shared memory.
for m in proc sys dev dev/pts dev/shm; do
	mkdir -p "$root/$m"
	mount --bind "/$m" "$root/$m"
	mounted="$m $mounted"
done

chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 CI="${CI:-}" /bin/sh -eu -c '
cd /root/tarvel
fail() { echo "FAIL: $*"; exit 1; }

echo "=== the first command"
sh scripts/build.sh
[ "$(wc -l <StartLog.txt)" -eq 1 ] && awk "/^~The Computer was started on .*\r\$/" StartLog.txt | grep -q . ||
	fail "StartLog.txt is not one header line: $(cat -A StartLog.txt)"

echo "=== the install"
cmake --install build --prefix /usr/local
command -v tarvel >/dev/null && command -v startlog >/dev/null || fail "tarvel and startlog are not installed"

echo "=== the calendar example"
startlog --calendar=calendar.svg reader/sample/office-pc/StartLog.txt
grep -q "<svg" calendar.svg || fail "no calendar drawn"
rm calendar.svg

echo "=== the test command"
sh scripts/test.sh
'
echo "=== the README works on a bare Debian 12"
