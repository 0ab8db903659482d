#!/usr/bin/env python3
"""Times whole runs of valdrin against yardsticks, in pairs.

Usage: timing.py [--avx2 CAPPED] FOLDER MODE PAIRS RESULTS_TSV CPU VALDRIN FLOOR
                 [NAME=COMMAND]...

FOLDER holds the inputs (text.txt, crlf.txt, nospace.txt); every command
runs in FOLDER/run, reads FOLDER/run/input.txt (a hard link to the input
of the moment) and overwrites FOLDER/run/output.txt, so that both commands
of a pair read the same file and write over the same one. MODE is "tmpfs"
or "disk" and only names the rows. Every command runs on processor CPU
alone (taskset). The yardsticks:
- floor: FLOOR (bench/floor.c), the least that a program must do that
  replaces output.txt whole and durably, in blocks of 128 KiB; floor+:
  FLOOR --reserve --block 1024, the strong floor, in blocks of 1 MiB, which
  also reserves the file's room at once and starts the writeback of every
  8 MiB as it goes where its file system gains from them (ext4, xfs; not
  tmpfs);
- dd: dd if=input.txt of=output.txt bs=128k, with conv=fsync on the disk,
  where valdrin syncs its result too;
- gpg: gpg --symmetric without compression, the passphrase on standard
  input (a file descriptor, never the command line), in a home folder of
  its own under FOLDER; on ordinary text only, as its time does not
  depend on the words;
- every NAME=COMMAND given, a program run as valdrin is (the key on
  standard input), such as the program of an earlier commit;
- with --avx2, CAPPED (valdrin with its kernel capped at AVX2) against
  the floor and the floor+, as on a processor without AVX-512;
- and the A/A sets, valdrin against itself and the floor against itself:
  the noise of the campaign, what a ratio moves when nothing differs.
For each input and set: one untimed run of each command, then PAIRS pairs,
the order swapped from one pair to the next. Dirty pages are written out
(sync) before every timed run. The wall time is taken around the process
alone (started directly, under GNU time on both sides of a pair for its
peak memory), user and system time from its resource usage. A run whose
user+sys time is over 1.5 times the median of its side of the set is
counted as a burst (the machine, not the program: its page faults or its
neighbours); the ratio of the fastest run of each side is given beside the
median of the pair ratios, as what else the machine does only ever adds
time. Prints each set's figures and appends one line per input and set to
RESULTS_TSV.
"""
import os
import statistics
import subprocess
import sys
import time

KEY = b"12345\n"
PASSPHRASE = b"a passphrase for the benchmark\n"


