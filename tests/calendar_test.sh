#!/bin/sh
# startlog's pictures, parsed as XML: the calendar's shared columns, its
# scale, days without a log, its frame, year blocks, the fleet's row,
# totals and tooltips; the hours of the week; and logs that cannot be read
# twice refused.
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
time_line() { printf '%49s%s\r\n' "" "$1"; }
mkdir "$work/a" "$work/b" "$work/c"
{
	header "Mon, Dec 28 2026" "07:58:12 AM"
	time_line "01:30:47 PM"
	printf '\r\n'
	header "Sat, Jan 02 2027" "08:00:00 AM"
} >"$work/a/StartLog.txt"
{
	header "Tue, Dec 22 2026" "09:00:00 AM"
	printf '\r\n'
	header "Wed, Dec 23 2026" "01:00:00 AM"
	for t in "02:00:00 AM" "03:00:00 AM" "04:00:00 AM" "05:00:00 AM"; do time_line "$t"; done
	printf '\r\n'
	header "Thu, Dec 24 2026" "11:00:00 PM"
	time_line "11:10:00 PM"
	time_line "11:20:00 PM"
} >"$work/b/StartLog.txt"
{
	header "Tue, Jul 01 2025" "10:00:00 AM"
	printf '\r\n'
	header "Fri, Jan 01 2027" "10:00:00 AM"
} >"$work/c/StartLog.txt"

draw() {
	out=$("$startlog" "$@") || fail "startlog $*: exit status $?"
	[ -z "$out" ] || fail "startlog $*: printed $out"
}
draw --calendar="$work/two.svg" --calendar-hours="$work/hours.svg" "$work/a/StartLog.txt" "lab & co=$work/b/StartLog.txt"
draw --calendar="$work/december.svg" --since=2026-12-01 --until=2026-12-31 "$work/a/StartLog.txt" "$work/b/StartLog.txt"
draw --calendar="$work/since.svg" --since=2026-12-20 "$work/a/StartLog.txt"
draw --calendar="$work/years.svg" "$work/c/StartLog.txt" "$work/a/StartLog.txt"

python3 - "$work" <<'PY' || fail "the SVG"
import os
import sys
import xml.etree.ElementTree as ET

S = "{http://www.w3.org/2000/svg}"
work = sys.argv[1]


def load(name):
    return ET.parse(os.path.join(work, name)).getroot()


def groups(root, key):
    return [g for g in root.iter(S + "g") if g.get(key) is not None]


def days(group):
    """A group's day squares by date, each date once."""
    cells = {}
    for rect in group.iter(S + "rect"):
        if rect.get("data-date"):
            assert rect.get("data-date") not in cells, rect.get("data-date")
            cells[rect.get("data-date")] = rect
    return cells


def texts(root):
    return ["".join(t.itertext()) for t in root.iter(S + "text")]


def frame(first, last):
    import datetime
    a, b = datetime.date.fromisoformat(first), datetime.date.fromisoformat(last)
    return [(a + datetime.timedelta(n)).isoformat() for n in range((b - a).days + 1)]


# Two machines on one axis, the fleet's row on top.
root = load("two.svg")
assert root.get("viewBox") and root.get("width") is None and root.get("height") is None
machines = {g.get("data-machine"): days(g) for g in groups(root, "data-machine")}
assert list(machines) == ["a", "lab & co"], list(machines)
[fleet] = groups(root, "data-fleet")
assert fleet.get("data-machine") is None and fleet.get("data-fleet") == "2"
fleet = days(fleet)
span = frame("2026-12-22", "2027-01-02")
for cells in list(machines.values()) + [fleet]:
    assert sorted(cells) == span, sorted(cells)
for date in span:
    xs = {float(cells[date].get("x")) for cells in list(machines.values()) + [fleet]}
    assert len(xs) == 1, (date, xs)
a, b = machines["a"], machines["lab & co"]
# Days outside a log are no log, not no start.
for date in frame("2026-12-22", "2026-12-27"):
    assert a[date].get("data-log") == "none" and a[date].get("data-starts") is None, date
for date in frame("2026-12-25", "2027-01-02"):
    assert b[date].get("data-log") == "none", date
assert a["2026-12-30"].get("data-starts") == "0" and a["2026-12-30"].get("data-log") is None
# The scale is fixed: 1, 2, 3-4, 5 and more, the darkest where 5 is reached.
steps = {"2026-12-28": ("a", "2", "s2"), "2026-12-30": ("a", "0", "s0"), "2027-01-02": ("a", "1", "s1"),
         "2026-12-22": ("lab & co", "1", "s1"), "2026-12-23": ("lab & co", "5", "s4"),
         "2026-12-24": ("lab & co", "3", "s3")}
