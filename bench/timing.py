#!/usr/bin/env python3
"""Times whole runs of valdrin against yardsticks, in pairs.

Usage: timing.py FOLDER MODE PAIRS RESULTS_TSV VALDRIN [NAME=COMMAND]...

FOLDER holds the inputs (text.txt, crlf.txt, nospace.txt); every command
runs in FOLDER/run, reads FOLDER/run/input.txt (a hard link to the input
of the moment) and overwrites FOLDER/run/output.txt, so that both commands
of a pair read the same file and write over the same one. MODE is "tmpfs"
or "disk" and only names the rows. The yardsticks:
- dd: dd if=input.txt of=output.txt bs=128k, with conv=fsync on the disk,
  where valdrin syncs its result too;
- gpg: gpg --symmetric without compression, the passphrase on standard
  input (a file descriptor, never the command line), in a home folder of
  its own under FOLDER; on ordinary text only, as its time does not
  depend on the words;
- and every NAME=COMMAND given, a program run as valdrin is (the key on
  standard input), such as the program of an earlier commit.
For each input and yardstick: one untimed run of each command, then PAIRS
pairs of valdrin and the yardstick, the order swapped from one pair to the
next. Dirty pages are written out (sync) before every timed run. The wall
time is taken around the process alone (started directly, under GNU time
on both sides of a pair for its peak memory), user and system time from
its resource usage. Prints the medians and the ratio of the pairs, and
appends one line per input and yardstick to RESULTS_TSV.
"""
import os
import statistics
import subprocess
import sys
import time

KEY = b"12345\n"
PASSPHRASE = b"a passphrase for the benchmark\n"


def timed(command, cwd, stdin_bytes):
    """Runs `command` once under GNU time with `stdin_bytes` on its standard
    input; returns (wall, user + sys, peak KiB). The peak comes from GNU
    time, as a process forked from this one would count the memory of
    Python before its exec; the times from the resource usage of the time
    process, which holds its child's."""
    report = os.path.join(os.path.dirname(cwd), ".time")
    command = ["/usr/bin/time", "-f", "%M", "-o", report] + command
    os.sync()
    with open(os.path.join(os.path.dirname(cwd), ".errors"), "w+b") as errors:
        start = time.perf_counter()
        process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        process.stdin.write(stdin_bytes)
        process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            errors.seek(0)
            sys.exit(f"{' '.join(command[5:])} failed with status {code}: "
                     f"{errors.read().decode(errors='replace')[-500:]}")
    with open(report) as handle:
        peak = int(handle.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak


def quartiles(values):
    """The first and third quartiles of `values` (at least two)."""
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def main():
    folder, mode, pairs, results, valdrin = sys.argv[1:6]
    others = dict(arg.split("=", 1) for arg in sys.argv[6:])
    pairs = int(pairs)
    run = os.path.join(folder, "run")
    os.makedirs(run, exist_ok=True)
    gnupg = os.path.join(folder, "gnupg")
    os.makedirs(gnupg, mode=0o700, exist_ok=True)
    dd = ["dd", "if=input.txt", "of=output.txt", "bs=128k"]
    if mode == "disk":
        dd.append("conv=fsync")
    gpg = ["gpg", "--homedir", gnupg, "--batch", "--yes", "--quiet", "--pinentry-mode",
           "loopback", "--passphrase-fd", "0", "--no-symkey-cache", "--compress-algo", "none",
           "--symmetric", "--output", "output.txt", "input.txt"]
    commands = {
        "valdrin": lambda: timed([valdrin], run, KEY),
        "dd": lambda: timed(dd, run, b""),
        "gpg": lambda: timed(gpg, run, PASSPHRASE),
    }
    for name, program in others.items():
        commands[name] = lambda program=program: timed([program], run, KEY)
    link = os.path.join(run, "input.txt")
    # How the chart names each yardstick.
    labels = {"dd": "dd " + " ".join(dd[3:]), "gpg": "gpg --symmetric"}
    for input_index, input_name in enumerate(("text", "crlf", "nospace")):
        if os.path.exists(link):
            os.remove(link)
        os.link(os.path.join(folder, input_name + ".txt"), link)
        for name, command in commands.items():
            if name != "gpg" or input_name == "text":
                command()
        yardsticks = [name for name in commands if name != "valdrin"]
        for yardstick_index, yardstick in enumerate(yardsticks):
            if yardstick == "gpg" and input_name != "text":
                continue
            ours, theirs = [], []
            for pair in range(pairs):
                if pair % 2 == 0:
                    ours.append(commands["valdrin"]())
                    theirs.append(commands[yardstick]())
                else:
                    theirs.append(commands[yardstick]())
                    ours.append(commands["valdrin"]())
            ratios = [o[0] / t[0] for o, t in zip(ours, theirs)]
            low_quartile, high_quartile = quartiles(ratios) if pairs > 1 else (ratios[0],) * 2
            row = {
                # Where the bar goes in the chart: by yardstick, then input.
                "x": 4 * yardstick_index + input_index,
                "label": labels.get(yardstick, yardstick),
                "mode": mode,
                "input": input_name,
                "yardstick": yardstick,
                "pairs": pairs,
                "ratio": statistics.median(ratios),
                "q1": low_quartile,
                "q3": high_quartile,
                "low": min(ratios),
                "high": max(ratios),
                "valdrin_wall": statistics.median(o[0] for o in ours),
                "yardstick_wall": statistics.median(t[0] for t in theirs),
                "valdrin_cpu": statistics.median(o[1] for o in ours),
                "yardstick_cpu": statistics.median(t[1] for t in theirs),
                "valdrin_peak_kib": max(o[2] for o in ours),
                "yardstick_peak_kib": max(t[2] for t in theirs),
            }
            print(f"{mode:5} {input_name:8} valdrin/{yardstick:9} median {row['ratio']:.3f} "
                  f"(quartiles {row['q1']:.3f} to {row['q3']:.3f}, range {row['low']:.3f} to "
                  f"{row['high']:.3f}, {pairs} pairs); wall {row['valdrin_wall']:.3f} s vs "
                  f"{row['yardstick_wall']:.3f} s; user+sys {row['valdrin_cpu']:.3f} s vs "
                  f"{row['yardstick_cpu']:.3f} s; peak {row['valdrin_peak_kib'] / 1024:.1f} MiB "
                  f"vs {row['yardstick_peak_kib'] / 1024:.1f} MiB", flush=True)
            new = not os.path.exists(results)
            with open(results, "a") as out:
                if new:
                    out.write("\t".join(row) + "\n")
                out.write("\t".join(f"{v:.4f}" if isinstance(v, float) else str(v)
                                    for v in row.values()) + "\n")


main()
