#!/usr/bin/env python3
"""Times whole runs of valdrin against yardsticks, in pairs.

Usage: timing.py WORK VALDRIN LITERAL_OR_DASH PAIRS RESULTS_TSV

WORK holds text.txt and nospace.txt. For each input and each yardstick
(dd bs=128k, tr a-z b-za and, when given, the literal word loop), runs
PAIRS pairs of valdrin and the yardstick, the order swapped from one pair
to the next, after one untimed run of each. Dirty pages are written out
(sync) before every timed run, and every command overwrites an output
file of its own. The wall time is taken around the process alone (no
shell, but under GNU time for its peak memory, on both sides of a pair),
user and system time from its resource usage.
Prints the medians and the ratio of each pair, and appends one line per
input and yardstick to RESULTS_TSV.
"""
import os
import statistics
import subprocess
import sys
import time


def timed(command, cwd, stdin_bytes=None, stdin_path=None, stdout_path=None):
    """Runs `command` once under GNU time; returns (wall, user + sys, peak
    KiB). The peak comes from GNU time, as a process forked from this one
    would count the memory of Python before its exec; the times come from
    the resource usage of the time process, which holds its child's."""
    report = os.path.join(cwd, ".time")
    command = ["/usr/bin/time", "-f", "%M", "-o", report] + command
    os.sync()
    stdin = subprocess.PIPE if stdin_bytes is not None else None
    # Timed from here, so that emptying an output of an earlier run counts
    # for a redirected command as it does for the others, which empty their
    # own output in the timed process.
    start = time.perf_counter()
    stdin_file = open(stdin_path, "rb") if stdin_path else None
    stdout_file = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    process = subprocess.Popen(command, cwd=cwd, stdin=stdin_file or stdin,
                               stdout=stdout_file, stderr=subprocess.DEVNULL)
    if stdin_bytes is not None:
        process.stdin.write(stdin_bytes)
        process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    for handle in (stdin_file, stdout_file):
        if handle not in (None, subprocess.DEVNULL):
            handle.close()
    if process.returncode != 0:
        sys.exit(f"{command[5]} failed with status {process.returncode}")
    with open(report) as handle:
        peak = int(handle.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak


def main():
    work, valdrin, literal, pairs, results = sys.argv[1:6]
    pairs = int(pairs)
    # Each program in a folder of its own, with the input linked in, so
    # that all read the same cached file and none writes over another's
    # output.
    for name in ("valdrin", "literal"):
        os.makedirs(os.path.join(work, name), exist_ok=True)
    for input_index, input_name in enumerate(("text", "nospace")):
        source = os.path.join(work, input_name + ".txt")
        for name in ("valdrin", "literal"):
            link = os.path.join(work, name, "input.txt")
            if os.path.exists(link):
                os.remove(link)
            os.link(source, link)
        commands = {
            "valdrin": lambda: timed([valdrin], os.path.join(work, "valdrin"),
                                     stdin_bytes=b"12345\n"),
            "dd": lambda: timed(["dd", "if=" + source, "of=" + os.path.join(work, "dd.txt"),
                                 "bs=128k"], work),
            "tr": lambda: timed(["tr", "a-z", "b-za"], work, stdin_path=source,
                                stdout_path=os.path.join(work, "tr.txt")),
        }
        if literal != "-":
            commands["literal"] = lambda: timed([literal], os.path.join(work, "literal"),
                                                stdin_bytes=b"12345\n")
        for command in commands.values():
            command()
        yardsticks = [name for name in commands if name != "valdrin"]
        for yardstick_index, yardstick in enumerate(yardsticks):
            ours, theirs = [], []
            for pair in range(pairs):
                if pair % 2 == 0:
                    ours.append(commands["valdrin"]())
                    theirs.append(commands[yardstick]())
                else:
                    theirs.append(commands[yardstick]())
                    ours.append(commands["valdrin"]())
            ratios = [o[0] / t[0] for o, t in zip(ours, theirs)]
            row = {
                # Where the bar goes in the chart: by yardstick, then input.
                "x": 3 * yardstick_index + input_index,
                "input": input_name,
                "yardstick": yardstick,
                "pairs": pairs,
                "ratio": statistics.median(ratios),
                "low": min(ratios),
                "high": max(ratios),
                "valdrin_wall": statistics.median(o[0] for o in ours),
                "yardstick_wall": statistics.median(t[0] for t in theirs),
                "valdrin_cpu": statistics.median(o[1] for o in ours),
                "yardstick_cpu": statistics.median(t[1] for t in theirs),
                "valdrin_peak_kib": max(o[2] for o in ours),
            }
            print(f"{input_name:8} valdrin/{yardstick:8} median {row['ratio']:.3f} "
                  f"(range {row['low']:.3f} to {row['high']:.3f}, {pairs} pairs); "
                  f"wall {row['valdrin_wall']:.3f} s vs {row['yardstick_wall']:.3f} s; "
                  f"user+sys {row['valdrin_cpu']:.3f} s vs {row['yardstick_cpu']:.3f} s; "
                  f"valdrin peak {row['valdrin_peak_kib'] / 1024:.1f} MiB", flush=True)
            new = not os.path.exists(results)
            with open(results, "a") as out:
                if new:
                    out.write("\t".join(row) + "\n")
                out.write("\t".join(f"{v:.4f}" if isinstance(v, float) else str(v)
                                    for v in row.values()) + "\n")


main()
