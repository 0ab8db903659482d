#!/usr/bin/env python3
"""Turns the kernel pairs of word_loop_bench --kernel-pairs into each
kernel's speed in memory and its multiple of the baseline kernel of the
same name (the kernels as they were before they were rebuilt,
bench/baseline/).

Usage: kernels.py RESULTS_TSV PAIRS_TSV
Each pair times a side of today's kernel and a side of the baseline's over
the same input, one right after the other with the order swapped from
pair to pair, each side the fastest of a few passes over the input, so
that a change in the machine's speed moves both sides of a pair alike:
the multiple (the baseline's time over today's) is taken within each
pair, and its median over the pairs is given with the quartiles and the
range. A kernel with no baseline of its name (one that is new) gets none.
Writes one line per kernel and input to RESULTS_TSV, and the name of the
kernel that the program takes here on the last line of standard output.
"""
import csv
import statistics
import sys

INPUTS = ("text", "crlf", "nospace")

results, pairs_path = sys.argv[1], sys.argv[2]
chosen = None
sides = {}  # (kernel, input) -> [(today_s, baseline_s or None, bytes)]
with open(pairs_path) as handle:
    lines = []
    for line in handle:
        if line.startswith("# kernel chosen here: "):
            chosen = line.split(": ", 1)[1].strip()
        elif not line.startswith("#"):
            lines.append(line)
for row in csv.DictReader(lines, delimiter="\t"):
    baseline = None if row["baseline_s"] == "-" else float(row["baseline_s"])
    sides.setdefault((row["kernel"], row["input"]), []).append(
        (float(row["today_s"]), baseline, int(row["bytes"])))

kernels = list(dict.fromkeys(kernel for kernel, _ in sides))


def spread(values):
    """Median, quartiles and range of `values`."""
    if len(values) > 1:
        q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    else:
        q1 = q3 = values[0]
    return statistics.median(values), q1, q3, min(values), max(values)


nan = (float("nan"),) * 5
with open(results, "w") as out:
    out.write("x\tkernel\tinput\tgb_per_s\tbaseline_gb_per_s\tx_baseline\tx_baseline_q1\t"
              "x_baseline_q3\tx_baseline_low\tx_baseline_high\n")
    for kernel_index, kernel in enumerate(kernels):
        for input_index, text in enumerate(INPUTS):
            pairs = sides[(kernel, text)]
            gb = statistics.median(size / today / 1e9 for today, _, size in pairs)
            if pairs[0][1] is not None:
                base = statistics.median(size / before / 1e9 for _, before, size in pairs)
                times = spread([before / today for today, before, _ in pairs])
                said = (f"{times[0]:5.2f} x baseline (quartiles {times[1]:.2f} to {times[2]:.2f}, "
                        f"range {times[3]:.2f} to {times[4]:.2f})")
            else:
                base, times, said = float("nan"), nan, "no baseline of this name"
            print(f"{text:8} {kernel:9} {gb:6.2f} GB/s  {said}; {len(pairs)} pairs")
            row = [str(4 * kernel_index + input_index), kernel, text, f"{gb:.3f}",
                   f"{base:.3f}"] + [f"{v:.3f}" for v in times]
            out.write("\t".join(row) + "\n")
print(chosen or kernels[-1])
