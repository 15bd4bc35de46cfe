#!/usr/bin/env python3
"""startlog --format=prometheus as the monitoring reads it: promtool's
parse and lint pass; node exporter's textfile collector reads the file
that --output wrote without a scrape error; every last start equals the
machine's last local start in TZ (Europe/Berlin, an hour that happened
twice and one that never did among them); machine names with quotes,
backslashes, commas, spaces, a line break, letters beyond ASCII and a byte
that is not UTF-8 come back as they were, none merged.  Then --output over
a log refused, the log untouched; the filters refused with the metrics;
an inventory's machine with no log counted.  Every machine has one
state, a log refused its reason, within four series a machine.

    metrics_test.py STARTLOG PROGRAMS

PROGRAMS holds usr/bin/promtool and usr/bin/prometheus-node-exporter
(scripts/unpack.sh); without them the test is skipped (exit 77), but
fails under CI.
"""
import datetime
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import zoneinfo

startlog, programs = sys.argv[1], sys.argv[2]
promtool = os.path.join(programs, "usr/bin/promtool")
exporter = os.path.join(programs, "usr/bin/prometheus-node-exporter")
if not (os.access(promtool, os.X_OK) and os.access(exporter, os.X_OK)):
    print("no promtool or node exporter in %s: sh scripts/unpack.sh" % programs)
    sys.exit(1 if os.environ.get("CI") else 77)

ZONE = "Europe/Berlin"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def log_of(starts):
    """A start log of the starts, datetimes in order."""
    lines, day = [], None
    for at in starts:
        clock = at.strftime("%I:%M:%S %p")
        if at.date() != day:
            if day is not None:
                lines.append("")
            lines.append("~The Computer was started on %s at %s" % (at.strftime("%a, %b %d %Y"), clock))
            day = at.date()
        else:
            lines.append(" " * 49 + clock)
    return ("\r\n".join(lines) + "\r\n").encode()


def run(*args, **kwargs):
    env = dict(os.environ, TZ=ZONE, LC_ALL="C.UTF-8")
    return subprocess.run([startlog, *args], capture_output=True, env=env, **kwargs)


D = datetime.datetime
# name (bytes) -> its starts; the last of each is what the metric holds.
fleet = {
    b"office-pc": [D(2026, 12, 1, 8, 0, 0), D(2026, 12, 22, 18, 15, 30)],
    b'say "hi"': [D(2026, 10, 25, 2, 30, 0)],  # twice: 02:30 CEST, then CET
    b"back\\slash": [D(2026, 3, 29, 2, 30, 0)],  # never: the clock skipped it
    b"a, b": [D(2026, 7, 1, 12, 0, 0)],
    b"two words": [D(2026, 1, 15, 23, 59, 59)],
    b"line\nbreak": [D(2026, 6, 30, 0, 0, 0)],
    "büro-7".encode(): [D(2026, 12, 24, 9, 0, 0)],
    "пк1".encode(): [D(2026, 12, 23, 7, 0, 0)],
    b"caf\xe9": [D(2026, 12, 20, 6, 0, 0)],  # Latin-1, not UTF-8
    b"caf\\xe9": [D(2026, 12, 19, 6, 0, 0)],  # the same text, written out
    b"never": [],
}
work = tempfile.mkdtemp()
share = os.path.join(work, "startlogs")
for name, starts in fleet.items():
    folder = os.path.join(os.fsencode(share), name)
    os.makedirs(folder)
    if starts:
        with open(os.path.join(folder, b"StartLog.txt"), "wb") as f:
            f.write(log_of(starts))
metrics_folder = os.path.join(work, "textfile")
os.mkdir(metrics_folder)
prom = os.path.join(metrics_folder, "tarvel-startlogs.prom")

