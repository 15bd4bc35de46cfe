#!/usr/bin/python3
"""startlog's report page in a real Chromium, driven by Selenium: nothing
fetched from outside the page, no error on the console; the table's rows
in the order of --machines with its numbers; a click on a heading sorts
numbers as numbers and dates as dates, the empty last, a second click the
other way; the search narrows the rows to the names that hold its text;
a click on a row shows the machine's drawing; many machines a page at a
time; the dark theme its own background; and with scripts off the
summary and the first rows still there.

    page_test.py STARTLOG FLEET

FLEET is the fixed fleet of tests/reader/.  Debian's python3-selenium,
chromium and chromium-driver run it; as root Chromium runs without its
sandbox.
"""
import csv
import datetime
import html.parser
import re
import io
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

startlog, fixture = sys.argv[1], sys.argv[2]
S = "{http://www.w3.org/2000/svg}"
UNTIL = "--until=2026-12-24"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    result = subprocess.run([startlog, *args], capture_output=True, env=env)
    check(result.returncode in (0, 2), "startlog %s exited %d: %s" % (args, result.returncode, result.stderr))
    return result.stdout.decode()


def browser(scripts=True):
    options = Options()
    for argument in ["--headless=new", "--disable-gpu", "--window-size=1400,1000"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if not scripts:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)


def squares_of(element):
    """A drawing's squares as (what, count, step): what its title says before
    the count, a date or a weekday and hour."""
    found = []
    for rect in element.find_elements(By.CSS_SELECTOR, "svg rect"):
        title = rect.get_attribute("textContent")
        m = re.fullmatch(r"(.*): ([0-9,]+) starts?", title or "")
        if m:
            found.append((m.group(1), int(m.group(2).replace(",", "")), rect.get_attribute("class")))
    return found


def write_log(path, starts):
    """A machine's log of the starts, datetimes in order."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        day = None
        for at in starts:
            clock = at.strftime("%I:%M:%S %p")
            if at.date() != day:
                f.write(("\r\n" if day else "") + "~The Computer was started on %s at %s\r\n" % (
                    at.strftime("%a, %b %d %Y"), clock))
                day = at.date()
            else:
                f.write(" " * 49 + clock + "\r\n")


class References(html.parser.HTMLParser):
    """Every address the page names, and whether it names a script file."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "href", "action", "poster", "data", "srcset", "formaction") and value:
                self.found.append((tag, name, value))


work = tempfile.mkdtemp()
share = os.path.join(work, "share")
shutil.copytree(fixture, share)
os.mkdir(os.path.join(share, "never-pc"))  # a machine whose log never came
for extra in ("list0", "list-empty-name"):
    os.remove(os.path.join(share, extra))
inventory = os.path.join(work, "inventory")
with open(inventory, "w") as f:
    f.write("office-pc\nlab-server\nkiosk-old\nkiosk-new\nbad\nghost\n")
page = os.path.join(work, "fleet.html")
run("--report=" + page, UNTIL, "--inventory=" + inventory, share)
expected = list(csv.reader(io.StringIO(run("--machines", "--format=csv", UNTIL, "--inventory=" + inventory, share))))

source = open(page, encoding="utf-8").read()
parser = References()
parser.feed(source)
outside = [r for r in parser.found if not (r[2].startswith("#") or r[2].startswith("data:"))]
check(not outside, "the page refers outside itself: %s" % outside)
check("url(" not in source.replace("url(#", ""), "the page's style names an address")

