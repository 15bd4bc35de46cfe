#!/usr/bin/env python3
"""Makes what the benchmark reads a hostile share with, and counts what
startlog wrote from it.

  hostile_share.py folders COUNT FOLDER   COUNT empty machine folders in
                                          FOLDER, pc0000000 on
  hostile_share.py alternate SIZE END FILE
                                          SIZE bytes (rounded down to a pair)
                                          of the header lines of END's day
                                          before and of END (YYYY-MM-DD), in
                                          turn, with nothing between them
  hostile_share.py series FILE            the samples of a metrics file and
                                          the machines it says it left out,
                                          "SERIES LEFT_OUT"
"""
import datetime
import os
import sys


def folders(count, folder):
    os.makedirs(folder, exist_ok=True)
    os.chdir(folder)
    for n in range(count):
        os.mkdir("pc%07d" % n)


def alternate(size, end, path):
    last = datetime.date.fromisoformat(end)
    pair = b"".join(
        datetime.datetime(day.year, day.month, day.day, 7, 58, 12)
        .strftime("~The Computer was started on %a, %b %d %Y at %I:%M:%S %p\r\n").encode("ascii")
        for day in (last - datetime.timedelta(days=1), last))
    block = pair * ((8 << 20) // len(pair))
    left = size - size % len(pair)
    with open(path, "wb") as out:
        while left > 0:
            out.write(block[:left])
            left -= len(block)


def series(path):
    samples, left_out = 0, "-"
    with open(path, "rb") as metrics:
        for line in metrics:
            if line.strip() and not line.startswith(b"#"):
                samples += 1
                if line.startswith(b"tarvel_machines_left_out"):
                    left_out = line.split()[-1].decode()
    print(samples, left_out)


def main():
    what = sys.argv[1:2]
    if what == ["folders"]:
        folders(int(sys.argv[2]), sys.argv[3])
    elif what == ["alternate"]:
        alternate(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif what == ["series"]:
        series(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
