#!/usr/bin/env python3
"""Writes the benchmark's report from what run.sh measured: results.md in
the results folder, the data of its plot (cost.dat, for gnuplot), and the
goals missed, a line each, into the file --missed names (empty when all
are met).

    report.py --results DIR --missed FILE --data FILE ... (see --help)

With --share-only, only the hostile share's figures are given: its
section and its goals in results.md are replaced, the rest kept.

    report.py --results DIR --missed FILE --share-only --machine ... --day ...
        --share FILE --share-sizes FILE --share-fs FS
"""
import argparse
import json


def arguments():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    always = p.add_argument
    always("--results", required=True, help="the folder results.md and cost.dat go to")
    always("--missed", required=True, help="the file the goals missed are written to")
    always("--machine", required=True, help="what it was measured on")
    always("--day", required=True, help="when, YYYY-MM-DD")
    always("--share-only", action="store_true", help="only the hostile share's figures, put into results.md")
    always("--share", required=True, help="fleet.py's lines, with the exit status, on the hostile share")
    always("--share-sizes", required=True, help="what the hostile share's commands wrote: NAME BYTES [SERIES LEFT_OUT]")
    always("--share-fs", required=True, help="the file system the hostile share was made on")
    # the figures of a whole run, needed without --share-only
    whole = []

    def arg(*names, **options):
        whole.append(p.add_argument(*names, **options))

    arg("--data", help="tarvel's runs: NAME SIZE INSTRUCTIONS CALLS SECONDS, and verdict-LOG lines")
    arg("--runs", type=int, help="runs timed on each log")
    arg("--hostile-runs", type=int, help="runs timed on each hostile log")
    arg("--hostile-logs", help="the hostile logs' names, blank-separated")
    arg("--nop-instructions", type=int)
    arg("--nop-calls", type=int)
    arg("--nop-seconds", type=float)
    arg("--calls-nop", help="the do-nothing program's system calls: COUNT NAME lines")
    arg("--calls-tarvel", help="a run's system calls on the ten-year log: COUNT NAME lines")
    arg("--disk-fs", help="the file system of the work folder")
    arg("--disk-seconds", type=float, help="a run on the ten-year log on that disk")
    arg("--tmpfs-seconds", type=float, help="the same run on a tmpfs")
    arg("--side-by-side", help="hyperfine's JSON of tarvel and the do-nothing program in turns")
    arg("--reader-seconds", type=float, help="startlog --count=year on the 1 GiB log")
    arg("--wc-seconds", type=float, help="wc -l on the 1 GiB log")
    arg("--fleet", help="fleet.py's lines on 100,000 machines")
    arg("--listing", help="fleet.py's lines on the listing of 5,000 machines and its sort")
    arg("--calendar-bytes", type=int)
    arg("--hours-bytes", type=int)
    arg("--listing-rows", type=int)
    arg("--report-bytes", type=int, help="the report page of 100,000 machines")
    arg("--browser", help="browser.py's lines on that page in Chromium")
    arg("--side", help="side.py's lines: NAME SECONDS, the medians of alternated runs")
    arg("--cores", type=int, help="the workers, and the processes of the parallel cat")
    arg("--base", help="the commit of the reader before it had workers")
    arg("--load", help="the load average as the run ended: 1, 5 and 15 minutes")
    a = p.parse_args()
    missing = [action.option_strings[0] for action in whole if getattr(a, action.dest) is None]
    if missing and not a.share_only:
        p.error("without --share-only, these are needed too: " + " ".join(missing))
    return a


def timed(path):
    """fleet.py's lines: TASK SECONDS PEAK_KIB MOST_OPEN_FILES."""
    return {task: (float(t), int(kib), int(files)) for task, t, kib, files in (l.split() for l in open(path))}


def timed_status(path):
    """fleet.py's lines with the exit status: TASK SECONDS PEAK_KIB MOST_OPEN_FILES STATUS."""
    return {task: (float(t), int(kib), int(files), int(status))
            for task, t, kib, files, status in (l.split() for l in open(path))}


def counts(path):
    return {name: int(n) for n, name in (line.split() for line in open(path))}


def mib(n):
    return "%.1f MiB" % (n / 1048576) if n >= 1048576 else "%d B" % n


def at_most(value, limit, unit="", digits=2, limit_text=None, limit_unit=None):
    """A figure held to a bound: its text, the bound's text, whether met."""
    bound = (limit_text or "%g" % limit) + (unit if limit_unit is None else limit_unit)
    return ("%.*f%s" % (digits, value, unit), bound, value <= limit)


