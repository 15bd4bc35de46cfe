"""The checks of startlog's pictures, each named for what it holds,
run on the pictures calendar_test.sh drew into WORK.

  calendar_checks.py WORK
"""
import datetime
import os
import sys
import traceback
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
    a, b = datetime.date.fromisoformat(first), datetime.date.fromisoformat(last)
    return [(a + datetime.timedelta(n)).isoformat() for n in range((b - a).days + 1)]


def two():
    """The calendar of a and lab & co: the machines' days by name, and the fleet's."""
    root = load("two.svg")
    machines = {g.get("data-machine"): days(g) for g in groups(root, "data-machine")}
    [fleet] = groups(root, "data-fleet")
    return root, machines, fleet


def pictures():
    return sorted(name for name in os.listdir(work) if name.endswith(".svg"))


def check_a_picture_shows_at_its_own_size_with_text_of_10px_or_more():
    for name in pictures():
        root = load(name)
        _, _, width, height = (float(v) for v in root.get("viewBox").split())
        assert (float(root.get("width")), float(root.get("height"))) == (width, height), name
        assert width <= 32767 and height <= 32767, (name, width, height)
        style = root.find(S + "style").text
        sizes = [float(size) for size in __import__("re").findall(r"font-size: ([0-9.]+)px", style)]
        assert sizes and min(sizes) >= 10, (name, sizes)
        for text in root.iter(S + "text"):
            assert text.get("style") is None and text.get("font-size") is None, name


def check_every_picture_is_at_most_8_mib():
    for name in pictures():
        assert os.path.getsize(os.path.join(work, name)) <= 8 << 20, name


def check_the_legend_says_1_start_not_1_starts():
    for name in ("two.svg", "hours.svg"):
        tips = [t.text for t in load(name).iter(S + "title")]
        assert "1 start a day" in tips or "1 start in the hour" in tips, (name, tips[:12])
        assert not any(t.startswith("1 starts") or t.startswith("1 machines") for t in tips), name


def check_machines_share_one_date_axis_under_the_fleets_row():
    root, machines, fleet = two()
    assert list(machines) == ["a", "lab & co"], list(machines)
    assert fleet.get("data-machine") is None and fleet.get("data-fleet") == "2"
    fleet = days(fleet)
    span = frame("2026-12-22", "2027-01-02")
    for cells in list(machines.values()) + [fleet]:
        assert sorted(cells) == span, sorted(cells)
    for date in span:
        xs = {float(cells[date].get("x")) for cells in list(machines.values()) + [fleet]}
        assert len(xs) == 1, (date, xs)


def check_days_outside_a_log_are_no_log_not_no_start():
    _, machines, _ = two()
    a, b = machines["a"], machines["lab & co"]
    for date in frame("2026-12-22", "2026-12-27"):
        assert a[date].get("data-log") == "none" and a[date].get("data-starts") is None, date
    # After its last start a machine was not started: no start, not no log.
    for date in frame("2026-12-25", "2027-01-02"):
        assert b[date].get("data-log") is None and b[date].get("data-starts") == "0", date
    assert a["2026-12-30"].get("data-starts") == "0" and a["2026-12-30"].get("data-log") is None


def check_the_days_scale_is_fixed_darkest_from_five():
    _, machines, _ = two()
    steps = {"2026-12-28": ("a", "2", "s2"), "2026-12-30": ("a", "0", "s0"), "2027-01-02": ("a", "1", "s1"),
             "2026-12-22": ("lab & co", "1", "s1"), "2026-12-23": ("lab & co", "5", "s4"),
             "2026-12-24": ("lab & co", "3", "s3")}
    for date, (machine, starts, step) in steps.items():
        rect = machines[machine][date]
        assert (rect.get("data-starts"), rect.get("class")) == (starts, step), (machine, date, rect.attrib)


def check_the_fleet_counts_machines_started_not_starts():
    _, _, fleet = two()
    started = {date: int(rect.get("data-machines")) for date, rect in days(fleet).items()}
    assert started["2026-12-23"] == 1 and started["2026-12-28"] == 1 and started["2026-12-29"] == 0, started
    assert sum(started.values()) == 5, started


def check_tooltips_name_the_machine_the_weekday_and_the_start_times():
    _, machines, fleet = two()
    a, b = machines["a"], machines["lab & co"]
    assert a["2026-12-28"].find(S + "title").text == "a, Mon 2026-12-28: 2 starts \u2014 07:58 13:30"
    assert a["2026-12-29"].find(S + "title").text == "a, Tue 2026-12-29: no start"
    assert b["2026-12-23"].find(S + "title").text.endswith("5 starts \u2014 01:00 02:00 03:00 04:00 05:00")
    assert days(fleet)["2026-12-28"].find(S + "title").text == "Fleet, Mon 2026-12-28: 1 of 2 machines started"


def check_totals_beside_each_name_and_the_legend_once_with_every_range():
    root, _, _ = two()
    words = texts(root)
    assert "3 starts on 2 days, Dec 28 2026 \u2013 Jan 2 2027, busiest Dec 28 2026 (2)" in words, words
    assert "9 starts on 3 days, Dec 22 2026 \u2013 Dec 24 2026, busiest Dec 23 2026 (5)" in words, words
    assert words.count("Starts a day:") == 1
    for word in ("no log", "0", "1", "2", "3\u20134", "5+"):
        assert word in words, word
    legend = [r for r in root.iter(S + "rect") if r.get("data-date") is None and r.find(S + "title") is not None]
    assert any(r.find(S + "title").text == "3\u20134 starts a day" for r in legend)


