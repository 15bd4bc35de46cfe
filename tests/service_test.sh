#!/bin/bash
# The service under Wine, installed by the package in a prefix of its own,
# each case a boot at a frozen time: a LOGDIR that is missing, SHARE
# settings that are no folder's path, the policy key over the installed
# one, links a machine plants in the share, and a machine installed again
# from scratch whose old copy is set aside and still read.
#
#	service_test.sh MSI STARTLOG   (FAKETIME_LIB: libfaketime)
set -eu
msi=$(realpath "$1") startlog=$(realpath "$2")
: "${FAKETIME_LIB:?the path of libfaketime.so.1}"
[ -f "$msi" ] || { echo "no package: cmake --build --preset windows --target msi"; exit 77; }
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8 TZ=UTC
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
win() { timeout 300 wine "$@" 2>>"$work/wine.err"; }
msiexec() { local status=0; win msiexec "$@" || status=$?; echo "$status"; }
dated_lines() { if [ -f "$1" ]; then tr -d '\r' <"$1" | grep -c 'M$' || true; else echo 0; fi; }
settings='HKLM\Software\tarvel' policy='HKLM\Software\Policies\tarvel'
set_value() { win reg add "$1" /v "$2" /t "$3" /d "$4" /f /reg:64 >/dev/null; }
# A path as Wine's trace writes a string: each backslash doubled.
traced() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'; }

wineboot --init </dev/null >/dev/null 2>&1
wineserver -w
# \\server\startlogs and \\server\policy, folders here.
mkdir -p "$work/share" "$work/policy" "$work/outside" "$WINEPREFIX/dosdevices/unc/server"
ln -s "$work/share" "$WINEPREFIX/dosdevices/unc/server/startlogs"
ln -s "$work/policy" "$WINEPREFIX/dosdevices/unc/server/policy"
wineserver -p </dev/null >/dev/null 2>&1
win cmd /c exit </dev/null >/dev/null
computer=$(win cmd /c 'echo %COMPUTERNAME%' | tr -d '\r')
logs=$WINEPREFIX/drive_c/Logs log=$WINEPREFIX/drive_c/Logs/StartLog.txt
folder=$work/share/$computer copy=$work/share/$computer/StartLog.txt
install() {
	local status
	status=$(msiexec /i "$(winepath -w "$msi")" /qn "$@")
	[ "$status" = 0 ] || fail "install $*: exit $status"
}
install 'LOGDIR=C:\Logs' 'SHARE=\\server\startlogs'

# A start of the prefix (Wine's boot starts the automatic services) at
# a day of December 2026 and an hour, the clock frozen; waits for the
# service's event, traced in $work/events.NAME.
starts=0
boot() {
	local name=$1 events=$work/events.$1
	starts=$((starts + 1))
	wineserver -k
	wineserver -w
	wineserver -p </dev/null >/dev/null 2>&1
	# File times as they are: libfaketime would give every file the frozen
	# time, and no temporary file would be a minute old.
	env LD_PRELOAD="$FAKETIME_LIB" NO_FAKE_STAT=1 FAKETIME_FMT=%s FAKETIME="$(date -d "2026-12-$2 $3:00:00" +%s)" \
		WINEDEBUG=+eventlog timeout 60 wine cmd /c exit </dev/null >/dev/null 2>"$events" || true
	for _ in $(seq 1 150); do
		grep -q 'ReportEventW (' "$events" && break
		sleep 0.2
	done
	sleep 1
}
# Whether the start NAME wrote the event ID (severity and number).
event_is() { grep -q "ReportEventW .*,0x[0-9a-f]*,0x0000,$2," "$work/events.$1"; }
# Whether one of its strings holds TEXT.
says() { grep 'ReportEventW L"' "$work/events.$1" | grep -qF -- "$(traced "$2")"; }
events() { grep ReportEventW "$work/events.$1" | tr '\n' ' '; }

boot first 24 08
[ "$(dated_lines "$log")" = 1 ] && cmp -s "$log" "$copy" && event_is first 0x40000002 ||
	fail "the first start: $(dated_lines "$log") lines, $(events first)"

# SHARE that is no folder's path: the start logged, the copy refused, the
# event naming the setting and its value.  TYPE VALUE WHAT-THE-EVENT-SAYS.
cp "$copy" "$work/copy.before"
hour=8
while IFS='|' read -r type value said; do
	hour=$((hour + 1))
	set_value "$settings" SHARE "$type" "$value"
	boot "share-$type-$hour" 24 "$hour"
	[ "$(dated_lines "$log")" = "$starts" ] || fail "SHARE $type $value: the start was not logged"
	cmp -s "$work/copy.before" "$copy" || fail "SHARE $type $value: the copy was written"
	event_is "share-$type-$hour" 0xc000000d && says "share-$type-$hour" "$said" ||
		fail "SHARE $type $value: $(events "share-$type-$hour")"
