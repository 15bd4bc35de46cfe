#!/usr/bin/env python3
"""startlog on a fleet of a few hundred machines, read by one worker and by
seven: standard output, standard error, the exit status and every file
written are the same byte for byte.  The fleet is uneven on purpose, so
that workers finish out of turn: long and short logs, lines no log holds,
logs refused (links, folders, sparse files, too large), folders without a
log, DOS logs beside Linux ones, a file in two machines' folders, clocks
ahead and names that must be escaped.

    workers_fleet_test.py STARTLOG
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile

MACHINES = 320
END = datetime.datetime(2026, 12, 20, 18, 0, 0)


def log_text(rng, days, end, junk=False, ahead=False):
    lines = []
    day = end - datetime.timedelta(days=days)
    for _ in range(days):
        day += datetime.timedelta(days=1)
        if rng.random() < 0.25:
            continue
        at = day.replace(hour=rng.randrange(6, 23), minute=rng.randrange(60), second=rng.randrange(60))
        lines.append(at.strftime("~The Computer was started on %a, %b %d %Y at %I:%M:%S %p"))
        for _ in range(rng.randrange(3)):
            at += datetime.timedelta(minutes=rng.randrange(1, 90))
            if at.date() != day.date():
                break
            lines.append(" " * 49 + at.strftime("%I:%M:%S %p"))
        if junk and rng.random() < 0.1:
            lines.append("this line is no log's")
        lines.append("")
    if ahead:
        lines.append("~The Computer was started on Mon, Jan 07 2030 at 08:00:00 AM")
        lines.append("")
    return "\r\n".join(lines).encode() + b"\r\n"


def make_fleet(root):
    rng = random.Random(20261220)
    share = os.path.join(root, "share")
    os.mkdir(share)
    names = []
    for i in range(MACHINES):
        name = "pc%03d" % i
        if i % 47 == 5:
            name += " caf\u00e9 \x1b[31m"
        names.append(name)
        folder = os.path.join(share, name)
        log = os.path.join(folder, "StartLog.txt")
        if os.path.exists(log):
            continue  # its peer's file, linked in
        os.makedirs(folder, exist_ok=True)
        if i % 19 == 3:
            continue  # its first copy never came
        if i % 13 == 4:
            os.symlink(os.path.join(share, names[0], "StartLog.txt"), log)
            continue
        if i % 17 == 6:
            os.mkdir(log)
            continue
        days = 3000 if i % 31 == 7 else rng.choice([1, 5, 30, 90, 400])
        with open(log, "wb") as f:
            f.write(log_text(rng, days, END - datetime.timedelta(days=rng.randrange(60)),
                             junk=i % 11 == 2, ahead=i % 41 == 9))
        if i % 43 == 8:
            with open(log, "r+b") as f:
                f.truncate(1 << 20)  # a hole at its end
        if i % 23 == 10:
            with open(os.path.join(folder, "STARTLOG.TXT"), "wb") as f:
                f.write(log_text(rng, 20, END - datetime.timedelta(days=700)))
        if i % 37 == 11 and i + 1 < MACHINES:
            peer = os.path.join(share, "pc%03d" % (i + 1))
            os.mkdir(peer)
            os.link(log, os.path.join(peer, "StartLog.txt"))
    return share


def run(startlog, root, jobs, args):
    work = os.path.join(root, "run-%s" % jobs)
    shutil.rmtree(work, ignore_errors=True)
    os.mkdir(work)
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    done = subprocess.run([startlog, "--jobs=%d" % jobs] + args, cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    files = {}
    for name in sorted(os.listdir(work)):
        with open(os.path.join(work, name), "rb") as f:
            files[name] = f.read()
    return done.returncode, done.stdout, done.stderr, files


def main():
    startlog = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp()
    try:
        share = make_fleet(root)
        with open(os.path.join(root, "inventory"), "w") as f:
            f.write("pc000\npc001\nghost\npc019\n")
        inventory = "--inventory=" + os.path.join(root, "inventory")
        # The same fleet as a list: logs, machines' folders, logs renamed.
        names = sorted(os.listdir(share))
        entries = [os.path.join(share, n, "StartLog.txt") for n in names if n[-1] in "02468"]
        entries += [os.path.join(share, n) for n in names if n[-1] in "13"]
        entries += ["kiosk=" + os.path.join(share, n, "StartLog.txt") for n in names if n[-1] == "5"]
        with open(os.path.join(root, "list"), "wb") as f:
            f.write(b"".join(e.encode() + b"\0" for e in entries))
        listed = "--files0-from=" + os.path.join(root, "list")
        runs = [
            ["--format=csv", share],
            ["--until=2026-12-20", "--max-log-size=64K", share],
            ["--format=csv", "--since=2026-06-01", listed],
            ["--machines", "--until=2026-12-20", share],
            ["--machines", "--format=json", "--until=2026-12-20", inventory, share],
            ["--quiet=10", "--until=2026-12-20", share],
            ["--format=prometheus", "--max-log-size=64K", share],
            ["--format=prometheus", "--max-machines=100", share],
            ["--report=page.html", "--until=2026-12-20", share],
            ["--report=page.html", "--max-machines=50", share],
            ["--calendar=c.svg", "--calendar-hours=h.svg", "--since=2026-01-01", share],
            ["--calendar=c.svg", "--calendar-hours=h.svg", "--quiet=20", share],
            ["--calendar-hours=h.svg", share],
            ["--count=month", "--until=2026-12-20", share],
            ["--machines", "--until=2026-12-20", listed],
            ["--report=page.html", "--until=2026-12-20", listed],
        ]
        failed = 0
        for args in runs:
            one = run(startlog, root, 1, args)
            what = " ".join(a.replace(root, "ROOT") for a in args)
            if one[0] not in (0, 2) or not (one[1] or one[3]):
                print("FAIL: %s: no answer at --jobs=1 (exit %d)\n%s" % (what, one[0], one[2].decode(errors="replace")[:2000]))
                failed += 1
                continue
            if b"not read" not in one[2] and "--max-log-size" not in what:
                print("FAIL: %s: the refused logs were not said" % what)
                failed += 1
            for jobs in (2, 7):
                other = run(startlog, root, jobs, args)
                for part, a, b in zip(("exit status", "standard output", "standard error", "files"), one, other):
                    if a != b:
                        print("FAIL: %s: %s differs at --jobs=%d" % (what, part, jobs))
                        failed += 1
        if failed:
            sys.exit(1)
        print("ok: %d runs the same at --jobs=1, 2 and 7" % len(runs))
    finally:
        shutil.rmtree(root, ignore_errors=True)


main()
