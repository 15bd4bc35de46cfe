#!/bin/sh
# Builds the Debian package from a copy of the source, as dpkg-buildpackage
# does on a clean clone, and checks it: lintian reports no errors and no
# warnings; the files land where Debian puts them, binaries stripped, the
# manuals compressed and what the README links not; the unit is enabled on install and never started,
# the copy's template shipped with no instance enabled.
# Exits 77 (skipped) where the packaging tools are missing.
#
#	package_test.sh SOURCE_DIR
set -eu
source=$1
for tool in dpkg-buildpackage dh lintian; do
	command -v "$tool" >/dev/null || {
		echo "SKIP: $tool is missing (Debian packages dpkg-dev, debhelper, lintian)"
		exit 77
	}
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*"
	exit 1
}

echo "a copy of the source"
mkdir "$work/tarvel"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
	git -C "$source" ls-files -z --cached --others --exclude-standard |
		(cd "$source" && xargs -0 cp --parents -t "$work/tarvel")
else
	(cd "$source" && tar -cf - --exclude='./build*' --exclude=./.git .) | (cd "$work/tarvel" && tar -xf -)
fi

echo "dpkg-buildpackage (its tests ran before this one: nocheck)"
(cd "$work/tarvel" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
	{ tail -30 "$work/build.log"; fail "dpkg-buildpackage"; }
! grep -B2 -A8 'CMake Warning' "$work/build.log" || fail "CMake warns in the package build"
deb=$(ls "$work"/tarvel_*.deb)
ls "$work"/tarvel-dbgsym_*.deb >/dev/null || fail "no -dbgsym package"

echo "lintian"
lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

echo "the files"
expected="etc/tarvel/report.conf
lib/systemd/system/tarvel-copy@.service
lib/systemd/system/tarvel-report@.service
lib/systemd/system/tarvel-report@.timer
lib/systemd/system/tarvel.service
usr/bin/startlog
usr/bin/tarvel
usr/lib/sysusers.d/tarvel.conf
usr/libexec/tarvel/attrib
usr/libexec/tarvel/command
usr/libexec/tarvel/copylog
usr/libexec/tarvel/publishmetrics
usr/share/bash-completion/completions/startlog
usr/share/bash-completion/completions/tarvel
usr/share/doc/tarvel/HACKING.md
usr/share/doc/tarvel/README.md
usr/share/doc/tarvel/bench/results/cost.png
usr/share/doc/tarvel/bench/results/results.md
usr/share/doc/tarvel/changelog.gz
usr/share/doc/tarvel/copyright
usr/share/doc/tarvel/dist/autoexec.bat
usr/share/doc/tarvel/dist/tarvel-start.cmd
usr/share/doc/tarvel/docs/windows.md
usr/share/doc/tarvel/examples/tarvel.rules.yml
usr/share/doc/tarvel/reader/sample/calendar.png
usr/share/doc/tarvel/reader/sample/hours.png
usr/share/doc/tarvel/reader/sample/report.png
usr/share/man/man1/startlog.1.gz
usr/share/man/man1/tarvel.1.gz
usr/share/man/man8/copylog.8.gz"
# The report timer's settings are the admin's: an upgrade keeps them.
dpkg-deb -I "$deb" conffiles 2>/dev/null | grep -qx /etc/tarvel/report.conf ||
	fail "/etc/tarvel/report.conf is no conffile"
packed=$(dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort)
[ "$packed" = "$expected" ] || fail "packaged files:
$packed"
dpkg-deb -x "$deb" "$work/root"
for program in usr/bin/tarvel usr/bin/startlog usr/libexec/tarvel/attrib usr/libexec/tarvel/command usr/libexec/tarvel/copylog \
	usr/libexec/tarvel/publishmetrics; do
	file "$work/root/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
head -1 "$work/root/usr/share/doc/tarvel/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
	fail "copyright is not machine-readable"
grep -qx "ExecStart=/usr/bin/tarvel" "$work/root/lib/systemd/system/tarvel.service" || fail "ExecStart"
grep -qx "ExecStart=/usr/libexec/tarvel/copylog /var/log/tarvel/StartLog.txt %f %H" \
	"$work/root/lib/systemd/system/tarvel-copy@.service" || fail "the copy's ExecStart"

python3 "$(dirname "$0")/links.py" "$work/root/usr/share/doc/tarvel/README.md" ||
	fail "the README's links do not resolve in the package"

echo "the unit: enabled on install, never started"
dpkg-deb -e "$deb" "$work/control"
grep -q "deb-systemd-helper enable 'tarvel.service'" "$work/control/postinst" || fail "the unit is not enabled"
if grep -q 'deb-systemd-invoke' "$work/control/postinst"; then
	fail "the unit is started or restarted on install"
fi
# No share is named until the administrator names one.
if grep -q "tarvel-copy\|tarvel-report" "$work/control/postinst"; then
	fail "an instance of the copy or the report is enabled on install"
fi
grep -q "systemd-sysusers.*tarvel.conf" "$work/control/postinst" || fail "the report's user is not made on install"
echo "ok"
