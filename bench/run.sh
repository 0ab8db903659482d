#!/usr/bin/env bash
# Times whole runs of valdrin against a plain copy (dd bs=128k), a
# byte-for-byte filter (tr a-z b-za) and the literal word loop
# (literal_loop), on the same files: one of ordinary text and one with no
# white space at all. Runs go in pairs of valdrin and one yardstick, the
# order swapped from pair to pair, with dirty pages written out (sync)
# before every timed run and every command overwriting an output of its
# own (bench/timing.py). Prints the median ratio of the pairs with its
# range, user + system time and valdrin's peak memory; then each kernel's
# speed in memory (word_loop_bench, as many rounds of all kernels as there
# are pairs) as a multiple of the portable and the SSSE3 ones, taken within
# each round (bench/kernels.py). Writes the figures and a chart of them to bench/results/.
# Usage: bench/run.sh [build folder made with -DVALDRIN_BENCH=ON] [MiB] [pairs, at least 15]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build-bench}")
mebibytes=${2:-256}
pairs=${3:-15}
results=$here/results

fail() {
  echo "bench/run.sh: $1" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null 2>&1 || fail "$1 is missing; install it with: apt-get install -y $2"
}
need python3 python3
need gnuplot gnuplot-nox
need dd coreutils
need tr coreutils
[ -x /usr/bin/time ] || fail "GNU time (/usr/bin/time) is missing; install it with: apt-get install -y time"
[ "$pairs" -ge 15 ] || fail "take at least 15 pairs (asked for $pairs)"
for program in valdrin literal_loop word_loop_bench; do
  [ -x "$build/$program" ] ||
    fail "$build/$program is missing; build it with: cmake -S . -B build-bench -DVALDRIN_BENCH=ON -DVALDRIN_TESTS=OFF && cmake --build build-bench -j"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$results"
python3 "$here/make_inputs.py" "$work" "$mebibytes"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
system="$cpu, $(nproc) cores, $(. /etc/os-release && echo "$PRETTY_NAME")"
protocol="$mebibytes MiB inputs, warm cache, $pairs pairs per yardstick, order swapped pair to pair, sync before every run"
echo "$system; $protocol"

echo "== whole runs"
rm -f "$results/runs.tsv"
python3 "$here/timing.py" "$work" "$build/valdrin" "$build/literal_loop" "$pairs" \
  "$results/runs.tsv"

echo "== kernels in memory"
for round in $(seq 1 "$pairs"); do
  "$build/word_loop_bench" --benchmark_filter='^BM_Block/' --benchmark_min_time=0.1 \
    --benchmark_format=json >"$work/kernels-$round.json"
done
python3 "$here/kernels.py" "$results/kernels.tsv" "$work"/kernels-*.json

fastest=$(tail -n 1 "$results/kernels.tsv" | cut -f 2)
system="$system; valdrin with its fastest kernel here, $fastest"
printf '%s\n%s\n' "$system" "$protocol" >"$results/machine.txt"
kerneltics=$(awk -F '\t' 'NR > 1 && $3 == "text" { printf "%s\"%s\" %s", sep, $2, $1 + 0.5; sep = ", " }' \
  "$results/kernels.tsv")
gnuplot -e "runs='$results/runs.tsv'; kernels='$results/kernels.tsv'; kerneltics='$kerneltics'; machine=\"$system\\n$protocol\"; out='$results/speed.png'" \
  "$here/chart.gp"
echo "chart: $results/speed.png"
