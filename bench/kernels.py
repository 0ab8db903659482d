#!/usr/bin/env python3
"""Turns the kernel pairs of word_loop_bench --kernel-pairs into each
kernel's speed in memory and its multiple of the portable kernel.

Usage: kernels.py RESULTS_TSV PAIRS_TSV
Each pair times a side of a kernel and a side of the portable kernel over
the same input, one right after the other with the order swapped from
pair to pair, each side the fastest of a few passes over the input, so
that a change in the machine's speed moves both sides of a pair alike:
the multiple (the portable kernel's time over the kernel's) is taken
within each pair, and its median over the pairs is given with the
quartiles and the range; for the portable kernel itself it is the noise
of the pairs. A comparison with the kernels of an earlier commit is made
by running an earlier build's word_loop_bench the same way.
Writes one line per kernel and input to RESULTS_TSV, and the name of the
kernel that the program takes here on the last line of standard output.
"""
import csv
import statistics
import sys

INPUTS = ("text", "crlf", "nospace", "longtext", "longcrlf")

results, pairs_path = sys.argv[1], sys.argv[2]
chosen = None
sides = {}  # (kernel, input) -> [(kernel_s, portable_s, bytes)]
with open(pairs_path) as handle:
    lines = []
    for line in handle:
        if line.startswith("# kernel chosen here: "):
            chosen = line.split(": ", 1)[1].strip()
        elif not line.startswith("#"):
            lines.append(line)
for row in csv.DictReader(lines, delimiter="\t"):
    sides.setdefault((row["kernel"], row["input"]), []).append(
        (float(row["kernel_s"]), float(row["portable_s"]), int(row["bytes"])))

kernels = list(dict.fromkeys(kernel for kernel, _ in sides))


def spread(values):
    """Median, quartiles and range of `values`."""
    if len(values) > 1:
        q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    else:
        q1 = q3 = values[0]
    return statistics.median(values), q1, q3, min(values), max(values)


with open(results, "w") as out:
    out.write("x\tkernel\tinput\tgb_per_s\tportable_gb_per_s\tx_portable\tx_portable_q1\t"
              "x_portable_q3\tx_portable_low\tx_portable_high\n")
    for kernel_index, kernel in enumerate(kernels):
        for input_index, text in enumerate(INPUTS):
            pairs = sides[(kernel, text)]
            gb = statistics.median(size / measured / 1e9 for measured, _, size in pairs)
            base = statistics.median(size / portable / 1e9 for _, portable, size in pairs)
            times = spread([portable / measured for measured, portable, _ in pairs])
            said = (f"{times[0]:5.2f} x portable (quartiles {times[1]:.2f} to {times[2]:.2f}, "
                    f"range {times[3]:.2f} to {times[4]:.2f})")
            print(f"{text:8} {kernel:9} {gb:6.2f} GB/s  {said}; {len(pairs)} pairs")
            row = [str(6 * kernel_index + input_index), kernel, text, f"{gb:.3f}",
                   f"{base:.3f}"] + [f"{v:.3f}" for v in times]
            out.write("\t".join(row) + "\n")
print(chosen or kernels[-1])
