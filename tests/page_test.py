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
import html.parser
import io
import os
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

startlog, fixture = sys.argv[1], sys.argv[2]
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
        squares = detail[0].find_elements(By.CSS_SELECTOR, "svg rect")
        check(len(squares) >= 365 + 168, "office-pc's drawing has %d squares" % len(squares))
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
