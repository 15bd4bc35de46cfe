#!/usr/bin/env python3
"""Times commands side by side: a round runs each command once in turn, so
that a machine busy for a while weighs on all of them alike; RUNS rounds,
under the open-file limit given, standard output written to the file OUT.
Prints "NAME SECONDS" a command: the median of its wall times. A command
that exits other than 0 ends it.

  side.py RUNS NOFILE OUT NAME=COMMAND ...

A COMMAND is split as the shell splits words, but not run by one: a
pipeline is written `sh -c '...'`.
"""
import resource
import shlex
import statistics
import subprocess
import sys
import time

runs, nofile, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
tasks = [task.split("=", 1) for task in sys.argv[4:]]


def limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))


times = {name: [] for name, _ in tasks}
for _ in range(runs):
    for name, command in tasks:
        with open(out, "wb") as output:
            start = time.monotonic()
            code = subprocess.call(shlex.split(command), stdout=output, preexec_fn=limit)
            times[name].append(time.monotonic() - start)
        if code != 0:
            sys.exit("side.py: %s exited %d" % (name, code))
for name, _ in tasks:
    print("%s %.4f" % (name, statistics.median(times[name])))
