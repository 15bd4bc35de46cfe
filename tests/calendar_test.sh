#!/bin/sh
# startlog's calendar: an SVG that parses as XML, with a calendar per
# machine and a square per day from its first start to its last, each
# carrying its date and its starts; nothing on standard output; and it
# draws (rendered to PNG with rsvg-convert).
#
#	calendar_test.sh STARTLOG
set -eu
startlog=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*"
	exit 1
}
header() { printf '~The Computer was started on %s at %s\r\n' "$1" "$2"; }
mkdir "$work/a" "$work/b"
{
	header "Mon, Dec 28 2026" "07:58:12 AM"
	printf '%49s%s\r\n' "" "01:30:47 PM"
	printf '\r\n'
	header "Sat, Jan 02 2027" "08:00:00 AM"
} >"$work/a/StartLog.txt"
header "Tue, Dec 22 2026" "09:00:00 AM" >"$work/b/StartLog.txt"

out=$("$startlog" --calendar="$work/c.svg" "$work/a/StartLog.txt" "lab & co=$work/b/StartLog.txt") ||
	fail "exit status $?"
[ -z "$out" ] || fail "printed: $out"
python3 - "$work/c.svg" <<'PY' || fail "the SVG"
import sys
import xml.etree.ElementTree as ET
ns = {"s": "http://www.w3.org/2000/svg"}
root = ET.parse(sys.argv[1]).getroot()
machines = {g.get("data-machine"): g for g in root.iter("{http://www.w3.org/2000/svg}g") if g.get("data-machine")}
assert list(machines) == ["a", "lab & co"], machines
days = {r.get("data-date"): int(r.get("data-starts")) for r in machines["a"].iter("{http://www.w3.org/2000/svg}rect") if r.get("data-date")}
assert sorted(days) == ["2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02"], sorted(days)
assert days["2026-12-28"] == 2 and days["2027-01-02"] == 1 and days["2026-12-30"] == 0, days
titles = [r.find("s:title", ns).text for r in machines["a"].iter("{http://www.w3.org/2000/svg}rect") if r.get("data-date")]
assert titles[0] == "2026-12-28: 2 starts", titles
b = [r for r in machines["lab & co"].iter("{http://www.w3.org/2000/svg}rect") if r.get("data-date")]
assert len(b) == 1 and b[0].get("data-starts") == "1"
PY
rsvg-convert "$work/c.svg" -o "$work/c.png" || fail "rsvg-convert"
[ "$(head -c 4 "$work/c.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "not a PNG"
echo "ok"
