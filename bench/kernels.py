#!/usr/bin/env python3
"""Turns rounds of word_loop_bench's BM_Block runs into each kernel's speed
in memory and its multiple of the portable and the SSSE3 kernels.

Usage: kernels.py RESULTS_TSV ROUND_JSON...
Each round runs every kernel once, one after another, so that a change in
the machine's speed between rounds moves all kernels of a round alike: the
multiples are taken within each round, and their median over the rounds
is printed with its range. Writes the medians to RESULTS_TSV.
"""
import json
import statistics
import sys

results, rounds = sys.argv[1], sys.argv[2:]
speeds = []  # one {(kernel, input): GB/s} per round
for path in rounds:
    with open(path) as handle:
        runs = json.load(handle)["benchmarks"]
    speed = {}
    for run in runs:
        parts = run["name"].split("/")
        if len(parts) == 3 and parts[0] == "BM_Block":
            speed[(parts[1], parts[2])] = run["bytes_per_second"] / 1e9
    speeds.append(speed)

kernels = list(dict.fromkeys(kernel for kernel, _ in speeds[0]))


def spread(values):
    return statistics.median(values), min(values), max(values)


with open(results, "w") as out:
    out.write("x\tkernel\tinput\tgb_per_s\tx_portable\tx_portable_low\tx_portable_high\t"
              "x_ssse3\tx_ssse3_low\tx_ssse3_high\n")
    for input_index, text in enumerate(("text", "nospace")):
        for kernel_index, kernel in enumerate(kernels):
            gb = statistics.median(s[(kernel, text)] for s in speeds)
            portable = spread([s[(kernel, text)] / s[("portable", text)] for s in speeds])
            if ("ssse3", text) in speeds[0]:
                ssse3 = spread([s[(kernel, text)] / s[("ssse3", text)] for s in speeds])
            else:
                ssse3 = (float("nan"),) * 3
            print(f"{text:8} {kernel:9} {gb:6.2f} GB/s  "
                  f"{portable[0]:6.2f} x portable ({portable[1]:.2f} to {portable[2]:.2f})  "
                  f"{ssse3[0]:5.2f} x ssse3 ({ssse3[1]:.2f} to {ssse3[2]:.2f}); "
                  f"{len(speeds)} rounds")
            out.write("\t".join([str(3 * kernel_index + input_index), kernel, text, f"{gb:.3f}"] +
                                [f"{v:.3f}" for v in portable + ssse3]) + "\n")
