#!/usr/bin/env python3
"""Turns the JSON of word_loop_bench's BM_Block runs into each kernel's
speed in memory and its multiple of the portable and the SSSE3 kernels.

Usage: kernels.py BENCH_JSON RESULTS_TSV
Takes the median of the repetitions when there are some. Prints a table
and writes it to RESULTS_TSV.
"""
import json
import sys

source, results = sys.argv[1:3]
with open(source) as handle:
    runs = json.load(handle)["benchmarks"]

speeds = {}
for run in runs:
    # BM_Block/<kernel>/<input>, or the same with _median after it.
    name = run["name"]
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
        continue
    parts = name.split("/")
    if len(parts) != 3 or parts[0] != "BM_Block":
        continue
    kernel, text = parts[1], parts[2].replace("_median", "")
    speeds[(kernel, text)] = run["bytes_per_second"] / 1e9

kernels = list(dict.fromkeys(kernel for kernel, _ in speeds))
with open(results, "w") as out:
    out.write("x\tkernel\tinput\tgb_per_s\tx_portable\tx_ssse3\n")
    for input_index, text in enumerate(("text", "nospace")):
        for kernel_index, kernel in enumerate(kernels):
            speed = speeds[(kernel, text)]
            portable = speed / speeds[("portable", text)]
            ssse3 = speed / speeds[("ssse3", text)] if ("ssse3", text) in speeds else float("nan")
            print(f"{text:8} {kernel:9} {speed:6.2f} GB/s  {portable:6.2f} x portable  "
                  f"{ssse3:5.2f} x ssse3")
            out.write(f"{3 * kernel_index + input_index}\t{kernel}\t{text}\t{speed:.3f}\t{portable:.3f}\t{ssse3:.3f}\n")
