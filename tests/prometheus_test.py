#!/usr/bin/env python3
"""The alert rules on a real Prometheus server, scraping node exporter's
textfile collector that reads startlog's metrics of a small fleet: one
machine quiet, one whose log is refused, one never started, one without
a log, the rest busy.  The server evaluates a copy of the rules without
their for: every second; the alerts firing are exactly those machines'.
Then most of the fleet goes quiet: FleetOnHoliday alone speaks for it.
Then the metrics file, its instance escaped, grows old: StartMetricsStale.

    prometheus_test.py STARTLOG PROGRAMS

PROGRAMS holds usr/bin/prometheus and usr/bin/prometheus-node-exporter
(scripts/unpack.sh); without them the test is skipped (exit 77), but
fails under CI.
"""
import datetime
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

startlog, programs = sys.argv[1], sys.argv[2]
prometheus = os.path.join(programs, "usr/bin/prometheus")
exporter = os.path.join(programs, "usr/bin/prometheus-node-exporter")
if not (os.access(prometheus, os.X_OK) and os.access(exporter, os.X_OK)):
    print("no prometheus or node exporter in %s: sh scripts/unpack.sh" % programs)
    sys.exit(1 if os.environ.get("CI") else 77)
rules = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dist", "tarvel.rules.yml")

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def log_of(starts):
    """A start log of the starts, datetimes in order."""
    lines, day = [], None
    for at in starts:
        if at.date() != day:
            if day is not None:
                lines.append("")
            lines.append("~The Computer was started on %s at %s" %
                         (at.strftime("%a, %b %d %Y"), at.strftime("%I:%M:%S %p")))
            day = at.date()
    return ("\r\n".join(lines) + "\r\n").encode()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


work = tempfile.mkdtemp()
share = os.path.join(work, "school-2")
textfiles = os.path.join(work, "textfile")
os.mkdir(textfiles)
# The instance of /srv/school-2, as systemd-escape --path writes it.
prom = os.path.join(textfiles, "tarvel-srv-school\\x2d2.prom")
now = datetime.datetime.now().replace(microsecond=0)
recent, old = now - datetime.timedelta(days=1), now - datetime.timedelta(days=30)


def write_fleet(quiet):
    """The fleet, the machines of quiet started 30 days ago, and its metrics."""
    shutil.rmtree(share, ignore_errors=True)
    for name in ["busy-1", "busy-2", "busy-3", "quiet", "lost", "empty", "gone"]:
        os.makedirs(os.path.join(share, name))
    for name in ["busy-1", "busy-2", "busy-3", "quiet"]:
        with open(os.path.join(share, name, "StartLog.txt"), "wb") as f:
            f.write(log_of([old if name in quiet else recent]))
    open(os.path.join(share, "empty", "StartLog.txt"), "wb").close()
    os.symlink("../quiet/StartLog.txt", os.path.join(share, "lost", "StartLog.txt"))
    result = subprocess.run([startlog, "--format=prometheus", "--output=" + prom, share], capture_output=True,
                            env=dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8"))
    check(result.returncode == 2, "startlog exited %d: %s" % (result.returncode, result.stderr))


# The rules as shipped, but for the for: clauses, which would hold the
# alerts back for a day.
test_rules = os.path.join(work, "rules.yml")
with open(rules) as f:
    text = f.read()
with open(test_rules, "w") as f:
    f.write(re.sub(r"(?m)^\s+for: .*\n", "", text))
exporter_port, server_port = free_port(), free_port()
config = os.path.join(work, "prometheus.yml")
with open(config, "w") as f:
    f.write("""global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - %s
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ['127.0.0.1:%d']
""" % (json.dumps(test_rules), exporter_port))


def query(expr):
    url = "http://127.0.0.1:%d/api/v1/query?%s" % (server_port, urllib.parse.urlencode({"query": expr}))
    answer = json.load(urllib.request.urlopen(url, timeout=5))
    return [r["metric"] for r in answer["data"]["result"]]


def firing():
    """The alerts firing, as (alertname, machine or fleet or file)."""
    return sorted((a["alertname"], a.get("machine") or a.get("file") or a.get("fleet", ""))
                  for a in query('ALERTS{alertstate="firing"}'))


def settle(want, what):
    """Waits until the alerts firing are want, and stay so for a few evaluations."""
    got, since = None, None
    deadline = time.time() + 90
    while time.time() < deadline:
        try:
            got = firing()
        except OSError:
            got = None
        if got == want:
            since = since or time.time()
            if time.time() - since > 4:
                return
        else:
            since = None
        time.sleep(0.5)
    check(False, "%s: the alerts firing are %s, not %s" % (what, got, want))


write_fleet(quiet={"quiet"})
node = subprocess.Popen([exporter, "--collector.disable-defaults", "--collector.textfile",
                         "--collector.textfile.directory=" + textfiles,
                         "--web.listen-address=127.0.0.1:%d" % exporter_port],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
server = subprocess.Popen([prometheus, "--config.file=" + config, "--storage.tsdb.path=" + os.path.join(work, "data"),
                           "--web.listen-address=127.0.0.1:%d" % server_port],
                          stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "prometheus.log"), "w"))
try:
    settle([("MachineLogUnreadable", "lost"), ("MachineNeverStarted", "empty"), ("MachineQuiet", "quiet"),
            ("MachineWithoutLog", "gone")], "a fleet at work")
    refused = [a for a in query('ALERTS{alertname="MachineLogUnreadable"}')]
    check([(a.get("state"), a.get("reason")) for a in refused] == [("refused", "a link, not followed")],
          "the refused log's alert: %s" % refused)

    # Three of the four machines that ever started quiet: the fleet is on
    # a break, and its machines are not named one by one.
    write_fleet(quiet={"quiet", "busy-1", "busy-2"})
    settle([("FleetOnHoliday", os.path.realpath(share)), ("MachineLogUnreadable", "lost"),
            ("MachineNeverStarted", "empty"), ("MachineWithoutLog", "gone")], "a fleet on a break")

    # The metrics not written for three hours.
    three_hours_ago = time.time() - 3 * 3600
    os.utime(prom, (three_hours_ago, three_hours_ago))
    settle([("FleetOnHoliday", os.path.realpath(share)), ("MachineLogUnreadable", "lost"),
            ("MachineNeverStarted", "empty"), ("MachineWithoutLog", "gone"), ("StartMetricsStale", prom)],
           "the metrics three hours old")
finally:
    server.terminate()
    node.terminate()
    server.wait()
    node.wait()
if failures:
    sys.stdout.write(open(os.path.join(work, "prometheus.log")).read()[-4000:])
shutil.rmtree(work)
sys.exit(1 if failures else 0)