driver = browser()
try:
    driver.get("file://" + page)
    check(driver.execute_script("return performance.getEntriesByType('resource').length") == 0,
          "the page fetched something")

    def table():
        return driver.execute_script(
            "return Array.from(document.querySelectorAll('#machines tbody tr[data-machine]'))"
            ".map(tr => Array.from(tr.cells).map(td => td.textContent))")

    def headers():
        return [th.text.rstrip(" \u25b2\u25bc") for th in driver.find_elements(By.CSS_SELECTOR, "#machines th")]

    def as_csv(cell, column):
        """A cell of the page as --machines' CSV writes it."""
        if column in ("first_start", "last_start"):
            return "" if cell in ("", "never", "no log") else cell[4:].replace(" ", "T")
        if column == "unlisted":
            return "yes" if cell == "yes" else "no"
        return cell

    # The page shows every column of --machines but the state and its
    # reason, which its last start cell and its marks carry.
    kept = [i for i, n in enumerate(expected[0]) if n not in ("state", "reason")]
    names = [expected[0][i] for i in kept]
    check(headers() == [n.replace("_", " ") for n in names],
          "the headings %s, not those of --machines %s" % (headers(), names))
    shown = [[as_csv(c, names[i]) for i, c in enumerate(row)] for row in table()]
    rows = [[row[i] for i in kept] for row in expected[1:]]
    check(shown == rows, "the table is not --machines':\n%s\n%s" % (shown, rows))

    def column(name):
        i = headers().index(name)
        return [row[i] for row in table()]

    def sort(name):
        driver.find_element(By.XPATH, "//th[button[starts-with(., '%s')]]/button" % name).click()
        return driver.find_element(By.XPATH, "//th[button[starts-with(., '%s')]]" % name).get_attribute("aria-sort")

    check(sort("starts") == "ascending", "a first click does not sort up")
    starts = [int(n) for n in column("starts")]
    check(starts == sorted(starts) and starts != sorted(starts, key=str), "starts up: %s" % starts)
    check(sort("starts") == "descending", "a second click does not sort down")
    starts = [int(n) for n in column("starts")]
    check(starts == sorted(starts, reverse=True), "starts down: %s" % starts)
    for way in ("ascending", "descending"):
        check(sort("last start") == way, "last start not sorted " + way)
        last = column("last start")
        dated = [c for c in last if c not in ("never", "no log")]
        check(last[:len(dated)] == dated and dated == sorted(dated, key=lambda c: c[4:], reverse=way == "descending"),
              "last start %s, the empty last: %s" % (way, last))

    box = driver.find_element(By.ID, "search")
    box.send_keys("office")
    check(column("machine") == ["office-pc"], "the search for office shows %s" % column("machine"))
    box.clear()
    box.send_keys("KIOSK")
    check(sorted(column("machine")) == ["kiosk-new", "kiosk-old"], "the search for KIOSK shows %s" % column("machine"))
    box.clear()
    driver.execute_script("document.getElementById('search').dispatchEvent(new Event('input'))")
    check(len(column("machine")) == len(expected) - 1, "an empty search does not show every machine")

    driver.find_element(By.CSS_SELECTOR, "tr[data-machine='office-pc']").click()
    detail = driver.find_elements(By.CSS_SELECTOR, "[data-detail='office-pc']")
    check(len(detail) == 1 and detail[0].is_displayed(), "a click on office-pc shows no detail")
    if detail:
        # The year from the first day with starts to the reference day, a
        # square a day; the week a square an hour.
        dated = [t for t in squares_of(detail[0]) if t[0][:4].isdigit()]
        hours = [t for t in squares_of(detail[0]) if not t[0][:4].isdigit()]
        first = datetime.date.fromisoformat(dated[0][0]) if dated else None
        check(first is not None and [t[0] for t in dated] == [(first + datetime.timedelta(n)).isoformat()
              for n in range((datetime.date(2026, 12, 24) - first).days + 1)] and dated[0][1] > 0,
              "office-pc's year is not a square a day from its first start: %s" % dated[:3])
        check(len(hours) == 168, "office-pc's week has %d squares" % len(hours))
        for drawing in (dated, hours):
            busiest = max(n for _, n, _ in drawing)
            check({kind for _, n, kind in drawing if n == busiest} == {"s4"},
                  "office-pc's busiest count %d is not in the darkest step" % busiest)
        check(len(detail[0].find_elements(By.CSS_SELECTOR, "svg rect:not(.s0)")) > 0, "office-pc's drawing is empty")
        check("11 starts" in detail[0].text, "office-pc's year does not say its 11 starts: " + detail[0].text)

    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    background, color = driver.execute_script(
        "const s = getComputedStyle(document.body); return [s.backgroundColor, s.color]")
    check(background != "rgb(255, 255, 255)" and color != "rgb(36, 41, 47)",
          "the dark theme has background %s and text %s" % (background, color))
    errors = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
    check(not errors, "the console: %s" % errors)