done <<'EOF'
REG_MULTI_SZ|\\server\startlogs\0\\server\other|SHARE (REG_MULTI_SZ) "\\server\startlogs" "\\server\other" in HKEY_LOCAL_MACHINE\Software\tarvel
REG_SZ|startlogs|SHARE (REG_SZ) "startlogs"
REG_SZ|\\server|SHARE (REG_SZ) "\\server"
REG_SZ|C:Logs|SHARE (REG_SZ) "C:Logs"
REG_SZ|\\server\startlogs\..\..|SHARE (REG_SZ) "\\server\startlogs\..\.."
REG_DWORD|7|SHARE (REG_DWORD) 7
EOF
set_value "$settings" SHARE REG_SZ '\\server\startlogs'

# The policy's value wins over the installed one: the copy lands on the
# policy's share, the other left as it was.
set_value "$policy" SHARE REG_SZ '\\server\policy'
boot policy 25 07
cmp -s "$log" "$work/policy/$computer/StartLog.txt" && event_is policy 0x40000002 &&
	says policy "\\\\server\\policy\\$computer\\StartLog.txt" || fail "the policy's SHARE: $(events policy)"
cmp -s "$work/copy.before" "$copy" || fail "the policy's SHARE: the installed share's copy was written"
# A drive's folder is a share too.
mkdir "$work/drive"
set_value "$policy" SHARE REG_SZ "$(winepath -w "$work/drive" 2>/dev/null)"
boot drive 25 08
cmp -s "$log" "$work/drive/$computer/StartLog.txt" && event_is drive 0x40000002 || fail "a drive's SHARE: $(events drive)"
# An empty SHARE of the policy's: no copy, though the installed key has one.
set_value "$policy" SHARE REG_SZ ''
boot policy-empty 25 09
event_is policy-empty 0x40000001 && [ "$(dated_lines "$log")" = "$starts" ] ||
	fail "the policy's empty SHARE: $(events policy-empty)"
cmp -s "$work/copy.before" "$copy" || fail "the policy's empty SHARE: the copy was written"

# A missing LOGDIR, and its parent, made: the start logged there.
set_value "$policy" LOGDIR REG_EXPAND_SZ '%SystemDrive%\Fresh\Logs\'
boot logdir 25 10
[ "$(dated_lines "$WINEPREFIX/drive_c/Fresh/Logs/StartLog.txt")" = 1 ] && event_is logdir 0x40000001 &&
	says logdir 'C:\Fresh\Logs' || fail "a missing LOGDIR: $(events logdir)"
# One that cannot be made: the event names LOGDIR, its value, the reason.
printf 'a file' >"$WINEPREFIX/drive_c/Blocked"
set_value "$policy" LOGDIR REG_SZ 'C:\Blocked\Logs'
boot logdir-blocked 25 11
event_is logdir-blocked 0xc000000a && says logdir-blocked 'LOGDIR C:\Blocked\Logs: the folder could not be made' ||
	fail "a LOGDIR that cannot be made: $(events logdir-blocked)"
# One of no string's type: no start, the event naming it where it was.
before=$(dated_lines "$log")
set_value "$policy" LOGDIR REG_DWORD 5
boot logdir-number 25 12
event_is logdir-number 0xc000000c &&
	says logdir-number 'LOGDIR (REG_DWORD) 5 in HKEY_LOCAL_MACHINE\Software\Policies\tarvel' ||
	fail "a LOGDIR that is a number: $(events logdir-number)"
[ "$(dated_lines "$log")" = "$before" ] || fail "a LOGDIR that is a number: a start logged in C:\Logs"
win reg delete "$policy" /f /reg:64 >/dev/null
starts=$(dated_lines "$log")

# Links planted in the machine's folder lead nowhere: a dead copy's
# temporary file that is a link to a file outside the share, and the
# copy itself one.
printf 'precious\n' >"$work/outside/precious"
printf 'kept\n' >"$work/outside/kept"
ln -s "$work/outside/precious" "$folder/StartLog-aaaaaaaaaaaa.tmp"
touch -h -d '2026-12-01' "$work/outside/precious" "$folder/StartLog-aaaaaaaaaaaa.tmp"
rm "$copy"
cp "$work/copy.before" "$work/outside/kept"
ln -s "$work/outside/kept" "$copy"
boot links 26 08
[ "$(cat "$work/outside/precious" 2>/dev/null)" = precious ] || fail "a planted temporary link: its target was removed"
cmp -s "$work/copy.before" "$work/outside/kept" || fail "a copy that is a link: its target was written"
[ -f "$copy" ] && [ ! -L "$copy" ] && cmp -s "$log" "$copy" || fail "a copy that is a link: not replaced by the log"
event_is links 0x40000002 || event_is links 0x80000005 || fail "links in the folder: $(events links)"
rm -f "$folder/StartLog-aaaaaaaaaaaa.tmp" && rm -rf "$folder/earlier"

