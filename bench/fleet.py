#!/usr/bin/env python3
"""Times commands on a fleet's logs: each run RUNS times under the open-file
limit given, its standard output written to the file OUT. Prints "NAME
SECONDS PEAK_KIB MOST_OPEN_FILES" a command: the median wall time, the
largest peak memory and the most files it held open at once. A command
that exits other than 0 ends it, but with --any-status, which prints the
exit status as a fifth field instead (every run of a command must agree).

  fleet.py [--any-status] RUNS NOFILE OUT NAME=COMMAND ...

The peak memory is GNU time's: a process forked from this one starts out
as large as Python, and the kernel keeps that peak across the exec.
"""
import os
import resource
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

any_status = sys.argv[1:2] == ["--any-status"]
args = sys.argv[2:] if any_status else sys.argv[1:]
runs, nofile, out = int(args[0]), int(args[1]), args[2]


def limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))


def command_of(pid):
    """The command GNU time runs as process pid's child, once it is forked."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
            pids = children.read().split()
    except OSError:
        return None
    return int(pids[0]) if pids else None


for task in args[3:]:
    name, command = task.split("=", 1)
    times, peak, most, statuses = [], 0, 0, set()
    for _ in range(runs):
        with open(out, "wb") as output, tempfile.NamedTemporaryFile("r") as peak_file:
            start = time.monotonic()
            child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file.name, "--"] + shlex.split(command),
                                     stdout=output, preexec_fn=limit)
            while True:
                pid, status, usage = os.wait4(child.pid, os.WNOHANG)
                if pid != 0:
                    break
                run = command_of(child.pid)
                try:
                    if run is not None:
                        most = max(most, len(os.listdir("/proc/%d/fd" % run)))
                except OSError:
                    pass
                time.sleep(0.002)
            times.append(time.monotonic() - start)
            said = peak_file.read().split("\n")
        code = os.waitstatus_to_exitcode(status)
        if code != 0 and not any_status:
            sys.exit("fleet.py: %s exited %d" % (name, code))
        statuses.add(code)
        # the last line is the figure; "Command exited with non-zero status N" may come before it
        kib = [line for line in said if line.strip()][-1]
        if not kib.isdigit():
            sys.exit("fleet.py: %s: %s" % (name, kib))
        peak = max(peak, int(kib))
    if len(statuses) > 1:
        sys.exit("fleet.py: %s exited %s in turn" % (name, ", ".join(map(str, sorted(statuses)))))
    print("%s %.3f %d %d" % (name, statistics.median(times), peak, most) + (" %d" % code if any_status else ""))