finally:
    driver.quit()

# Many machines: a page of rows at a time, the total said.
many = os.path.join(work, "many")
for n in range(250):
    os.makedirs(os.path.join(many, "pc%03d" % n))
    with open(os.path.join(many, "pc%03d" % n, "StartLog.txt"), "wb") as f:
        f.write(b"~The Computer was started on Tue, Dec %02d 2026 at 08:00:00 AM\r\n" % (1 + n % 24))
big = os.path.join(work, "many.html")
run("--report=" + big, UNTIL, many)
driver = browser()
try:
    driver.get("file://" + big)
    pager = driver.find_element(By.CSS_SELECTOR, "#pager output")
    rows = driver.find_elements(By.CSS_SELECTOR, "#machines tbody tr[data-machine]")
    check(len(rows) == 100 and pager.text == "Machines 1\u2013100 of 250", "the first page: %d rows, %r" % (len(rows), pager.text))
    check("250" in driver.find_element(By.ID, "summary").text, "the summary does not say 250 machines")
    driver.find_element(By.CSS_SELECTOR, "[data-page=next]").click()
    driver.find_element(By.CSS_SELECTOR, "[data-page=next]").click()
    rows = driver.find_elements(By.CSS_SELECTOR, "#machines tbody tr[data-machine]")
    check(len(rows) == 50 and pager.text == "Machines 201\u2013250 of 250", "the last page: %d rows, %r" % (len(rows), pager.text))
finally:
    driver.quit()

# One scale for the fleet's week on the page and in the hours picture: a
# week whose hours hold these counts bins alike in both, its busiest hour
# in the darkest step.
COUNTS = [2, 3, 3, 5, 6, 8, 9, 12, 14]
week = os.path.join(work, "week")
monday = datetime.datetime(2026, 12, 7)
starts = {"w1": [], "w2": []}
for n, count in enumerate(COUNTS):
    for minute in range(count):
        starts["w2" if n == 0 else "w1"].append(monday + datetime.timedelta(hours=8 + n, minutes=minute * 4))
for name, times in starts.items():
    write_log(os.path.join(week, name, "StartLog.txt"), times)
week_page, week_svg = os.path.join(work, "week.html"), os.path.join(work, "week.svg")
run("--report=" + week_page, UNTIL, week)
run("--calendar-hours=" + week_svg, UNTIL, week)
pictured = {}
for g in ET.parse(week_svg).getroot().iter(S + "g"):
    if g.get("data-fleet"):
        for r in g.iter(S + "rect"):
            if r.get("data-hour") is not None and int(r.get("data-starts")) > 0:
                pictured[(r.get("data-weekday"), int(r.get("data-hour")))] = (int(r.get("data-starts")), r.get("class"))
check(sorted(n for n, _ in pictured.values()) == COUNTS, "the hours picture's fleet week: %s" % pictured)
driver = browser()
try:
    driver.get("file://" + week_page)
    drawings = driver.find_elements(By.CSS_SELECTOR, "#fleet svg")
    paged = {what: (n, kind) for what, n, kind in squares_of(drawings[-1]) if n > 0} if drawings else {}
    as_paged = {"%s %02d:00\u2013%02d:59" % (day, hour, hour): cell for (day, hour), cell in pictured.items()}
    check(paged == as_paged, "the week bins apart on the page and in the picture:\n%s\n%s" % (paged, as_paged))
    steps = {n: kind for n, kind in pictured.values()}
    check(steps[14] == "s4" and len(set(steps.values())) == 4,
          "the week's steps are not four with its busiest in the darkest: %s" % steps)
finally:
    driver.quit()
[machine_row] = [g for g in ET.parse(week_svg).getroot().iter(S + "g") if g.get("data-machine") == "w1"]
cells = [(int(r.get("data-starts")), r.get("class")) for r in machine_row.iter(S + "rect") if r.get("data-hour")]
check({kind for n, kind in cells if n == 14} == {"s4"}, "the busiest machine's busiest hour is not darkest: %s" % cells)

