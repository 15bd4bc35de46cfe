#!/usr/bin/python3
"""startlog's report page held to the web's own checkers and to a phone's
and a desk's screens: the Nu Html Checker finds no error and no warning,
and axe-core in Chromium no violation, in the light and the dark theme,
with a machine's row open; at 400 px nothing but the table's own box
scrolls sideways and each row shows its machine, last start and days
since last; at 1,400 px every column of a fleet with an inventory is in
sight.  Each on the sample fleet of the README and on 2,000 machines.

    page_checks.py STARTLOG SOURCE NPM [SHOTS]

SOURCE is the top of the source tree (reader/sample, bench/makelog.py);
NPM the folder scripts/npm.sh installed the checkers into; SHOTS, when
given, a folder for screenshots of each page at either width in either
theme.  Debian's Java runs the checker, its python3-selenium, chromium
and chromium-driver the browser; as root Chromium runs without its
sandbox.  Exits 77 (skipped) when the checkers are not installed.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

startlog, source, npm = sys.argv[1:4]
shots = sys.argv[4] if len(sys.argv) > 4 else None
vnu = os.path.join(npm, "node_modules", "vnu-jar", "build", "dist", "vnu.jar")
axe = os.path.join(npm, "node_modules", "axe-core", "axe.min.js")
java = shutil.which("java")
if not (os.path.exists(vnu) and os.path.exists(axe) and java):
    print("SKIP: the checkers are not installed (sh scripts/npm.sh; Java)")
    sys.exit(77)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    result = subprocess.run([startlog, *args], capture_output=True, env=env)
    check(result.returncode in (0, 2), "startlog %s exited %d: %s" % (args, result.returncode, result.stderr))


work = tempfile.mkdtemp()
sample = os.path.join(work, "sample.html")
run("--until=2027-01-31", "--report=" + sample, os.path.join(source, "reader", "sample"))

# 2,000 machines, one in seven missing from the inventory, and five the
# inventory names that have no folder.
fleet = os.path.join(work, "fleet")
subprocess.run([sys.executable, os.path.join(source, "bench", "makelog.py"), "fleet", "2000", "400", "2026-12-23",
                fleet], check=True, stdout=subprocess.DEVNULL)
inventory = os.path.join(work, "inventory")
with open(inventory, "w") as f:
    f.writelines("pc%06d\n" % n for n in range(2000) if n % 7)
    f.writelines("retired-%d\n" % n for n in range(5))
many = os.path.join(work, "fleet.html")
run("--until=2026-12-24", "--inventory=" + inventory, "--report=" + many, fleet)
pages = {"sample": sample, "2000": many}

# The Nu Html Checker: any message at all, an error or a warning, fails.
for name, page in pages.items():
    result = subprocess.run([java, "-jar", vnu, "--format", "json", "--also-check-css", page], capture_output=True,
                            text=True)
    try:
        messages = json.loads(result.stderr or result.stdout)["messages"]
    except ValueError:
        messages = [{"type": "unreadable", "message": result.stdout + result.stderr}]
    check(not messages, "the Nu Html Checker on the %s page: %s" % (name, json.dumps(messages, indent=1)))


def browser(width):
    options = Options()
    for argument in ["--headless=new", "--disable-gpu", "--window-size=%d,900" % width, "--hide-scrollbars"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    # The window's size holds its frame: the page is to be WIDTH wide.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 600})
    return driver


def theme(driver, scheme):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": scheme}]})


axe_source = open(axe, encoding="utf-8").read()


def violations(driver):
    driver.execute_script(axe_source)
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations), e => done(String(e)));")
    if isinstance(result, str):
        return [{"id": "axe failed", "help": result, "nodes": []}]
    return [{"id": v["id"], "help": v["help"], "nodes": [n["target"] for n in v["nodes"][:5]]} for v in result]


def edges(driver, names):
    """For each of the first rows, each named column's cell's left and right
    edge, by the column's heading."""
    return driver.execute_script("""
        const headers = Array.from(document.querySelectorAll('#machines thead th')).map(th => th.textContent.trim());
        const columns = arguments[0].map(n => headers.indexOf(n));
        return Array.from(document.querySelectorAll('#machines tbody tr[data-machine]')).slice(0, 5).map(tr =>
            columns.map(c => { if (c < 0) return null;
                const r = tr.cells[c].getBoundingClientRect(); return [r.left, r.right, r.width]; }));
    """, names)


