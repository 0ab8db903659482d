#!/usr/bin/env python3
"""What a run costs before its first byte: whole runs on an empty input.

Times valdrin and the floor of BUILD (and any other programs named) on an
empty input.txt in a fresh folder under /dev/shm, in pairs alternated
from run to run, each run started with posix_spawn and timed to its end
by wait, standard input a file holding a key and an ENTER, standard
output and error /dev/null, sync before every run. Prints each program's
median wall time and its difference from the floor's in the same pair
(median and quartiles), with each against itself as the noise. With
--cxx-runtime, two more: a C++ program that does nothing but make one
std::string, built with g++ -O2 as the program is linked (the C++
runtime loaded from the system) and with libstdc++ and libgcc linked into
it, the cost of the C++ runtime alone. Pin it (taskset -c N) for figures
worth quoting.

Usage: bench/fixed_cost.py [--pairs N] [--cxx-runtime] BUILD [NAME=PATH ...]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def main():
    parser = argparse.ArgumentParser(description="the fixed cost of a run, on an empty input")
    parser.add_argument("--pairs", type=int, default=100)
    parser.add_argument("--cxx-runtime", action="store_true")
    parser.add_argument("build")
    parser.add_argument("others", nargs="*", metavar="NAME=PATH")
    args = parser.parse_args()
    programs = [("floor", os.path.join(args.build, "valdrin_floor")),
                ("floor again", os.path.join(args.build, "valdrin_floor")),
                ("valdrin", os.path.join(args.build, "valdrin")),
                ("valdrin again", os.path.join(args.build, "valdrin"))]
    for other in args.others:
        name, _, path = other.partition("=")
        programs.append((name, path))

    folder = tempfile.mkdtemp(prefix="valdrin-fixed-cost.", dir="/dev/shm")
    try:
        if args.cxx_runtime:
            source = os.path.join(folder, "empty.cpp")
            with open(source, "w") as empty:
                empty.write("#include <cstdio>\n#include <string>\n"
                            "int main(int argc, char**) {\n"
                            "  std::string s(static_cast<std::size_t>(argc) * 40, 'x');\n"
                            "  std::printf(\"%zu\", s.size());\n}\n")
            for name, flags in (("C++, runtime shared", []),
                                ("C++, runtime linked in", ["-static-libstdc++", "-static-libgcc"])):
                binary = os.path.join(folder, name.replace(" ", "_").replace(",", ""))
                subprocess.run(["g++", "-O2", source, "-o", binary] + flags, check=True)
                programs.append((name, binary))
        for name in ("input.txt", "output.txt"):
            open(os.path.join(folder, name), "w").close()
        with open(os.path.join(folder, "key"), "w") as key:
            key.write("12345\n\n")
        key = os.open(os.path.join(folder, "key"), os.O_RDONLY)
        os.chdir(folder)
        times = {name: [] for name, _ in programs}
        for pair in range(args.pairs):
            for name, path in (programs if pair % 2 == 0 else programs[::-1]):
                os.lseek(key, 0, os.SEEK_SET)
                os.sync()
                start = time.perf_counter_ns()
                pid = os.posix_spawn(path, [path], os.environ, file_actions=[
                    (os.POSIX_SPAWN_DUP2, key, 0),
                    (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
                    (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)])
                _, status = os.waitpid(pid, 0)
                times[name].append((time.perf_counter_ns() - start) / 1e6)
                if os.waitstatus_to_exitcode(status) != 0:
                    raise SystemExit(f"{path} ended with status {os.waitstatus_to_exitcode(status)}")
    finally:
        shutil.rmtree(folder)

    floor = times["floor"]
    print(f"{args.pairs} pairs, empty input.txt under /dev/shm; wall times in ms")
    for name, _ in programs:
        over = [a - b for a, b in zip(times[name], floor)]
        low, _, high = statistics.quantiles(over, n=4)
        print(f"{name:24s} median {statistics.median(times[name]):.3f}; over the floor: "
              f"median {statistics.median(over):.3f} (quartiles {low:.3f} to {high:.3f})")


if __name__ == "__main__":
    main()