def shown(value, unit="", digits=1):
    """A figure given beside a goal's, held to nothing."""
    return ("%.*f%s" % (digits, value, unit), None, True)


def exactly(value, want, show=str):
    """A figure that must be one value."""
    return (show(value), show(want), value == want)


def goal(what, *figures):
    """What, the figures measured, the bounds, met: each bound written once,
    in its figure."""
    bounds = [bound for _, bound, _ in figures if bound is not None]
    return (what, ", ".join(text for text, _, _ in figures), "at most " + ", ".join(bounds),
            all(met for _, _, met in figures))


# Why a run makes each system call the do-nothing program does not.
WHY = {
    "openat": "/etc/localtime for the time zone, and the log",
    "newfstatat": "the time zone file; the log at open (is it a file?)",
    "fstatfs": "the log's file system: no reservation on SMB or NFS",
    "read": "the time zone file",
    "lseek": "the time zone file; the log's length once locked, from the server on SMB or NFS",
    "close": "the time zone file and the log",
    "brk": "the C library's heap, for the time zone",
    "getrandom": "the C library's heap",
    "rt_sigaction": "SIGPIPE and SIGXFSZ ignored, so a gone reader or the file-size limit is reported",
    "fcntl": "the lock that runs on one log share",
    "pread64": "the end of the log, for the day's header",
    "prlimit64": "the file-size limit, checked against the line",
    "fallocate": "room for the line reserved, so it lands whole or not at all",
    "write": "the line",
    "fdatasync": "the line on the disk before the run says it is logged",
}

LABELS = [
    ("day", "one day"),
    ("ten", "ten years, first start of a day"),
    ("ten-same", "ten years, later start that day"),
    ("gib", "ten years grown past 1 GiB"),
    ("foreign16", "foreign, no tag"),
    ("foreign64", "foreign, no tag"),
    ("foreign256", "foreign, no tag (worst case)"),
]


# The hostile share's cases and their commands, in the order shown.
SHARE_CASES = [
    ("million", "1,000,000 machine folders, 3 with a log of 30 days"),
    ("sparse", "a 3 TB sparse log beside 100 machines of 30 days"),
    ("days", "two days' header lines in turn, the log named"),
    ("fleet", "the folder of the 100,000 machines of 30 days"),
]
COMMANDS = [
    ("metrics", "`--format=prometheus --output=F`"),
    ("page", "`--report=F.html`"),
    ("hole", "`--max-log-size=4096G --format=prometheus --output=F` (the log refused as sparse)"),
    ("calendar", "`--calendar=F.svg`"),
    ("machines", "`--machines`"),
    ("cat", "`cat` of the log"),
]
# What the report timer hands node exporter at most.
METRICS_BOUND = 64 << 20
SHARE_GOAL = "hostile share: "
MOST_MACHINES = 60000  # startlog's --max-machines unless told


# The side-by-side cases: name, what, the reference's name and text, the bound.
CAT = "`xargs -0 -P%(cores)d -n 2000 cat` of the logs"
SIDE_CASES = [
    ("machines", "`--machines` of 100,000 machines", "cat", CAT, 1.5),
    ("prometheus", "`--format=prometheus` of 100,000 machines", "cat", CAT, 1.5),
    ("report", "`--report` of 100,000 machines", "cat", CAT, 1.5),
    ("calendar", "`--calendar` of 100,000 machines", "cat", CAT, 1.5),
    ("hours", "`--calendar-hours` of 100,000 machines", "cat", CAT, 1.5),
    ("listing", "the CSV listing of 5,000 machines of two years, to a file", "sort",
     "`LC_ALL=C sort --parallel=1 -S 128M` of that CSV", 0.5),
    ("count", "`--count=year` of the 1 GiB log", "wc", "`wc -l` of it", 1.5),
]
ONE_JOB_BOUND = 1.1


