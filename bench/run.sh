#!/usr/bin/env bash
# Times valdrin against a plain copy (dd bs=128k), a byte-for-byte filter
# (tr a-z b-za) and, when it is built beside valdrin, the literal word loop
# (literal_loop, from -DVALDRIN_BENCH=ON), on the same 256 MiB files: one of
# ordinary text and one with no white space at all. Prints the median wall
# times and ratios over five rounds after a warm-up, valdrin's user CPU time
# and its peak resident memory.
# Usage: bench/run.sh [path to valdrin] [MiB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
valdrin=$(realpath "${1:-$here/../build/valdrin}")
mebibytes=${2:-256}
literal=$(dirname "$valdrin")/literal_loop
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_inputs.py" "$work" "$mebibytes"

# Wall seconds of one run of the command in $work. The dirty pages that
# earlier runs left are written out first, so that no run pays for another.
seconds() {
  local start end
  sync
  start=$(date +%s%N)
  (cd "$work" && eval "$1") >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}

median() { sort -n | sed -n 3p; }

for name in text nospace; do
  cp "$work/$name.txt" "$work/input.txt"
  run_valdrin="echo 12345 | '$valdrin'"
  run_dd="dd if=input.txt of=copy.txt bs=128k"
  run_tr="tr a-z b-za < input.txt > tr.txt"
  for command in "$run_valdrin" "$run_dd" "$run_tr"; do seconds "$command" >/dev/null; done
  v=(); d=(); t=()
  for round in 1 2 3 4 5; do
    v+=("$(seconds "$run_valdrin")")
    d+=("$(seconds "$run_dd")")
    t+=("$(seconds "$run_tr")")
  done
  mv=$(printf '%s\n' "${v[@]}" | median)
  literal_figures=""
  if [ -x "$literal" ]; then
    run_literal="echo 12345 | '$literal'"
    seconds "$run_literal" >/dev/null
    l=()
    for round in 1 2 3 4 5; do l+=("$(seconds "$run_literal")"); done
    ml=$(printf '%s\n' "${l[@]}" | median)
    literal_figures="literal ${ml}s, literal/valdrin $(echo "scale=1; $ml / $mv" | bc);"
  fi
  md=$(printf '%s\n' "${d[@]}" | median)
  mt=$(printf '%s\n' "${t[@]}" | median)
  usage=$(cd "$work" && echo 12345 | /usr/bin/time -v "$valdrin" 2>&1 >/dev/null)
  user=$(echo "$usage" | sed -n 's/.*User time (seconds): //p')
  peak=$(echo "$usage" | sed -n 's/.*Maximum resident set size (kbytes): //p')
  echo "$name.txt ($mebibytes MiB): valdrin ${mv}s, dd ${md}s, tr ${mt}s;" \
       "valdrin/dd $(echo "scale=2; $mv / $md" | bc), valdrin/tr $(echo "scale=2; $mv / $mt" | bc);" \
       "$literal_figures" \
       "user CPU ${user}s; peak RSS ${peak} KiB"
done
