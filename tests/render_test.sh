#!/bin/sh
# startlog's pictures as a person sees them: each text rendered on its own
# (rsvg-convert, DejaVu Sans) stays inside the picture and clear of every
# other text, for the sample fleet and for pictures that are hard to lay
# out: names of 30 wide letters, a log of one day, one of two months, years.
# Each picture renders whole to a PNG, and the sample's pictures are
# those startlog draws today.
#
#	render_test.sh STARTLOG SOURCE
set -eu
startlog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
	echo "FAIL: $*"
	exit 1
}
command -v rsvg-convert >/dev/null || fail "rsvg-convert is missing (librsvg2-bin)"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || fail "DejaVu Sans is missing (fonts-dejavu-core)"
header() { printf '~The Computer was started on %s at %s\r\n' "$1" "$2"; }
wide=WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
mkdir "$work/day" "$work/months"
header "Tue, Dec 22 2026" "09:00:00 AM" >"$work/day/StartLog.txt"
{
	header "Sat, Oct 31 2026" "08:00:00 AM"
	printf '\r\n'
	header "Sun, Nov 01 2026" "08:00:00 AM"
	printf '\r\n'
	header "Thu, Dec 31 2026" "11:59:59 PM"
} >"$work/months/StartLog.txt"

sample=$source/reader/sample
(cd "$sample/.." && "$startlog" --calendar="$work/fleet-calendar.svg" --calendar-hours="$work/fleet-hours.svg" sample)
# The pictures the README shows are those of the sample as it stands.
for picture in calendar hours; do
	cmp -s "$work/fleet-$picture.svg" "$sample/$picture.svg" ||
		fail "reader/sample/$picture.svg is not what startlog draws of the sample: draw it again as the README says"
done
"$startlog" --calendar="$work/day.svg" --calendar-hours="$work/day-hours.svg" "$work/day/StartLog.txt"
"$startlog" --calendar="$work/months.svg" "$work/months/StartLog.txt"
"$startlog" --calendar="$work/wide.svg" --calendar-hours="$work/wide-hours.svg" \
	"$wide=$work/months/StartLog.txt" "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm=$sample/lab-server/StartLog.txt"

for svg in "$work"/*.svg; do
	rsvg-convert "$svg" -o "$work/whole.png" || fail "$svg does not render"
	python3 - "$svg" "$work" <<'PY' || fail "$(basename "$svg")"
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

S = "{http://www.w3.org/2000/svg}"
svg, work = sys.argv[1], sys.argv[2]
root = ET.parse(svg).getroot()
_, _, width, height = (float(v) for v in root.get("viewBox").split())
name = os.path.basename(svg)
if name.startswith("wide"):
    assert width <= 1300, f"{width} units wide for names of 30 letters"
ids = [text.get("id") for text in root.iter(S + "text")]
assert len(set(ids)) == len(ids), "texts share an id"
boxes = []
for text in root.iter(S + "text"):
    png = os.path.join(work, "text.png")
    subprocess.run(["rsvg-convert", "-i", text.get("id"), svg, "-o", png], check=True)
    with open(png, "rb") as f:
        w, h = struct.unpack(">II", f.read(24)[16:24])
    size = 12 if text.get("class") in ("name", "heading") else 11
    x, y = float(text.get("x")), float(text.get("y"))
    box = (x, y - 0.76 * size, x + w, y + 0.24 * size, "".join(text.itertext()))
    assert box[0] >= 0 and box[1] >= 0 and box[2] <= width and box[3] <= height, f"{box} outside {width}x{height}"
    boxes.append(box)
boxes.sort(key=lambda b: (b[1], b[0]))
for i, a in enumerate(boxes):
    for b in boxes[i + 1:]:
        if b[1] >= a[3]:
            break
        assert a[2] <= b[0] or b[2] <= a[0], f"{a[4]!r} runs into {b[4]!r}"
PY
done
echo "ok"