def side_by_side(a):
    """The side-by-side section, and its goals."""
    side = {name: float(t) for name, t in (line.split() for line in open(a.side))}

    def reference(name, ref):
        return side.get("%s-%s" % (name, ref), side.get(ref))

    out = ["## Side by side", "",
           "Each case and its reference run in turn, so that a busy machine weighs on both;",
           "the medians of the alternated runs (3 for the fleet's, 5 for the listing, 9 for the",
           "count), under an open-file limit of 1,024. startlog runs with `-j %d`, the reference" % a.cores,
           "with as many processes; then `-j 1` beside the reader before it had workers",
           "(%s, built apart). The load average as the run ended: %s." % (a.base, a.load), "",
           "| case | startlog | reference | × | bound | |", "|---|---|---|---|---|---|"]
    goals = []
    for name, what, ref, text, bound in SIDE_CASES:
        ref_text = text % {"cores": a.cores}
        t, r = side[name], reference(name, ref)
        ok = t / r <= bound
        out.append("| %s | %s | %s: %s | %.2f | %.2f × | %s |" % (
            what, wall(t), ref_text, wall(r), t / r, bound, "met" if ok else "**missed**"))
        goals.append(goal("%s against %s" % (what, ref_text), at_most(t / r, bound, " ×")))
    out += ["", "| case | `-j 1` | the reader before | × | bound | |", "|---|---|---|---|---|---|"]
    for name, what, _, _, _ in SIDE_CASES:
        t, r = side[name + "-j1"], side[name + "-today"]
        ok = t / r <= ONE_JOB_BOUND
        out.append("| %s | %s | %s | %.2f | %.2f × | %s |" % (
            what, wall(t), wall(r), t / r, ONE_JOB_BOUND, "met" if ok else "**missed**"))
        goals.append(goal("%s, `-j 1` against the reader before" % what, at_most(t / r, ONE_JOB_BOUND, " ×")))
    return out, goals


def wall(t):
    return "%.0f ms" % (t * 1e3) if t < 1 else "%.2f s" % t


def share(a):
    """The hostile share's section of results.md, and its goals."""
    runs = timed_status(a.share)
    sizes = {fields[0]: [int(f) if f.lstrip("-").isdigit() else None for f in fields[1:]]
             for fields in (l.split() for l in open(a.share_sizes))}
    out = ["## A hostile share", "",
           "What a share that others write to can hold, read as the report timer reads",
           "one: the share's folder named (on two days' header lines, the log itself),",
           "under an open-file limit of 256. Measured on %s, %s, the share on %s," % (a.day, a.machine, a.share_fs),
           "just made; the wall time is the median of 3 runs (one run on the million",
           "folders), the peak memory the largest resident set of any run, by GNU time.", "",
           "| share | command | wall time | peak memory | most files open | exit status |",
           "|---|---|---|---|---|---|"]
    for case, label in SHARE_CASES:
        first = True
        for command, text in COMMANDS:
            run = runs.get(case + "-" + command)
            if run is None:
                continue
            t, kib, files, status = run
            out.append("| %s | %s | %s | %.1f MiB | %d | %d |" % (
                label if first else "", text, wall(t), kib / 1024, files, status))
            first = False
    days = [runs[n] for n in runs if n.startswith("days-") and n != "days-cat"]
    days_bytes = sizes["days-log"][0]
    out += ["", "The log of two days held %s ({:,} header lines of 62 bytes); its slowest".format(days_bytes // 62) % (
                mib(days_bytes)),
            "answer took %.1f × the time of `cat`, its largest %.1f MiB." % (
                max(t for t, _, _, _ in days) / runs["days-cat"][0], max(k for _, k, _, _ in days) / 1024), "",
            "What the metrics and the page held, at the default `--max-machines` of 60,000:", "",
            "| share | metrics | series | machines left out | page |", "|---|---|---|---|---|"]
    for case, label in (("million", "1,000,000 folders, 3 with a log"), ("fleet", "100,000 machines")):
        metrics_bytes, series, left_out = sizes[case + "-metrics"]
        out.append("| %s | %d (%s) | {:,} | %s | %d (%s) |".format(series) % (
            label, metrics_bytes, mib(metrics_bytes), "–" if left_out is None else "{:,}".format(left_out),
            sizes[case + "-page"][0], mib(sizes[case + "-page"][0])))

    def peak(case, but=()):
        return max(k for n, (_, k, _, _) in runs.items() if n.startswith(case + "-") and n not in but) / 1024

    def bytes_of(case):
        return (at_most(sizes[case + "-page"][0], 16 << 20, digits=0, limit_text="16 MiB"),
                at_most(sizes[case + "-metrics"][0], METRICS_BOUND, digits=0, limit_text="64 MiB"))

    wrong = ["%s exited %d" % (n, status) for n, (_, _, _, status) in sorted(runs.items())
             if status != (2 if n.startswith("sparse-") else 0)]
    goals = [
        goal(SHARE_GOAL + "1,000,000 folders, startlog's peak memory", at_most(peak("million"), 256, " MiB", 1)),
        goal(SHARE_GOAL + "1,000,000 folders, the page and the metrics in bytes, the machines left out",
             *bytes_of("million"), exactly(sizes["million-metrics"][2], 1000000 - MOST_MACHINES, "{:,}".format)),
        goal(SHARE_GOAL + "a 3 TB sparse log beside 100 machines, each answer's wall time",
             at_most(max(t for n, (t, _, _, _) in runs.items() if n.startswith("sparse-")), 2, " s", 3)),
        (SHARE_GOAL + "every answer's exit status: 2 beside the sparse log (one log refused), else 0",
         "as said" if not wrong else ", ".join(wrong), "as said", not wrong),
        goal(SHARE_GOAL + "two days' header lines in turn, each answer's peak memory",
             at_most(peak("days", ("days-cat",)), 256, " MiB", 1)),
        goal(SHARE_GOAL + "the 100,000 machines' folder, the page and the metrics in bytes", *bytes_of("fleet")),
    ]
    return out, goals