try:
    for name, page in pages.items():
        # A phone.
        driver = browser(400)
        try:
            driver.get("file://" + page)
            for scheme in ("light", "dark"):
                theme(driver, scheme)
                wide = driver.execute_script("return document.documentElement.scrollWidth")
                check(wide <= 400, "the %s page at 400 px is %d px wide (%s)" % (name, wide, scheme))
                needed = ["machine", "last start", "days since last"]
                for row in edges(driver, needed):
                    for column, edge in zip(needed, row):
                        check(edge is not None and edge[2] > 0 and edge[0] >= 0 and edge[1] <= 400,
                              "the %s page at 400 px: %s at %s" % (name, column, edge))
                if shots:
                    driver.save_screenshot(os.path.join(shots, "page-%s-400-%s.png" % (name, scheme)))
            row = driver.find_element(By.CSS_SELECTOR, "#machines tbody tr[data-machine]")
            row.click()
            driver.execute_script("arguments[0].scrollIntoView()", row)
            wide = driver.execute_script("return document.documentElement.scrollWidth")
            check(wide <= 400, "the %s page at 400 px with a row open is %d px wide" % (name, wide))
            needed = ["machine", "last start", "days since last"]
            for column, edge in zip(needed, edges(driver, needed)[0]):
                check(edge is not None and edge[1] <= 400,
                      "the %s page at 400 px with a row open: %s at %s" % (name, column, edge))
            if shots:
                driver.save_screenshot(os.path.join(shots, "page-%s-400-open.png" % name))
            found = violations(driver)
            check(not found, "axe-core on the %s page at 400 px, a row open: %s" % (name, found))
        finally:
            driver.quit()

        # A desk.
        driver = browser(1400)
        try:
            driver.get("file://" + page)
            for scheme in ("light", "dark"):
                theme(driver, scheme)
                wide = driver.execute_script("return document.documentElement.scrollWidth")
                check(wide <= 1400, "the %s page at 1,400 px is %d px wide (%s)" % (name, wide, scheme))
                box = driver.execute_script(
                    "const b = document.getElementById('machines').parentElement; return [b.scrollWidth, b.clientWidth]")
                check(box[0] <= box[1], "the %s page at 1,400 px scrolls its table sideways: %s (%s)" % (name, box, scheme))
                cut = driver.execute_script("""
                    const box = document.getElementById('machines').parentElement.getBoundingClientRect();
                    return Array.from(document.querySelectorAll('#machines thead th'))
                        .map(th => [th.textContent.trim(), th.getBoundingClientRect().right])
                        .filter(([n, right]) => right > Math.min(box.right, innerWidth) + 0.5);
                """)
                check(not cut, "the %s page at 1,400 px cuts off %s (%s)" % (name, cut, scheme))
                found = violations(driver)
                check(not found, "axe-core on the %s page, %s: %s" % (name, scheme, found))
                if shots:
                    driver.save_screenshot(os.path.join(shots, "page-%s-1400-%s.png" % (name, scheme)))
            row = driver.find_element(By.CSS_SELECTOR, "#machines tbody tr[data-machine]")
            row.click()
            driver.execute_script("arguments[0].scrollIntoView()", row)
            for scheme in ("light", "dark"):
                theme(driver, scheme)
                found = violations(driver)
                check(not found, "axe-core on the %s page, %s, a row open: %s" % (name, scheme, found))
                if shots:
                    driver.save_screenshot(os.path.join(shots, "page-%s-1400-%s-open.png" % (name, scheme)))
        finally:
            driver.quit()
finally:
    shutil.rmtree(work)

if failures:
    print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