for date, (machine, starts, step) in steps.items():
    rect = machines[machine][date]
    assert (rect.get("data-starts"), rect.get("class")) == (starts, step), (machine, date, rect.attrib)
# The fleet counts machines started, not starts.
started = {date: int(rect.get("data-machines")) for date, rect in fleet.items()}
assert started["2026-12-23"] == 1 and started["2026-12-28"] == 1 and started["2026-12-29"] == 0, started
assert sum(started.values()) == 5, started
# Tooltips name the machine, the weekday, and the start times.
assert a["2026-12-28"].find(S + "title").text == "a, Mon 2026-12-28: 2 starts \u2014 07:58 13:30"
assert a["2026-12-29"].find(S + "title").text == "a, Tue 2026-12-29: no start"
assert b["2026-12-23"].find(S + "title").text.endswith("5 starts \u2014 01:00 02:00 03:00 04:00 05:00")
assert fleet["2026-12-28"].find(S + "title").text == "Fleet, Mon 2026-12-28: 1 of 2 machines started"
# Totals beside each name; the legend once, every range in it.
words = texts(root)
assert "3 starts on 2 days, Dec 28 2026 \u2013 Jan 2 2027, busiest Dec 28 2026 (2)" in words, words
assert "9 starts on 3 days, Dec 22 2026 \u2013 Dec 24 2026, busiest Dec 23 2026 (5)" in words, words
assert words.count("Starts a day:") == 1
for word in ("no log", "0", "1", "2", "3\u20134", "5+"):
    assert word in words, word
legend = [r for r in root.iter(S + "rect") if r.get("data-date") is None and r.find(S + "title") is not None]
assert any(r.find(S + "title").text == "3\u20134 starts a day" for r in legend)

# --since and --until set the frame, whatever the logs hold.
root = load("december.svg")
for g in groups(root, "data-machine"):
    assert sorted(days(g)) == frame("2026-12-01", "2026-12-31"), g.get("data-machine")
b = days(groups(root, "data-machine")[1])
assert b["2026-12-01"].get("data-log") == "none" and b["2026-12-22"].get("data-starts") == "1"
root = load("since.svg")
assert sorted(days(groups(root, "data-machine")[0])) == frame("2026-12-20", "2027-01-02")

# Past 366 days, a block a calendar year, each January to December.
root = load("years.svg")
c, a = (days(g) for g in groups(root, "data-machine"))
assert sorted(c) == frame("2025-07-01", "2027-01-02") and sorted(a) == sorted(c)
assert {"2025", "2026", "2027"} <= set(texts(root))
assert float(c["2026-01-01"].get("x")) == float(c["2027-01-01"].get("x")), "each year from its first week"
assert float(c["2025-07-01"].get("x")) > float(c["2026-01-01"].get("x"))
assert float(c["2026-07-01"].get("y")) > float(c["2025-07-01"].get("y"))
assert c["2026-03-01"].get("data-starts") == "0" and a["2026-03-01"].get("data-log") == "none"

# The hours of the week: the fleet's sums first, then each machine.
root = load("hours.svg")
gs = [g for g in root if g.tag == S + "g"]
assert gs[0].get("data-fleet") == "2" and [g.get("data-machine") for g in gs[1:]] == ["a", "lab & co"]
weeks = []
for g in gs:
    cells = {(r.get("data-weekday"), int(r.get("data-hour"))): int(r.get("data-starts"))
             for r in g.iter(S + "rect") if r.get("data-hour") is not None}
    assert len(cells) == 7 * 24 and {d for d, _ in cells} == {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}
    weeks.append(cells)
fleet, a, b = weeks
assert a[("Mon", 7)] == 1 and a[("Mon", 13)] == 1 and a[("Sat", 8)] == 1 and sum(a.values()) == 3
assert b[("Thu", 23)] == 3 and b[("Wed", 1)] == 1 and sum(b.values()) == 9
assert all(fleet[k] == a[k] + b[k] for k in fleet)
assert "9 starts, 0 at weekends, 8 at night (22:00\u201306:00)" in texts(root), texts(root)
PY

# A log that cannot be read twice is refused, and nothing is drawn.
for input in - /dev/stdin; do
	if cat "$work/a/StartLog.txt" | "$startlog" --calendar="$work/pipe.svg" "$input" 2>"$work/err"; then
		fail "$input, a pipe: drawn"
	fi
	grep -q "twice" "$work/err" || fail "$input: $(cat "$work/err")"
	[ ! -e "$work/pipe.svg" ] || fail "$input: a picture was left"
done
echo "ok"
