#!/usr/bin/env python3
"""Writes the logs the benchmark runs tarvel on.

  makelog.py history DAYS END FILE   DAYS days ending on END (YYYY-MM-DD),
                                     each a header line and two time lines
  makelog.py grow SIZE SOURCE FILE   SOURCE repeated past SIZE bytes, so its
                                     last day stays the log's last day
  makelog.py foreign SIZE FILE       SIZE bytes of text lines with no "~"
  makelog.py sample DAYS END FILE [KIND]
                                     DAYS days ending on END of a machine of a
                                     KIND: office (the default), used on most
                                     weekdays, some days several times; server,
                                     restarted on Tuesday nights for updates and
                                     now and then after a fault, once many times;
                                     kiosk, started every morning, weekends too,
                                     and again at night by a timer
  makelog.py fleet MACHINES DAYS END FOLDER
                                     MACHINES machines in FOLDER/pcNNNNNN/, each
                                     of DAYS days ending on END, of the three
                                     kinds in turn; one in ten gone quiet for a
                                     while before END, one in a thousand never
                                     started; FOLDER/list names their logs, each
                                     ended by a NUL
"""
import datetime
import sys


def history(days, end):
    last = datetime.date.fromisoformat(end)
    lines = []
    for back in range(days - 1, -1, -1):
        day = last - datetime.timedelta(days=back)
        start = datetime.datetime(day.year, day.month, day.day, 7, 58, 12)
        if lines:
            lines.append("")
        lines.append(start.strftime("~The Computer was started on %a, %b %d %Y at %I:%M:%S %p"))
        for hour in (13, 18):
            lines.append(" " * 49 + start.replace(hour=hour).strftime("%I:%M:%S %p"))
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def office(chance, day):
    weekend = day.weekday() >= 5
    starts = chance.choice([0, 0, 0, 1] if weekend else [0, 1, 1, 1, 2, 2, 3, 4])
    return [chance.randrange(7 * 3600, 22 * 3600) for _ in range(starts)]


def server(chance, day):
    times = []
    if day.weekday() == 1:
        times.append(3 * 3600 + chance.randrange(600))
    if chance.random() < 0.04:
        times.append(chance.randrange(24 * 3600))
    if day == datetime.date(2026, 2, 17):
        times += [10 * 3600 + 1200 * n for n in range(9)]
    return times


def kiosk(chance, day):
    times = [6 * 3600 + chance.randrange(1800)]
    if chance.random() < 0.3:
        times.append(23 * 3600 + chance.randrange(1800))
    return times


def sample(days, end, kind="office", seed=2026, quiet=0):
    import random
    chance = random.Random(seed)
    starts_of = {"office": office, "server": server, "kiosk": kiosk}[kind]
    last = datetime.date.fromisoformat(end)
    lines = []
    for back in range(days - 1, quiet - 1, -1):
        day = last - datetime.timedelta(days=back)
        times = sorted(starts_of(chance, day))
        for n, seconds in enumerate(times):
            start = datetime.datetime(day.year, day.month, day.day) + datetime.timedelta(seconds=seconds)
            if n == 0:
                if lines:
                    lines.append("")
                lines.append(start.strftime("~The Computer was started on %a, %b %d %Y at %I:%M:%S %p"))
            else:
                lines.append(" " * 49 + start.strftime("%I:%M:%S %p"))
    return ("\r\n".join(lines) + "\r\n").encode("ascii") if lines else b""


def fleet(machines, days, end, folder):
    import os
    import random
    chance = random.Random(machines)
    kinds = ["office", "server", "kiosk"]
    names = []
    for m in range(machines):
        path = os.path.join(folder, "pc%06d" % m, "StartLog.txt")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        quiet = days if m % 1000 == 999 else chance.randrange(1, days) if m % 10 == 9 else 0
        with open(path, "wb") as out:
            out.write(sample(days, end, kinds[m % 3], seed=m, quiet=quiet))
        names.append(path.encode())
    with open(os.path.join(folder, "list"), "wb") as out:
        out.write(b"\0".join(names) + b"\0")


def main():
    what = sys.argv[1]
    if what == "history":
        data = history(int(sys.argv[2]), sys.argv[3])
        with open(sys.argv[4], "wb") as out:
            out.write(data)
    elif what == "sample":
        with open(sys.argv[4], "wb") as out:
            out.write(sample(int(sys.argv[2]), sys.argv[3], *sys.argv[5:6]))
    elif what == "fleet":
        fleet(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif what == "grow":
        size = int(sys.argv[2])
        with open(sys.argv[3], "rb") as source:
            data = source.read()
        copies = size // (len(data) + 2) + 1
        with open(sys.argv[4], "wb") as out:
            for n in range(copies):
                out.write(b"\r\n" + data if n else data)
    elif what == "foreign":
        size = int(sys.argv[2])
        line = b"a line of some other program's text, with no tag in it.....\r\n"
        block = line * 16384
        with open(sys.argv[3], "wb") as out:
            left = size
            while left > 0:
                out.write(block[:left])
                left -= len(block)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
