#!/bin/bash
# The installer under Wine, in a prefix of its own: a silent install with
# LOGDIR and SHARE, two starts of the prefix (each a boot, which starts the
# automatic services), an upgrade by a newer package and by a rebuilt one,
# a downgrade refused, and the uninstall; the system PATH after each, and
# the version of every part against project(VERSION).
#
#	msi_test.sh SOURCEDIR BINDIR MSI   (FAKETIME_LIB: libfaketime)
set -eu
source=$(realpath "$1") bin=$(realpath "$2") msi=$(realpath "$3")
: "${FAKETIME_LIB:?the path of libfaketime.so.1}"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8 TZ=UTC
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
# Wine's own commands, their noise on standard error left out.
win() { timeout 300 wine "$@" 2>>"$work/wine.err"; }
# A registry value as reg prints it, or nothing.
value() { win reg query "$1" /v "$2" /reg:64 | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
has_key() { win reg query "$1" /reg:64 >/dev/null 2>&1; }
products() { win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:64 | tr -d '\r' | grep -c 'DisplayName *REG_SZ *tarvel$' || true; }
msiexec() { local status=0; win msiexec "$@" || status=$?; echo "$status"; }
dated_lines() { if [ -f "$1" ]; then tr -d '\r' <"$1" | grep -c 'M$' || true; else echo 0; fi; }

# The package as built: nothing but type-51 custom actions (a property
# set), the old product removed before anything is installed.
msiinfo export "$msi" CustomAction | tail -n +4 | while IFS=$(printf '\t') read -r action type _; do
	[ $((type & 63)) = 51 ] || echo "custom action $action of type $type"
done >"$work/actions"
[ ! -s "$work/actions" ] || fail "$(cat "$work/actions")"
msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' | grep -q "^RemoveExistingProducts	.*	1401$" ||
	fail "RemoveExistingProducts is not at 1401"
msiinfo export "$msi" Environment | tr -d '\r' | grep -q '=-\*PATH	\[INSTALLDIR\];\[~\]	' ||
	fail "no PATH entry first in the Environment table"
msiinfo export "$msi" MsiLockPermissionsEx | tr -d '\r' | grep -q '	LOGDIR	CreateFolder	D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)' ||
	fail "the log folder is not locked to SYSTEM and Administrators"
msiinfo suminfo "$msi" | grep -q '^Template: x64;' || fail "not a package for x64"
# ErrorControl 1 (normal) with 0x8000, vital: the install fails when
# the service cannot be installed.
msiinfo export "$msi" ServiceInstall | tr -d '\r' | grep -q '	tarvel	tarvel	16	2	32769	.*LanmanWorkstation' ||
	fail "the service is not a vital automatic own process after LanmanWorkstation"

# One version: project(VERSION) is the package's, each program's resource
# and its File row, startlog's --version and the manuals' (below).
project=$(sed -n 's/^project(tarvel VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
four=$(echo "$project.0.0.0" | cut -d. -f1-4)
version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion	//p')
[ -n "$project" ] && [ "$version" = "$project" ] || fail "the package's version $version, the project's $project"
# The File table as Windows Installer compares files: NAME VERSION LANGUAGE.
files() { msiinfo export "$1" File | tr -d '\r' | awk -F'\t' 'NR > 3 && $3 ~ /\.exe$/ { print $3, $5, $6 }' | sort | tr '\n' ' '; }
want="startlog.exe $four 1033 tarvel-service.exe $four 1033 tarvel.exe $four 1033 "
[ "$(files "$msi")" = "$want" ] || fail "the programs' versions in the File table: $(files "$msi")"
# Each program's own version resource, as Explorer's Details read it.
for program in tarvel.exe startlog.exe tarvel-service.exe; do
	got=$(strings -el "$bin/$program" | awk '
		prev == "FileVersion" || prev == "ProductVersion" || prev == "ProductName" || prev == "OriginalFilename" { print prev "=" $0 }
		prev == "FileDescription" && $0 != "" { print "FileDescription" }
		{ prev = $0 }' | sort | tr '\n' ' ')
	[ "$got" = "FileDescription FileVersion=$project OriginalFilename=$program ProductName=tarvel ProductVersion=$project " ] ||
		fail "$program's version resource: $got"
	x86_64-w64-mingw32-objdump -h "$bin/$program" 2>/dev/null | grep -q ' \.rsrc ' || fail "$program has no resources"
done
# The manuals in the package say its version.
manuals() {
	mkdir -p "$work/$2" && (cd "$work/$2" && msiextract "$1" >/dev/null) || fail "$1: not extracted"
	for page in tarvel startlog tarvel-service; do
		grep -q ">tarvel $3<" "$(find "$work/$2" -name "$page.html")" || fail "$page.html of the $3 package: no version $3"
	done
}
manuals "$msi" unpacked "$project"

# A newer package, and the same rebuilt (another product code).  Made of
# these programs: their File rows keep the version the files hold, the
# manuals say the package's.
newer=$(echo "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }')
(cd "$source" && sh scripts/msi.sh "$newer" "$bin" "$source" "$work/newer.msi" &&
	sh scripts/msi.sh "$newer" "$bin" "$source" "$work/rebuilt.msi") >/dev/null 2>&1 || fail "no newer package"
[ "$(files "$work/newer.msi")" = "$want" ] || fail "the newer package's File table: $(files "$work/newer.msi")"
manuals "$work/newer.msi" unpacked-newer "$newer"

# The prefix, with \\server\startlogs a folder here.
wineboot --init </dev/null >/dev/null 2>&1
wineserver -w
mkdir -p "$work/share" "$WINEPREFIX/dosdevices/unc/server"
ln -s "$work/share" "$WINEPREFIX/dosdevices/unc/server/startlogs"
wineserver -p </dev/null >/dev/null 2>&1
win cmd /c exit </dev/null >/dev/null
computer=$(win cmd /c 'echo %COMPUTERNAME%' | tr -d '\r')
programs="$WINEPREFIX/drive_c/Program Files/tarvel"
log=$WINEPREFIX/drive_c/Logs/StartLog.txt copy=$work/share/$computer/StartLog.txt

# The system PATH as STEP left it: exactly WANT, so tarvel's folder on it
# once and first while installed, not at all once removed, and never an
# empty entry (a console then finds no program on PATH).  And startlog
# found by a new console, or (gone) not.
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
path_before=$(value "$environment" PATH)
entry='C:\Program Files\tarvel\'
path_is() {
	local got
	got=$(value "$environment" PATH)
	case ";$got;" in *';;'*) fail "$1: an empty entry on PATH: $got" ;; esac
	[ "$got" = "$2" ] || fail "$1: PATH $got, not $2"
	got=$(win cmd /c 'startlog --version' </dev/null | tr -d '\r')
	if [ "$2" = "$path_before" ]; then
		[ "$got" = "" ] || fail "$1: startlog still found in a new console: $got"
	else
		[ "$got" = "startlog $project" ] || fail "$1: startlog on PATH in a new console: $got"
	fi
}
case ";$path_before;" in *';;'*|*tarvel*) fail "Wine's own PATH: $path_before" ;; esac

status=$(msiexec /i "$(winepath -w "$msi")" /qn 'LOGDIR=C:\Logs' 'SHARE=\\server\startlogs')
[ "$status" = 0 ] || fail "install: exit $status"
for program in tarvel.exe startlog.exe tarvel-service.exe tarvel.html startlog.html tarvel-service.html License.txt; do
	[ -f "$programs/$program" ] || fail "not installed: $program"
done
path_is install "$entry;$path_before"
for policy in tarvel.admx en-US/tarvel.adml; do
	cmp -s "$source/dist/windows/$policy" "$programs/PolicyDefinitions/$policy" ||
		fail "the policy template's $policy is not installed"
done
[ -d "$WINEPREFIX/drive_c/Logs" ] || fail "no log folder made"
[ ! -e "$log" ] || fail "the install logged a start"
service='HKLM\System\CurrentControlSet\Services\tarvel'
[ "$(value "$service" Start)" = 0x2 ] || fail "the service does not start automatically"
image=$(value "$service" ImagePath)
case $image in *'\tarvel-service.exe'*) ;; *) fail "the service's image: $image" ;; esac
[ "$(value "$service" ObjectName)" = LocalSystem ] || fail "the service is not LocalSystem's"
# Vital is the installer's: the service's own error control is normal.
[ "$(value "$service" ErrorControl)" = 0x1 ] || fail "the service's error control: $(value "$service" ErrorControl)"
settings='HKLM\Software\tarvel'
[ "$(value "$settings" LOGDIR)" = 'C:\Logs\' ] && [ "$(value "$settings" SHARE)" = '\\server\startlogs' ] ||
	fail "settings: LOGDIR $(value "$settings" LOGDIR), SHARE $(value "$settings" SHARE)"
[ "$(products)" = 1 ] || fail "$(products) products installed"

# A start of the prefix at a Unix time ("": the real clock): Wine's boot
# starts the automatic services, the clock frozen for them too.  Waits for the log to gain a
# line, then looks at the share and the event, which is EVENT's, with the
# share's copy as the log, or as it was.
boot() {
	local lines=$1 epoch=$2 event=$3 events=$work/events.$1
	wineserver -k
	wineserver -w
	wineserver -p </dev/null >/dev/null 2>&1
	local clock="LD_PRELOAD=$FAKETIME_LIB FAKETIME_FMT=%s FAKETIME=$epoch"
	[ -n "$epoch" ] || clock=
	env $clock WINEDEBUG=+eventlog timeout 60 wine cmd /c exit </dev/null >/dev/null 2>"$events" || true
	for _ in $(seq 1 150); do
		[ "$(dated_lines "$log")" -ge "$lines" ] && grep -q 'ReportEventW (' "$events" && break
		sleep 0.2
	done
	sleep 1
	[ "$(dated_lines "$log")" = "$lines" ] || fail "start $lines: $(dated_lines "$log") lines in the log"
	got=$(cd "$work/share" && find . | LC_ALL=C sort | tr '\n' ' ')
	local want=". ./$computer ./$computer/StartLog.txt "
	[ "$event" != 0xc000000b ] || want=". ./$computer "
	[ "$got" = "$want" ] || fail "start $lines: the share holds $got"
	case $event in
	0x40000002) cmp -s "$log" "$copy" || fail "start $lines: the share's copy is not the log" ;;
	*) cmp -s "$work/copy.before" "$copy" || fail "start $lines: the share's copy was written" ;;
	esac
	grep -q "ReportEventW .*,0x[0-9a-f]*,0x0000,$event," "$events" && grep -q 'ReportEventW L"C:\\\\Logs"' "$events" ||
		fail "start $lines: no event $event: $(grep ReportEventW "$events")"
}
boot 1 "$(date -d '2026-12-24 08:00:00' +%s)" 0x40000002
grep -qF 'ReportEventW L"\\\\server\\startlogs\\'"$computer"'\\StartLog.txt"' "$work/events.1" ||
	fail "the event does not name the copy: $(grep ReportEventW "$work/events.1")"