os.umask(0o022)
result = run("--machines", "--format=prometheus", "--output=" + prom, share)
check(result.returncode == 0, "the metrics exited %d: %s" % (result.returncode, result.stderr))
check(result.stdout == b"", "the metrics went to standard output too")
check(os.stat(prom).st_mode & 0o777 == 0o644, "the metrics' mode is %o" % (os.stat(prom).st_mode & 0o777))
stdout = run("--machines", "--format=prometheus", share).stdout
check(open(prom, "rb").read() == stdout, "--output wrote other bytes than standard output")
lint = subprocess.run([promtool, "check", "metrics"], stdin=open(prom, "rb"), capture_output=True, text=True)
check(lint.returncode == 0, "promtool check metrics: %s%s" % (lint.stdout, lint.stderr))


def unescape(value):
    """A label value as the format quotes it, back to text."""
    return re.sub(r'\\(.)', lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), value)


def name_of(text):
    """A machine's name from its label: each escape read back as the bytes it stands for."""
    def one(m):
        e = m.group(1)
        if e[:1] == b"x":
            return bytes([int(e[1:], 16)])
        if e[:1] == b"u":
            return chr(int(e[1:], 16)).encode("utf-8", "surrogatepass")
        return {b"n": b"\n", b"r": b"\r", b"t": b"\t"}.get(e, e)
    return re.sub(rb"\\(x[0-9a-f]{2}|u[0-9a-f]{4}|.)", one, text.encode())


