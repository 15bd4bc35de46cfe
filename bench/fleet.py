#!/usr/bin/env python3
"""Times commands on a fleet's logs: each run RUNS times under the open-file
limit given, its standard output written to the file OUT. Prints "NAME
SECONDS PEAK_KIB MOST_OPEN_FILES" a command: the median wall time, the
largest peak memory and the most files it held open at once. A command
that exits other than 0 ends it, but with --any-status, which prints the
exit status as a fifth field instead (every run of a command must agree).

  fleet.py [--any-status] RUNS NOFILE OUT NAME=COMMAND ...
"""
import os
import resource
import shlex
import statistics
import subprocess
import sys
import time

any_status = sys.argv[1:2] == ["--any-status"]
args = sys.argv[2:] if any_status else sys.argv[1:]
runs, nofile, out = int(args[0]), int(args[1]), args[2]


def limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))


for task in args[3:]:
    name, command = task.split("=", 1)
    times, peak, most, statuses = [], 0, 0, set()
    for _ in range(runs):
        with open(out, "wb") as output:
            start = time.monotonic()
            child = subprocess.Popen(shlex.split(command), stdout=output, preexec_fn=limit)
            while True:
                pid, status, usage = os.wait4(child.pid, os.WNOHANG)
                if pid != 0:
                    break
                try:
                    most = max(most, len(os.listdir("/proc/%d/fd" % child.pid)))
                except OSError:
                    pass
                time.sleep(0.002)
            times.append(time.monotonic() - start)
        code = os.waitstatus_to_exitcode(status)
        if code != 0 and not any_status:
            sys.exit("fleet.py: %s exited %d" % (name, code))
        statuses.add(code)
        peak = max(peak, usage.ru_maxrss)
    if len(statuses) > 1:
        sys.exit("fleet.py: %s exited %s in turn" % (name, ", ".join(map(str, sorted(statuses)))))
    print("%s %.3f %d %d" % (name, statistics.median(times), peak, most) + (" %d" % code if any_status else ""))