def goal_rows(goals):
    return ["| %s | %s | %s | %s |" % (what, got, bound, "met" if ok else "**missed**") for what, got, bound, ok in goals]


def write_missed(a, goals):
    with open(a.missed, "w") as missed:
        missed.write("".join("%s: %s (%s)\n" % (what, got, bound) for what, got, bound, ok in goals if not ok))


def share_only(a):
    """The hostile share's section and goals put into results.md in place of
    those it held, every other figure kept."""
    section, goals = share(a)
    path = a.results + "/results.md"
    try:
        old = open(path).read().split("\n")
    except FileNotFoundError:
        old = ["# The cost of a run", "", "## Goals", "", "| goal | measured | bound | |", "|---|---|---|---|", ""]
    out, skip = [], False
    for line in old:
        if line.startswith("## "):
            skip = line == section[0]
        if not skip and not line.startswith("| " + SHARE_GOAL):
            out.append(line)
    at = out.index("## Goals")
    out[at:at] = section + [""]
    last = max(n for n in range(at, len(out)) if out[n].startswith("| "))
    out[last + 1:last + 1] = goal_rows(goals)
    with open(path, "w") as results:
        results.write("\n".join(out))
    write_missed(a, goals)


def main():
    a = arguments()
    if a.share_only:
        share_only(a)
        return
    hostile_logs = a.hostile_logs.split()
    fleet, listing = timed(a.fleet), timed(a.listing)
    side = json.load(open(a.side_by_side))["results"]
    side_tarvel, side_nop = side[0]["mean"], side[1]["mean"]
    nop_i, nop_s, nop_t = a.nop_instructions, a.nop_calls, a.nop_seconds
    rows, verdicts = {}, {}
    for line in open(a.data):
        fields = line.split()
        if fields[0].startswith("verdict-"):
            verdicts[fields[0][len("verdict-"):]] = tuple(int(v) for v in fields[1:])
            continue
        name, size, i, s, t = fields
        rows[name] = (int(size), i, s, float(t) if t != "-" else 0.0)

    out = ["# The cost of a run", "",
           "One run of tarvel beside a do-nothing C program built the same way,",
           "and beside `cat` reading the foreign and hostile logs once.", "",
           "Measured on %s, %s: instructions with callgrind, system calls with" % (a.day, a.machine),
           "strace, wall time as the mean of %s runs with hyperfine (%s on the hostile logs)," % (a.runs, a.hostile_runs),
           "the log restored to its size between runs; the logs on %s, in the page cache." % a.disk_fs, "",
           "| log | size | instructions | × do-nothing | system calls | beyond do-nothing | wall time | × cat |",
           "|---|---|---|---|---|---|---|---|",
           "| do-nothing program | – | %d | 1.000 | %d | 0 | %.2f ms | |" % (nop_i, nop_s, nop_t * 1e3)]
    for name, label in LABELS:
        size, i, s, t = rows[name]
        cat = rows.get("cat" + name[len("foreign"):]) if name.startswith("foreign") else None
        out.append("| %s | %s | %s | %.3f | %s | %d | %.2f ms | %s |" % (
            label, mib(size), i, int(i) / nop_i, s, int(s) - nop_s, t * 1e3,
            "%.2f" % (t / cat[3]) if cat else ""))
    for m in (16, 64, 256):
        size, i, s, t = rows["cat%d" % m]
        out.append("| `cat`, foreign | %s | | | | | %.2f ms | 1.00 |" % (mib(size), t * 1e3))

    out += ["", "## Hostile logs", "",
            "Logs made to cost the search for the day's header the most (`tests/hostile_logs.h`",
            "says what each holds), beside `cat` reading them once.", "",
            "Each is also run at a quarter of its size: the instructions at full size",
            "over four times those at a quarter show whether the cost stays linear (1.00).",
            "The verdicts are the check's at full size, then the check's and the plain",
            "record-by-record scan's on a 1 MiB copy (the plain scan reads a line at every",
            "record, and a run of CRs makes each such read long).", "",
            "| log | size | instructions | × 4 quarters | system calls | wall time | `cat` | × cat | verdicts |",
            "|---|---|---|---|---|---|---|---|---|"]
    worst, worst_growth, disagree = 0.0, 0.0, []
    for h in hostile_logs:
        size, i, s, t = rows["hostile-" + h]
        cat = rows["cat-hostile-" + h][3]
        growth = int(i) / (4 * int(rows["quarter-" + h][1]))
        worst = max(worst, t / cat)
        worst_growth = max(worst_growth, growth)
        check, small_check, small_plain = verdicts[h]
        if not check == small_check == small_plain:
            disagree.append(h)
        out.append("| %s | %s | %s | %.2f | %s | %.2f ms | %.2f ms | %.2f | %d; %d, %d |" % (
            h, mib(size), i, growth, s, t * 1e3, cat * 1e3, t / cat, check, small_check, small_plain))

    nop_calls, tarvel_calls = counts(a.calls_nop), counts(a.calls_tarvel)
    out += ["", "## System calls", "",
            "Each system call a run on the ten-year log makes beyond the do-nothing program's:", "",
            "| call | do-nothing | tarvel | beyond | why |", "|---|---|---|---|---|"]
    beyond = 0
    for name in sorted(set(nop_calls) | set(tarvel_calls)):
        n, t = nop_calls.get(name, 0), tarvel_calls.get(name, 0)
        if n == t:
            continue
        beyond += t - n
        out.append("| %s | %d | %d | %+d | %s |" % (name, n, t, t - n, WHY.get(name, "")))
    out += ["| all | | | %+d | |" % beyond]
    out += ["", "## The sync", "",
            "`fdatasync` puts the line on the disk before the run exits 0. One run on the",
            "ten-year log: %.2f ms on this disk (%s), %.2f ms on a tmpfs, which has nothing" % (
                a.disk_seconds * 1e3, a.disk_fs, a.tmpfs_seconds * 1e3),
            "to sync: the sync costs %.2f ms here." % ((a.disk_seconds - a.tmpfs_seconds) * 1e3)]
    count = fleet["count"][0]
    out += ["", "## startlog", "",
            "`startlog --count=year` on the log grown past 1 GiB: %.0f ms, beside %.0f ms for" % (
                a.reader_seconds * 1e3, a.wc_seconds * 1e3),
            "`wc -l` of it: %.2f ×." % (a.reader_seconds / a.wc_seconds), "",
            "On a fleet of 100,000 machines of 30 days each (`makelog.py fleet`), named with",
            "`--files0-from`, under an open-file limit of 256; the median of 3 runs, each",
            "beside `--count=year`:", "",
            "| task | wall time | against the count | peak memory | most files open |", "|---|---|---|---|---|"]
    out += ["| %s | %.2f s | %.2f × | %.1f MiB | %d |" % (task, t, t / count, kib / 1024, files)
            for task, (t, kib, files) in fleet.items()]
    browser = {k: float(v) for k, v in (l.split() for l in open(a.browser))}
    out += ["", "The calendar took %d bytes, the hours %d; the report page %d (%s), holding" % (
                a.calendar_bytes, a.hours_bytes, a.report_bytes, mib(a.report_bytes)),
            "%d machines. In headless Chromium (`browser.py`) it showed its first rows" % browser["machines"],
            "%.2f s after it was opened; a sort of its rows took at most %.0f ms, a search" % (
                browser["shown"], browser["sort"] * 1e3),
            "at most %.0f ms, each to the rows laid out." % (browser["narrow"] * 1e3), "",
            "The time-ordered CSV listing of 5,000 machines of two years (%d rows), into a" % a.listing_rows,
            "file, beside `LC_ALL=C sort --parallel=1 -S 128M -t, -k2,2 -k1,1` of that CSV into",
            "a file; the median of 3 runs:", "",
            "| task | wall time | peak memory |", "|---|---|---|"]
    out += ["| %s | %.2f s | %.1f MiB |" % (task, t, kib / 1024) for task, (t, kib, files) in listing.items()]

    ten, gib = int(rows["ten"][1]), int(rows["gib"][1])
    pictures = ("calendar", "hours")
    goals = [
        goal("a run on a tmpfs against the do-nothing program's wall time, in turns",
             at_most(side_tarvel / side_nop, 1.35, " ×")),
        goal("instructions on the ten-year log against the do-nothing program's",
             at_most(ten / nop_i, 1.25, " ×", 3)),
        goal("instructions on the 1 GiB history against the ten-year log's", at_most(gib / ten, 1.02, " ×", 3)),
        goal("the foreign log with no tag against `cat`", at_most(rows["foreign256"][3] / rows["cat256"][3], 2, " ×")),
        goal("the worst hostile log against `cat`", at_most(worst, 8, " ×")),
        goal("the hostile logs' growth from a quarter of the size (instructions)",
             at_most(worst_growth, 1.10, " × linear", limit_text="1.10", limit_unit=" ×")),
        ("the hostile logs' verdicts against the plain scan",
         "all agree" if not disagree else "disagree: " + ", ".join(disagree), "all agree", not disagree),
        goal("system calls beyond the do-nothing program's on the ten-year log",
             at_most(int(rows["ten"][2]) - nop_s, 24, digits=0)),
        goal("startlog --count=year on the 1 GiB log against `wc -l`",
             at_most(a.reader_seconds / a.wc_seconds, 3, " ×")),
        goal("startlog's peak memory on a fleet of 100,000 logs",
             at_most(max(f[1] for f in fleet.values()) / 1024, 512, " MiB", 1)),
        goal("`--machines` of 100,000 logs against `--count=year`",
             at_most(fleet["machines"][0] / count, 1.5, " ×"), at_most(fleet["machines"][1] / 1024, 128, " MiB", 1)),
        goal("each picture of 100,000 machines against `--count=year`",
             at_most(max(fleet[p][0] for p in pictures) / count, 4, " ×"),
             at_most(max(fleet[p][1] for p in pictures) / 1024, 256, " MiB", 1)),
        goal("`--count=year` of the fleet's folder against its logs named with `--files0-from`",
             at_most(fleet["folder"][0] / count, 1.2, " ×"), shown(fleet["folder"][1] / 1024, " MiB")),
        goal("the report page of 100,000 logs against `--machines`",
             at_most(fleet["report"][0] / fleet["machines"][0], 2, " ×"),
             at_most(fleet["report"][1] / 1024, 256, " MiB", 1)),
        goal("the report page of 100,000 machines, in bytes",
             at_most(a.report_bytes, 16 << 20, digits=0, limit_text="16 MiB")),
        goal("the report page in Chromium: its first rows shown", at_most(browser["shown"], 3, " s")),
        goal("the report page in Chromium: a sort or a search of 100,000 rows",
             at_most(max(browser["sort"], browser["narrow"]), 0.5, " s", 3)),
        goal("each picture of 100,000 machines, in bytes",
             at_most(max(a.calendar_bytes, a.hours_bytes), 8 << 20, digits=0, limit_text="8 MiB")),
        goal("the listing of 5,000 machines of two years against sorting it",
             at_most(listing["listing"][0] / listing["sort"][0], 1, " ×"),
             at_most(listing["listing"][1] / 1024, 128, " MiB", 1)),
    ]
    section, side_goals = side_by_side(a)
    out += [""] + section
    goals += side_goals
    section, share_goals = share(a)
    out += [""] + section
    goals += share_goals
    out += ["", "## Goals", "", "| goal | measured | bound | |", "|---|---|---|---|"]
    out += goal_rows(goals)
    out += ["", "![run time against log size](cost.png)", ""]
    write_missed(a, goals)
    with open(a.results + "/results.md", "w") as results:
        results.write("\n".join(out))

    with open(a.results + "/cost.dat", "w") as plot:
        plot.write("# size seconds\n")
        for group, names in (("history", ["day", "ten", "gib"]),
                             ("foreign", ["foreign16", "foreign64", "foreign256"]),
                             ("cat", ["cat16", "cat64", "cat256"])):
            plot.write("# %s\n" % group)
            for n in names:
                plot.write("%d %.6f\n" % (rows[n][0], rows[n][3]))
            plot.write("\n\n")


if __name__ == "__main__":
    main()