def timed(command, cwd, stdin_bytes, cpu):
    """Runs `command` once on processor `cpu` under GNU time with
    `stdin_bytes` on its standard input; returns (wall, user + sys, peak
    KiB). The peak comes from GNU time, as a process forked from this one
    would count the memory of Python before its exec; the times from the
    resource usage of the time process, which holds its child's."""
    report = os.path.join(os.path.dirname(cwd), ".time")
    command = ["taskset", "-c", cpu, "/usr/bin/time", "-f", "%M", "-o", report] + command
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
            sys.exit(f"{' '.join(command[8:])} failed with status {code}: "
                     f"{errors.read().decode(errors='replace')[-500:]}")
    with open(report) as handle:
        peak = int(handle.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak


def quartiles(values):
    """The first and third quartiles of `values` (at least two)."""
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def bursts(runs):
    """How many of `runs` took over 1.5 times the median user+sys time."""
    middle = statistics.median(r[1] for r in runs)
    return sum(1 for r in runs if r[1] > 1.5 * middle)


def main():
    arguments = sys.argv[1:]
    capped = None
    if arguments[:1] == ["--avx2"]:
        capped = arguments[1]
        arguments = arguments[2:]
    folder, mode, pairs, results, cpu, valdrin, floor = arguments[:7]
    others = dict(arg.split("=", 1) for arg in arguments[7:])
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
        "valdrin": lambda: timed([valdrin], run, KEY, cpu),
        "floor": lambda: timed([floor], run, b"", cpu),
        "floor+": lambda: timed([floor, "--reserve", "--block", "1024"], run, b"", cpu),
        "dd": lambda: timed(dd, run, b"", cpu),
        "gpg": lambda: timed(gpg, run, PASSPHRASE, cpu),
    }
    for name, program in others.items():
        commands[name] = lambda program=program: timed([program], run, KEY, cpu)
    if capped:
        commands["valdrin (AVX2)"] = lambda: timed([capped], run, KEY, cpu)
    # The sets, each (subject, yardstick, how the chart names it).
    sets = [("valdrin", "floor", "floor"),
            ("valdrin", "floor+", "floor+ (1 MiB, room, writeback)"),
            ("valdrin", "dd", "dd " + " ".join(dd[3:])),
            ("valdrin", "gpg", "gpg --symmetric")]
    sets += [("valdrin", name, name) for name in others]
    if capped:
        sets += [("valdrin (AVX2)", "floor", "AVX2 cap: floor"),
                 ("valdrin (AVX2)", "floor+", "AVX2 cap: floor+")]
    sets += [("valdrin", "valdrin", "A/A: valdrin"), ("floor", "floor", "A/A: floor")]
    link = os.path.join(run, "input.txt")
    for input_index, input_name in enumerate(("text", "crlf", "nospace")):
        if os.path.exists(link):
            os.remove(link)
        os.link(os.path.join(folder, input_name + ".txt"), link)
        for name, command in commands.items():
            if name != "gpg" or input_name == "text":
                command()
        for set_index, (subject, yardstick, label) in enumerate(sets):
            if yardstick == "gpg" and input_name != "text":
                continue
            ours, theirs = [], []
            for pair in range(pairs):
                if pair % 2 == 0:
                    ours.append(commands[subject]())
                    theirs.append(commands[yardstick]())
                else:
                    theirs.append(commands[yardstick]())
                    ours.append(commands[subject]())
            ratios = [o[0] / t[0] for o, t in zip(ours, theirs)]
            low_quartile, high_quartile = quartiles(ratios) if pairs > 1 else (ratios[0],) * 2
            row = {
                # Where the bar goes in the chart: by set, then input.
                "x": 4 * set_index + input_index,
                "label": label,
                "mode": mode,
                "input": input_name,
                "subject": subject,
                "yardstick": yardstick,
                "pairs": pairs,
                "ratio": statistics.median(ratios),
                "q1": low_quartile,
                "q3": high_quartile,
                "low": min(ratios),
                "high": max(ratios),
                "fastest_ratio": min(o[0] for o in ours) / min(t[0] for t in theirs),
                "subject_wall": statistics.median(o[0] for o in ours),
                "yardstick_wall": statistics.median(t[0] for t in theirs),
                "subject_cpu": statistics.median(o[1] for o in ours),
                "yardstick_cpu": statistics.median(t[1] for t in theirs),
                "subject_bursts": bursts(ours),
                "yardstick_bursts": bursts(theirs),
                "subject_peak_kib": max(o[2] for o in ours),
                "yardstick_peak_kib": max(t[2] for t in theirs),
            }
            print(f"{mode:5} {input_name:8} {subject}/{yardstick:8} median {row['ratio']:.3f} "
                  f"(quartiles {row['q1']:.3f} to {row['q3']:.3f}, range {row['low']:.3f} to "
                  f"{row['high']:.3f}, {pairs} pairs; fastest {row['fastest_ratio']:.3f}); wall "
                  f"{row['subject_wall']:.3f} s vs {row['yardstick_wall']:.3f} s; user+sys "
                  f"{row['subject_cpu']:.3f} s vs {row['yardstick_cpu']:.3f} s; bursts "
                  f"{row['subject_bursts']} + {row['yardstick_bursts']}; peak "
                  f"{row['subject_peak_kib'] / 1024:.1f} MiB vs "
                  f"{row['yardstick_peak_kib'] / 1024:.1f} MiB", flush=True)
            new = not os.path.exists(results)
            with open(results, "a") as out:
                if new:
                    out.write("\t".join(row) + "\n")
                out.write("\t".join(f"{v:.4f}" if isinstance(v, float) else str(v)
                                    for v in row.values()) + "\n")


main()