# The machine's folder itself a link to a folder outside: nothing written
# there, an error.
mv "$folder" "$work/folder.kept"
mkdir "$work/outside/folder"
ln -s "$work/outside/folder" "$folder"
boot folder-link 26 09
[ -z "$(ls -A "$work/outside/folder")" ] || fail "a machine folder that is a link: written into: $(ls -A "$work/outside/folder")"
event_is folder-link 0xc000000b && says folder-link "\\\\server\\startlogs\\$computer\\StartLog.txt" &&
	says folder-link "\\\\server\\startlogs\\$computer: " ||
	fail "a machine folder that is a link: $(events folder-link)"
rm "$folder" && mv "$work/folder.kept" "$folder"
boot mended 26 10
cmp -s "$log" "$copy" && event_is mended 0x40000002 || fail "the folder back: $(events mended)"

# A copy there that this log does not begin with, another machine's, and
# no earlier/ to keep it in: earlier/ a link to a folder outside, then a
# folder already holding the 16 set-aside logs kept.  Nothing written
# outside, the copy as it was, an error naming earlier.
cp "$copy" "$work/copy.mine"
printf '\r\nThe Computer was started on Mon, Dec 21 2026 at 07:00:00 AM\r\n' >"$copy"
cp "$copy" "$work/copy.before"
mkdir "$work/outside/earlier"
ln -s "$work/outside/earlier" "$folder/earlier"
boot earlier-link 26 11
[ -z "$(ls -A "$work/outside/earlier")" ] || fail "earlier/ a link: written into: $(ls -A "$work/outside/earlier")"
cmp -s "$work/copy.before" "$copy" || fail "earlier/ a link: the old copy was replaced"
event_is earlier-link 0xc000000b && says earlier-link "\\\\server\\startlogs\\$computer\\earlier: " ||
	fail "earlier/ a link: $(events earlier-link)"
rm "$folder/earlier" && mkdir "$folder/earlier"
for n in $(seq 10 25); do
	printf '\r\nThe Computer was started on Sun, Dec %d 2026 at 07:00:00 AM\r\n' "$((n - 9))" \
		>"$folder/earlier/StartLog-0000000000$n.txt"
done
boot earlier-full 26 12
[ "$(find "$folder/earlier" -type f | wc -l)" = 16 ] && cmp -s "$work/copy.before" "$copy" ||
	fail "16 set aside: $(find "$folder/earlier" -type f | wc -l) there, the copy replaced"
event_is earlier-full 0xc000000b && says earlier-full "holds 16" || fail "16 set aside: $(events earlier-full)"
rm -r "$folder/earlier"
cp "$work/copy.mine" "$copy"
boot earlier-mended 26 13
cmp -s "$log" "$copy" && event_is earlier-mended 0x40000002 && [ ! -e "$folder/earlier" ] ||
	fail "the copy back: $(events earlier-mended)"

# Installed again from scratch, as a new disk: the log begins afresh, the
# old copy is set aside in earlier/, a warning names it, and the reader
# counts every start the machine ever logged.
status=$(msiexec /x "$(winepath -w "$msi")" /qn)
[ "$status" = 0 ] || fail "uninstall: exit $status"
before=$(dated_lines "$copy")
cp "$copy" "$work/copy.before"
rm -f "$log"
install 'SHARE=\\server\startlogs'
logdir=$(win reg query "$settings" /v LOGDIR /reg:64 | tr -d '\r' | sed -n 's/^ *LOGDIR *REG_SZ *C:\\//p' | tr '\\' /)
log=$WINEPREFIX/drive_c/${logdir%/}/StartLog.txt
boot reinstalled 27 08
[ "$(dated_lines "$log")" = 1 ] && cmp -s "$log" "$copy" || fail "after the reinstall: the copy is not the new log"
set_aside=$(find "$folder/earlier" -type f 2>/dev/null | tr '\n' ' ')
case $set_aside in
"$folder"/earlier/StartLog-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].txt' ') ;;
*) fail "set aside: $set_aside" ;;
esac
set_aside=${set_aside% }
cmp -s "$work/copy.before" "$set_aside" || fail "the set-aside file is not the old copy"
event_is reinstalled 0x80000005 && says reinstalled "\\\\server\\startlogs\\$computer\\StartLog.txt" &&
	says reinstalled "\\\\server\\startlogs\\$computer\\earlier\\$(basename "$set_aside")" ||
	fail "after the reinstall: $(events reinstalled)"
boot again 27 09
event_is again 0x40000002 && [ "$(find "$folder/earlier" -type f | wc -l)" = 1 ] ||
	fail "the next start set aside again: $(events again)"
total=$((before + 2))
counted=$("$startlog" --machines --format=csv "$work/share" 2>"$work/startlog.err" |
	awk -F, -v machine="$computer" '$1 == machine { print $4 }')
[ "$counted" = "$total" ] || fail "startlog counts ${counted:-no} starts of $total: $(cat "$work/startlog.err")"

[ "$failed" = 0 ] || { echo "$failed checks failed"; exit 1; }
echo ok
