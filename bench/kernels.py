#!/usr/bin/env python3
"""Turns rounds of word_loop_bench into each kernel's speed in memory and
its multiple of the baseline kernel of the same name (the kernels as they
were before they were rebuilt, bench/baseline/).

Usage: kernels.py RESULTS_TSV ROUND_JSON...
Each round runs every kernel once, today's and the baseline's, one after
another, so that a change in the machine's speed between rounds moves all
kernels of a round alike: the multiples are taken within each round, and
their median over the rounds is given with the quartiles and the range.
A kernel with no baseline of its name (one that is new) gets none. Writes
one line per kernel and input to RESULTS_TSV, and the name of the kernel
that the program takes here (the last one listed) on the last line of
standard output.
"""
import json
import statistics
import sys

INPUTS = ("text", "crlf", "nospace")

results, rounds = sys.argv[1], sys.argv[2:]
speeds = []  # one {(group, kernel, input): GB/s} per round
chosen = None
for path in rounds:
    with open(path) as handle:
        report = json.load(handle)
    chosen = report["context"].get("kernel_chosen", chosen)
    speed = {}
    for run in report["benchmarks"]:
        parts = run["name"].split("/")
        if len(parts) == 3 and parts[0] in ("BM_Block", "BM_Baseline"):
            speed[(parts[0], parts[1], parts[2])] = run["bytes_per_second"] / 1e9
    speeds.append(speed)

kernels = list(dict.fromkeys(k for group, k, _ in speeds[0] if group == "BM_Block"))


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
            gb = statistics.median(s[("BM_Block", kernel, text)] for s in speeds)
            if ("BM_Baseline", kernel, text) in speeds[0]:
                base = statistics.median(s[("BM_Baseline", kernel, text)] for s in speeds)
                times = spread([s[("BM_Block", kernel, text)] / s[("BM_Baseline", kernel, text)]
                                for s in speeds])
                said = (f"{times[0]:5.2f} x baseline (quartiles {times[1]:.2f} to {times[2]:.2f}, "
                        f"range {times[3]:.2f} to {times[4]:.2f})")
            else:
                base, times, said = float("nan"), nan, "no baseline of this name"
            print(f"{text:8} {kernel:9} {gb:6.2f} GB/s  {said}; {len(speeds)} rounds")
            row = [str(4 * kernel_index + input_index), kernel, text, f"{gb:.3f}",
                   f"{base:.3f}"] + [f"{v:.3f}" for v in times]
            out.write("\t".join(row) + "\n")
print(chosen or kernels[-1])
