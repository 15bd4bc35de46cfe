#!/usr/bin/env python3
"""Times commands on a fleet's logs: each run RUNS times under the open-file
limit given, its standard output written to the file OUT. Prints "NAME
SECONDS PEAK_KIB MOST_OPEN_FILES" a command: the median wall time, the
largest peak memory and the most files it held open at once.

  fleet.py RUNS NOFILE OUT NAME=COMMAND ...
"""
import os
import resource
import shlex
import statistics
import subprocess
import sys
import time

runs, nofile, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]


def limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))


for task in sys.argv[4:]:
    name, command = task.split("=", 1)
    times, peak, most = [], 0, 0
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
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("fleet.py: %s exited %d" % (name, os.waitstatus_to_exitcode(status)))
        peak = max(peak, usage.ru_maxrss)
    print("%s %.3f %d %d" % (name, statistics.median(times), peak, most))