def samples(text, metric):
    """{labels: value} of a metric in the text format."""
    found = {}
    for line in text.splitlines():
        m = re.match(r'%s\{(.*)\} (\S+)$' % metric, line)
        if m:
            labels = dict((k, unescape(v)) for k, v in re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', m.group(1)))
            found[(labels.get("fleet"), name_of(labels["machine"]))] = float(m.group(2))
    return found


def expected_last(name):
    at = fleet[name][-1].replace(tzinfo=zoneinfo.ZoneInfo(ZONE))  # fold 0: the earlier, or the offset before
    return at.timestamp()


# node exporter's textfile collector, on a port of the loopback.
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
server = subprocess.Popen([exporter, "--collector.disable-defaults", "--collector.textfile",
                           "--collector.textfile.directory=" + metrics_folder,
                           "--web.listen-address=127.0.0.1:%d" % port],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
try:
    scraped = None
    for _ in range(100):
        try:
            scraped = urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port, timeout=5).read().decode()
            break
        except OSError:
            time.sleep(0.1)
finally:
    server.terminate()
    server.wait()
check(scraped is not None, "node exporter did not answer")
scraped = scraped or ""
check("node_textfile_scrape_error 0" in scraped, "node exporter's scrape error: " +
      "\n".join(l for l in scraped.splitlines() if "textfile" in l))
check(re.search(r'node_textfile_mtime_seconds\{file="(.*/)?tarvel-startlogs\.prom"\}', scraped) is not None,
      "no mtime of the file, as the stale alert reads it")
real_share = os.path.realpath(share)
last = samples(scraped, "tarvel_last_start_time_seconds")
starts = samples(scraped, "tarvel_starts_total")
for name, its in fleet.items():
    key = (real_share, name)
    check(starts.get(key) == len(its), "%r: tarvel_starts_total %s, not %d" % (name, starts.get(key), len(its)))
    if its:
        check(last.get(key) == expected_last(name),
              "%r: last start %s, not %s" % (name, last.get(key), expected_last(name)))
    else:
        check(key not in last, "%r, never started, has a last start" % name)
check(len(starts) == len(fleet), "%d machines' samples for %d machines" % (len(starts), len(fleet)))
for metric, value in [("tarvel_machines", len(fleet)), ("tarvel_machines_never_started", 1),
                      ("tarvel_logs_unreadable", 0)]:
    line = '%s{fleet="%s"} %d' % (metric, real_share, value)
    check(line in scraped.splitlines(), "no line " + line)



def states(text):
    """{machine name: [(state, reason)]} of tarvel_machine_state, each sample 1."""
    found = {}
    for line in text.splitlines():
        m = re.match(r'tarvel_machine_state\{(.*)\} (\S+)$', line)
        if m:
            labels = dict((k, unescape(v)) for k, v in re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', m.group(1)))
            check(m.group(2) == "1", "a state's sample is " + m.group(2))
            found.setdefault(name_of(labels["machine"]), []).append((labels["state"], labels.get("reason")))
    return found


# One state for each machine, as node exporter read it.
scraped_states = states(scraped)
for name, its in fleet.items():
    check(scraped_states.get(name) == [("read" if its else "no_log", None)],
          "%r: the states %s" % (name, scraped_states.get(name)))
check(len(scraped_states) == len(fleet), "%d machines' states for %d machines" % (len(scraped_states), len(fleet)))

# Each state a machine can be in, and why a log was refused: the same
# reason whatever the log's size, so that a run makes no series of its own.
kinds = os.path.join(work, "kinds")
for name in ["read", "never", "no-log", "link", "big", "fifo"]:
    os.makedirs(os.path.join(kinds, name))
with open(os.path.join(kinds, "read", "StartLog.txt"), "wb") as f:
    f.write(log_of(fleet[b"office-pc"]))
open(os.path.join(kinds, "never", "StartLog.txt"), "wb").close()
os.symlink("../read/StartLog.txt", os.path.join(kinds, "link", "StartLog.txt"))
with open(os.path.join(kinds, "big", "StartLog.txt"), "wb") as f:
    f.write(log_of([D(2026, 1, 1, 8, 0, 0) + datetime.timedelta(days=d) for d in range(300)]))
os.mkfifo(os.path.join(kinds, "fifo", "StartLog.txt"))
result = run("--format=prometheus", "--max-log-size=4096", kinds)
check(result.returncode == 2, "a share with logs refused exited %d" % result.returncode)
out = result.stdout.decode()
expected = {b"read": [("read", None)], b"never": [("never_started", None)], b"no-log": [("no_log", None)],
            b"link": [("refused", "a link, not followed")], b"big": [("refused", "larger than --max-log-size")],
            b"fifo": [("refused", "not a regular file")]}
got = states(out)
for name, want in expected.items():
    check(got.get(name) == want, "%r: the states %s, not %s" % (name, got.get(name), want))
check(len(got) == len(expected), "states of %s" % sorted(got))
per_machine = len([l for l in out.splitlines() if l.startswith("tarvel_") and "machine=" in l]) / len(expected)
check(per_machine <= 4, "%.1f series a machine" % per_machine)
lint = subprocess.run([promtool, "check", "metrics"], input=out, capture_output=True, text=True)
check(lint.returncode == 0, "promtool check metrics on the states: %s%s" % (lint.stdout, lint.stderr))

# Over a log: refused before anything is read, the log named, untouched.
log = os.path.join(share, "office-pc", "StartLog.txt")
before = open(log, "rb").read()
result = run("--machines", "--format=prometheus", "--output=" + log, share)
check(result.returncode == 1, "--output over a log exited %d" % result.returncode)
check(b"office-pc/StartLog.txt: the output is one of the logs read" in result.stderr, result.stderr.decode())
check(open(log, "rb").read() == before, "--output over a log changed it")
check(not [n for n in os.listdir(os.path.dirname(log)) if n != "StartLog.txt"], "--output left a file beside the log")

# The metrics are the whole record: no window, no quiet.
for option in ["--since=2026-01-01", "--until=2026-12-31", "--quiet=7"]:
    result = run("--format=prometheus", option, share)
    check(result.returncode == 1 and result.stdout == b"", "%s with the metrics exited %d" % (option, result.returncode))

# A machine the inventory names that sent no log: counted, never started.
inventory = os.path.join(work, "inventory")
with open(inventory, "w") as f:
    f.write("OFFICE-PC\r\nghost\n")
out = run("--format=prometheus", "--inventory=" + inventory, share).stdout.decode()
check('tarvel_starts_total{fleet="%s",machine="ghost"} 0' % real_share in out, "no sample of the inventory's ghost")
check('tarvel_machines_never_started{fleet="%s"} 2' % real_share in out, "the ghost is not counted never started")
check(states(out).get(b"ghost") == [("no_log", None)], "the ghost's state: %s" % states(out).get(b"ghost"))

subprocess.run(["rm", "-rf", work])
sys.exit(1 if failures else 0)