boot 2 "$(date -d '2026-12-24 12:00:00' +%s)" 0x40000002

# The upgrade: one product, its settings and its service kept; a rebuilt
# package of that version replaces it; an older one is refused.
status=$(msiexec /i "$(winepath -w "$work/newer.msi")" /qn)
[ "$status" = 0 ] || fail "upgrade: exit $status"
[ "$(products)" = 1 ] || fail "after the upgrade, $(products) products"
[ "$(value "$settings" LOGDIR)" = 'C:\Logs\' ] && [ "$(value "$settings" SHARE)" = '\\server\startlogs' ] ||
	fail "upgrade lost the settings: LOGDIR $(value "$settings" LOGDIR), SHARE $(value "$settings" SHARE)"
[ "$(value "$service" Start)" = 0x2 ] || fail "upgrade lost the service"
path_is upgrade "$entry;$path_before"
for page in tarvel startlog tarvel-service; do
	grep -q ">tarvel $newer<" "$programs/$page.html" || fail "upgrade: $page.html is not the newer package's"
done
# A value on the command line wins over the one kept.
status=$(msiexec /i "$(winepath -w "$work/rebuilt.msi")" /qn 'SHARE=\\server\elsewhere' SHAREWAIT=2)
[ "$status" = 0 ] && [ "$(products)" = 1 ] || fail "a rebuilt package: exit $status, $(products) products"
[ "$(value "$settings" LOGDIR)" = 'C:\Logs\' ] && [ "$(value "$settings" SHARE)" = '\\server\elsewhere' ] ||
	fail "SHARE given anew: LOGDIR $(value "$settings" LOGDIR), SHARE $(value "$settings" SHARE)"
[ "$(value "$settings" SHAREWAIT)" = 2 ] || fail "SHAREWAIT given: $(value "$settings" SHAREWAIT)"
path_is reinstall "$entry;$path_before"
# The service reads its settings at every start: set back as an admin would.
win reg add "$settings" /v SHARE /t REG_SZ /d '\\server\startlogs' /f /reg:64 >/dev/null
status=$(msiexec /i "$(winepath -w "$msi")" /qn)
[ "$status" != 0 ] && [ "$(products)" = 1 ] || fail "the older package over the newer: exit $status, $(products) products"
path_is "the older package refused" "$entry;$path_before"
[ "$(dated_lines "$log")" = 2 ] || fail "an install logged a start"

# A longer copy that begins with this log, a clone's, stays.
{
	cat "$log"
	printf '\r\n~The Computer was started on Fri, Dec 25 2026 at 09:00:00 AM\r\n'
	printf '\r\n~The Computer was started on Sat, Dec 26 2026 at 09:00:00 AM\r\n'
} >"$copy"
cp "$copy" "$work/copy.before"
boot 3 "$(date -d '2026-12-25 09:00:00' +%s)" 0x40000003
# A file in the machine folder's place is no folder: refused, an error.
rm -r "$work/share/$computer"
printf 'not a folder' >"$work/share/$computer"
cp "$work/share/$computer" "$work/copy.before"
copy=$work/share/$computer
boot 4 "$(date -d '2026-12-25 10:00:00' +%s)" 0xc000000b
rm "$copy"
copy=$work/share/$computer/StartLog.txt
boot 5 "$(date -d '2026-12-25 11:00:00' +%s)" 0x40000002
# A share out of reach for SHAREWAIT seconds: the start logged, a warning.
# On the real clock: Wine makes a wait's end from the client's clock and
# the server waits for it by its own.
win reg add "$settings" /v SHARE /t REG_SZ /d '\\nowhere\startlogs' /f /reg:64 >/dev/null
cp "$copy" "$work/copy.before"
boot 6 "" 0x80000004
grep -q 'ReportEventW L"2"' "$work/events.6" || fail "the warning does not say how long: $(grep ReportEventW "$work/events.6")"

status=$(msiexec /x "$(winepath -w "$work/rebuilt.msi")" /qn)
[ "$status" = 0 ] || fail "uninstall: exit $status"
left=$(find "$programs" -type f 2>/dev/null | wc -l)
[ "$left" = 0 ] || fail "uninstall left $left program files"
! has_key "$service" || fail "uninstall left the service"
! has_key "$settings" || fail "uninstall left the settings"
! has_key 'HKLM\System\CurrentControlSet\Services\EventLog\Application\tarvel' || fail "uninstall left the event source"
path_is uninstall "$path_before"
[ "$(products)" = 0 ] || fail "uninstall left $(products) products"
[ "$(dated_lines "$log")" = 6 ] && cmp -s "$work/copy.before" "$copy" || fail "the log and its copy are not kept"

[ "$failed" = 0 ] || { echo "$failed checks failed"; exit 1; }
echo ok
