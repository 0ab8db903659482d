#!/usr/bin/env bash
# Draws the chart of a results folder of bench/run.sh (speed.png) from its
# figures: runs.tsv, runs-disk.tsv when the disk was measured, kernels.tsv,
# and the lines about the machine, the protocol and the file systems in
# machine.txt. Needs gnuplot.
# Usage: bench/chart.sh RESULTS_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: bench/chart.sh RESULTS_FOLDER" >&2; exit 2; }
results=$1

# The tics of the chart: each set under its middle bar, each kernel that
# was run under its own. A set has slots of 4 (three inputs and a gap), a
# kernel slots of 6 (five inputs and a gap): the width is the second
# argument.
tics() {
  awk -F '\t' -v w="${2:-4}" 'NR > 1 && !seen[$2]++ { printf "%s\"%s\" %d", sep, $2, int($1 / w) * w + int(w / 2) - 1; sep = ", " }' "$1"
}
highest() { awk -F '\t' -v w="${2:-4}" 'NR > 1 && $1 > top { top = $1 } END { print int(top / w) * w + w - 2 }' "$1"; }
runtics=$(tics "$results/runs.tsv")
disktics=""
disktsv=""
diskmax=0
if [ -f "$results/runs-disk.tsv" ]; then
  disktsv=$results/runs-disk.tsv
  disktics=$(tics "$disktsv")
  diskmax=$(highest "$disktsv")
fi
kerneltics=$(tics "$results/kernels.tsv" 6)
# The machine, the protocols and the file systems: the first four lines of
# machine.txt, with gnuplot's line breaks.
machine=$(head -n 4 "$results/machine.txt" | sed 's/"/\\"/g' | awk '{ printf "%s%s", sep, $0; sep = "\\n" }')
gnuplot -e "runs='$results/runs.tsv'; disk='$disktsv'; kernels='$results/kernels.tsv'; runtics='$runtics'; disktics='$disktics'; kerneltics='$kerneltics'; runmax=$(highest "$results/runs.tsv"); diskmax=$diskmax; kernelmax=$(highest "$results/kernels.tsv" 6); machine=\"$machine\"; out='$results/speed.png'" \
  "$here/chart.gp"