# A fleet whose weekdays have hundreds of machines started and whose
# Sundays tens: no step holds a weekday and a Sunday, on the page or in the
# calendar; the page's year begins at the first day with starts.
office = os.path.join(work, "office")
days = [datetime.date(2026, 11, 16) + datetime.timedelta(n) for n in range(35)]


def started(day):
    """Tens on Sundays, up to 96; hundreds on weekdays, from 100."""
    n = (day - days[0]).days
    return 3 if day.weekday() == 5 else 10 + (29 * n) % 90 if day.weekday() == 6 else 100 + (37 * n) % 500


for m in range(600):
    write_log(os.path.join(office, "pc%03d" % m, "StartLog.txt"),
              [datetime.datetime.combine(day, datetime.time(8)) for day in days if m < started(day)])
office_page, office_svg = os.path.join(work, "office.html"), os.path.join(work, "office.svg")
run("--report=" + office_page, UNTIL, office)
run("--calendar=" + office_svg, "--since=2026-11-16", UNTIL, office)
[fleet_row] = [g for g in ET.parse(office_svg).getroot().iter(S + "g") if g.get("data-fleet")]
drawn = {r.get("data-date"): (int(r.get("data-machines")), r.get("class")) for r in fleet_row.iter(S + "rect")
         if r.get("data-date") in {d.isoformat() for d in days}}
driver = browser()
try:
    driver.get("file://" + office_page)
    drawings = driver.find_elements(By.CSS_SELECTOR, "#fleet svg")
    year = [t for t in squares_of(drawings[0]) if t[0][:4].isdigit()] if drawings else []
    check(year and year[0][0] == "2026-11-16", "the fleet's year does not begin on its first start: %s" % year[:2])
    paged = {what: (n, kind) for what, n, kind in year}
finally:
    driver.quit()
for where, cells in (("the calendar", drawn), ("the page", paged)):
    check(all(cells.get(d.isoformat(), (None,))[0] == started(d) for d in days), where + " counts wrong: %s" % cells)
    weekdays = {cells[d.isoformat()][1] for d in days if d.weekday() < 5}
    sundays = {cells[d.isoformat()][1] for d in days if d.weekday() == 6}
    check(not weekdays & sundays, "%s draws weekdays %s and Sundays %s alike" % (where, weekdays, sundays))

# Scripts off, as in a mail client's preview: the summary and the table.
driver = browser(scripts=False)
try:
    driver.get("file://" + page)
    check("machines" in driver.find_element(By.ID, "summary").text, "no summary without scripts")
    names = [tr.get_attribute("data-machine") for tr in driver.find_elements(By.CSS_SELECTOR, "#machines tbody tr")]
    check(names == [row[0] for row in expected[1:]], "without scripts the table holds %s" % names)
    driver.get("file://" + big)
    rows = driver.find_elements(By.CSS_SELECTOR, "#machines tbody tr")
    check(len(rows) == 100, "without scripts %d rows of 250 machines, not the 100 quietest" % len(rows))
finally:
    driver.quit()

# A phone, scripts on and off: nothing scrolls sideways but the table's own
# box, and each row's machine, last start and days since last are in sight.
for scripts in (True, False):
    driver = browser(scripts=scripts)
    try:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 400, "height": 800, "deviceScaleFactor": 1, "mobile": True})
        driver.get("file://" + page)
        wide = driver.execute_script("return document.documentElement.scrollWidth")
        check(wide <= 400, "at 400 px the page is %d px wide (scripts %s)" % (wide, scripts))
        edges = driver.execute_script("""
            const headers = Array.from(document.querySelectorAll('#machines thead th')).map(th => th.textContent.trim());
            return Array.from(document.querySelectorAll('#machines tbody tr[data-machine]')).map(tr =>
                ['machine', 'last start', 'days since last'].map(name => {
                    const r = tr.cells[headers.indexOf(name)].getBoundingClientRect();
                    return [name, r.left, r.right, r.width]; }));""")
        out = [e for row in edges for e in row if not (e[3] > 0 and e[1] >= 0 and e[2] <= 400)]
        check(edges and not out, "at 400 px these cells are out of sight (scripts %s): %s" % (scripts, out))
    finally:
        driver.quit()

shutil.rmtree(work)
sys.exit(1 if failures else 0)