def check_since_and_until_set_the_frame_whatever_the_logs_hold():
    root = load("december.svg")
    for g in groups(root, "data-machine"):
        assert sorted(days(g)) == frame("2026-12-01", "2026-12-31"), g.get("data-machine")
    b = days(groups(root, "data-machine")[1])
    assert b["2026-12-01"].get("data-log") == "none" and b["2026-12-22"].get("data-starts") == "1"
    root = load("since.svg")
    assert sorted(days(groups(root, "data-machine")[0])) == frame("2026-12-20", "2027-01-02")


def check_past_366_days_a_block_a_calendar_year():
    root = load("years.svg")
    c, a = (days(g) for g in groups(root, "data-machine"))
    assert sorted(c) == frame("2025-07-01", "2027-01-02") and sorted(a) == sorted(c)
    assert {"2025", "2026", "2027"} <= set(texts(root))
    assert float(c["2026-01-01"].get("x")) == float(c["2027-01-01"].get("x")), "each year from its first week"
    assert float(c["2025-07-01"].get("x")) > float(c["2026-01-01"].get("x"))
    assert float(c["2026-07-01"].get("y")) > float(c["2025-07-01"].get("y"))
    assert c["2026-03-01"].get("data-starts") == "0" and a["2026-03-01"].get("data-log") == "none"


def check_a_calendar_from_late_in_a_month_labels_that_month_too():
    words = texts(load("late.svg"))
    assert "Nov" in words and "Dec" in words, words


def hour_cells(group):
    return {(r.get("data-weekday"), int(r.get("data-hour"))): (int(r.get("data-starts")), r.get("class"))
            for r in group.iter(S + "rect") if r.get("data-hour") is not None}


def check_the_fleets_darkest_hours_are_its_busiest_a_quarter_at_most():
    for name in ("busy-hours.svg", "hours.svg", "big-hours.svg"):
        [fleet] = groups(load(name), "data-fleet")
        cells = hour_cells(fleet).values()
        started = [(n, kind) for n, kind in cells if n > 0]
        darkest = [n for n, kind in started if kind == "s4"]
        assert len(darkest) <= len(started) / 4, (name, len(darkest), len(started))
        if darkest:
            assert min(darkest) > max(n for n, kind in started if kind != "s4"), name
        assert all(kind == "s0" for n, kind in cells if n == 0), name
    [fleet] = groups(load("busy-hours.svg"), "data-fleet")
    assert any(kind == "s4" for _, kind in hour_cells(fleet).values()), "no busiest hours stand out"


def check_a_fleet_too_large_draws_the_machines_that_answer_it():
    end = datetime.date(2026, 12, 22)
    quiet = {"pc%04d" % m: (-1 if m < 10 else (m * 7) % 390) for m in range(2000)}
    # As calendar_test.sh wrote them: a start at 08:00 each day from the
    # last, some also at 23:00; each at night or at a weekend counted.
    off = {}
    for m in range(2000):
        q = quiet["pc%04d" % m]
        days = [end - datetime.timedelta(days=d) for d in range(q, 400)] if q >= 0 else []
        nights = sum(1 for d in range(q + 1, 400) if d % 7 < m % 7) if q >= 0 and m % 50 == 3 else 0
        off["pc%04d" % m] = sum(day.weekday() >= 5 for day in days) + nights
    started = [m for m in quiet if quiet[m] >= 0]
    by_quiet = sorted(started, key=lambda m: (-quiet[m], m))
    by_night = sorted(started, key=lambda m: (-off[m], -quiet[m], m))
    for name, order, how in (("big.svg", by_quiet, "quiet longest of those that started"),
                             ("big-hours.svg", by_night,
                              "with the most starts at night (22:00:00 to 05:59:59) or at weekends")):
        root = load(name)
        drawn = [g.get("data-machine") for g in groups(root, "data-machine")]
        [fleet] = groups(root, "data-fleet")
        assert fleet.get("data-fleet") == "2000", fleet.get("data-fleet")
        assert 10 < len(drawn) < 2000, len(drawn)
        words = texts(root)
        told = "2,000 machines, the %d %s drawn; %s not drawn: list them with --machines" % (
            len(drawn), how, format(2000 - len(drawn), ","))
        assert told in words, (name, [w for w in words if "drawn" in w])
        assert drawn == order[:len(drawn)], (name, drawn[:12], order[:12])
        # The never started named in a line with their number, none drawn.
        [never] = [w for w in words if "never started" in w]
        assert never.startswith("10 machines never started: pc0000, pc0001"), never
        named = never.split(": ", 1)[1].split(", ")
        if named[-1].startswith("\u2026 and "):
            assert named[-1] == "\u2026 and %d more" % (10 - len(named) + 1), never
        else:
            assert named == ["pc%04d" % m for m in range(10)], never


def check_the_hours_of_the_week_fleet_first_then_each_machine():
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
    assert "9 starts, 0 at weekends, 8 at night (22:00:00 to 05:59:59)" in texts(root), texts(root)


def main():
    checks = [(name, f) for name, f in globals().items() if name.startswith("check_")]
    failed = 0
    for name, check in checks:
        try:
            check()
        except Exception:
            failed += 1
            print("FAIL: %s\n%s" % (name[len("check_"):].replace("_", " "), traceback.format_exc(limit=-1)))
    print("%d of %d checks failed" % (failed, len(checks)) if failed else "ok: %d checks" % len(checks))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
