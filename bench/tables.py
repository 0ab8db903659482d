#!/usr/bin/env python3
"""Prints the figures of a results folder of bench/run.sh as the Markdown
tables of bench/README.md: the whole runs (tmpfs, then the disk when it was
measured) and the kernels in memory.

Usage: tables.py RESULTS_FOLDER
"""
import csv
import os
import sys

INPUTS = {"text": "ordinary text", "crlf": "text with CR LF", "nospace": "one word, no white space",
          "longtext": "lines of 60-90 bytes", "longcrlf": "lines of 60-90 bytes, CR LF"}


def rows(path):
    with open(path) as handle:
        return list(csv.DictReader(handle, delimiter="\t"))


def whole(path, where):
    print(f"Whole runs {where}:\n")
    print("| input | set | time ratio: median (quartiles; range) | of the fastest runs "
          "| wall, each side | user+sys, each side | bursts, each side "
          "| peak memory, each side |")
    print("|---|---|---|---|---|---|---|---|")
    for row in rows(path):
        f = {k: float(v) for k, v in row.items()
             if k not in ("label", "mode", "input", "subject", "yardstick")}
        name = f"{row['subject']} / {row['label']}"
        if row["label"].startswith("A/A"):
            name = f"A/A: {row['subject']} / {row['yardstick']}"
        print(f"| {INPUTS[row['input']]} | {name} | {f['ratio']:.3f} ({f['q1']:.3f} to "
              f"{f['q3']:.3f}; {f['low']:.3f} to {f['high']:.3f}) | {f['fastest_ratio']:.3f} | "
              f"{f['subject_wall']:.3f} / {f['yardstick_wall']:.3f} s | {f['subject_cpu']:.3f} / "
              f"{f['yardstick_cpu']:.3f} s | {int(f['subject_bursts'])} / "
              f"{int(f['yardstick_bursts'])} of {int(f['pairs'])} | "
              f"{f['subject_peak_kib'] / 1024:.1f} / {f['yardstick_peak_kib'] / 1024:.1f} MiB |")
    print()


def kernels(path):
    print("Kernels in memory:\n")
    print("| kernel | input | GB/s | portable GB/s | times the portable kernel: median (quartiles; range) |")
    print("|---|---|---|---|---|")
    for row in rows(path):
        said = (f"{float(row['x_portable']):.2f} ({float(row['x_portable_q1']):.2f} to "
                f"{float(row['x_portable_q3']):.2f}; {float(row['x_portable_low']):.2f} to "
                f"{float(row['x_portable_high']):.2f})")
        base = f"{float(row['portable_gb_per_s']):.2f}"
        print(f"| {row['kernel']} | {INPUTS[row['input']]} | {float(row['gb_per_s']):.2f} | {base} "
              f"| {said} |")
    print()


folder = sys.argv[1]
with open(os.path.join(folder, "machine.txt")) as handle:
    print("".join(f"> {line.rstrip()}  \n" for line in handle))
whole(os.path.join(folder, "runs.tsv"), "in a tmpfs folder")
if os.path.exists(os.path.join(folder, "runs-disk.tsv")):
    whole(os.path.join(folder, "runs-disk.tsv"), "on the disk")
kernels(os.path.join(folder, "kernels.tsv"))
