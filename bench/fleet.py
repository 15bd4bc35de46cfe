#!/usr/bin/env python3
"""Times startlog on a fleet of small logs, one folder a machine, named
with --files0-from: a listing and a count, each under the open-file limit
given.  Prints "TASK SECONDS PEAK_KIB MOST_OPEN_FILES" a line.

  fleet.py STARTLOG LOGS FOLDER [NOFILE [--args]]

With --args the logs are named on the command line instead, for a
startlog without --files0-from (as long as the kernel takes them).
"""
import os
import resource
import subprocess
import sys
import time

startlog, count, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
nofile = int(sys.argv[4]) if len(sys.argv) > 4 else 1024
as_args = sys.argv[5:] == ["--args"]

names = []
for i in range(count):
    machine = os.path.join(folder, "pc%06d" % i)
    os.makedirs(machine, exist_ok=True)
    path = os.path.join(machine, "StartLog.txt")
    day = 1 + i % 28
    weekday = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"][(day - 1) % 7]  # December 2025 began on a Monday
    with open(path, "wb") as log:
        log.write(("~The Computer was started on %s, Dec %02d 2025 at 08:%02d:00 AM\r\n"
                   % (weekday, day, i % 60)).encode())
        log.write((" " * 49 + "01:30:47 PM\r\n").encode())
    names.append(path.encode())
with open(os.path.join(folder, "list"), "wb") as listing:
    listing.write(b"\0".join(names) + b"\0")


def limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))


for task, args in (("list", ["--format=csv"]), ("count", ["--count=day"])):
    start = time.monotonic()
    named = [n.decode() for n in names] if as_args else ["--files0-from=" + os.path.join(folder, "list")]
    child = subprocess.Popen([startlog] + args + named,
                             stdout=subprocess.DEVNULL, preexec_fn=limit)
    most = 0
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid != 0:
            break
        try:
            most = max(most, len(os.listdir("/proc/%d/fd" % child.pid)))
        except OSError:
            pass
        time.sleep(0.002)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("fleet.py: startlog %s exited %d" % (task, os.waitstatus_to_exitcode(status)))
    print("%s %.3f %d %d" % (task, seconds, usage.ru_maxrss, most))
