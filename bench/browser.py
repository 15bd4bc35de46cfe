#!/usr/bin/python3
"""The report page in headless Chromium: the seconds until it shows its
first rows (the page opened to its rows drawn, the script run), and the
slowest of RUNS sorts by a column and narrowings by a search, each to its
rows drawn.  Prints "shown SECONDS", "sort SECONDS", "narrow SECONDS" and
"machines N" (the rows the page holds).

  browser.py PAGE RUNS
"""
import os
import shutil
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

page, runs = sys.argv[1], int(sys.argv[2])
options = Options()
for argument in ["--headless=new", "--disable-gpu", "--window-size=1400,1000"]:
    options.add_argument(argument)
if os.geteuid() == 0:
    options.add_argument("--no-sandbox")
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
try:
    shown = []
    for _ in range(runs):
        start = time.monotonic()
        driver.get("file://" + page)  # to the load event: the script has run
        driver.find_element(By.CSS_SELECTOR, "#machines tbody tr[data-machine]")
        driver.execute_script("return document.body.offsetHeight")
        shown.append(time.monotonic() - start)
    # Each to its rows laid out, in the page's own clock.
    timed = """
        const start = performance.now();
        %s;
        document.body.offsetHeight;
        return (performance.now() - start) / 1000;"""
    sort = "document.querySelectorAll('#machines th button')[arguments[0]].click()"
    narrow = "const box = document.getElementById('search'); box.value = arguments[0]; " \
             "box.dispatchEvent(new Event('input'))"
    sorts = [driver.execute_script(timed % sort, column) for column in [3, 3, 2, 2, 0, 7][:max(runs, 2) * 2]]
    narrows = [driver.execute_script(timed % narrow, text) for text in ["pc0", "pc00012", "99", ""][:max(runs, 2) * 2]]
    rows = driver.execute_script("return JSON.parse(document.getElementById('data').textContent).rows.length")
    print("shown %.3f" % max(shown))
    print("sort %.3f" % max(sorts))
    print("narrow %.3f" % max(narrows))
    print("machines %d" % rows)
finally:
    driver.quit()
