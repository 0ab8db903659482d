#!/usr/bin/env bash
# Measures the program. Whole runs of valdrin against the floor of this
# job (bench/floor.c: reads blocks, XORs each byte with a constant,
# writes an unnamed file, syncs it, links it, renames it over output.txt and
# syncs the folder, which is what any program that replaces output.txt
# whole and durably must pay), in two forms (plain, in blocks of 128 KiB,
# and strong, in blocks of 1 MiB with the file's room reserved at once and
# the writeback of every 8 MiB started as it goes where its file system
# gains from them), against a plain copy (dd bs=128k) and gpg --symmetric without
# compression (the tool a user might take instead; on ordinary text only,
# its time does not depend on the words) as context, and, with --against,
# against the program of an earlier commit; beside them the A/A sets,
# valdrin against itself and the floor against itself, the noise of the
# campaign; and valdrin with its kernel capped at AVX2 (valdrin_up_to_avx2)
# against both floors, as on a processor without AVX-512. Three inputs:
# ordinary text (short lines and lines of 60 to 90 bytes), the same text
# with CR LF line ends, and one word with no white space. Both commands of a pair run on
# one processor (taskset), in one folder, read the same input.txt and
# overwrite the same output.txt; the order is swapped from pair to pair,
# and dirty pages are written out (sync) before every timed run; runs
# over 1.5 times their side's median user+sys time are counted as bursts
# (bench/timing.py). By default the folder is on a tmpfs; with --disk the
# runs are made again in a folder on the disk of the build folder, where
# dd runs with conv=fsync, the copy that is just as durable. Then each
# kernel's speed in memory as a multiple of the portable kernel, in 41
# pairs of a side of each over the same input (word_loop_bench
# --kernel-pairs, on the same processor; a side counts its fastest pass),
# the multiple taken within each pair (bench/kernels.py); the kernels of an
# earlier commit are compared by running its own build the same way. Peak
# memory of every whole run from GNU time.
#
# With --without-avx512, valdrin (and the program of --against) run as on
# a processor without AVX-512, their choice of kernel capped at AVX2
# (valdrin_up_to_avx2, and word_loop_bench --kernel-cap=avx2), so that an
# AVX2 machine's whole runs can be timed on one that has AVX-512 in every
# set. With --program NAME=PATH, the valdrin
# timed is PATH (a build of another branch, say) instead of BUILD's, and
# the figures go into a subfolder NAME; the floor and the kernels in
# memory are still BUILD's, and the capped sets are left out (PATH has no
# capped build).
#
# Writes the figures and a chart of them (speed.png) into BUILD/bench-results,
# or into bench/results with --refresh (a subfolder without-avx512 for
# --without-avx512). --quick is a first look: 16 MiB inputs, 3 pairs, 3
# pairs of the kernels, well under a minute; its figures vary too much to
# quote.
#
# Usage: bench/run.sh [--quick] [--refresh] [--disk] [--against COMMIT] [--without-avx512]
#                     [--program NAME=PATH] [--mebibytes N] [--pairs N, at least 15] [BUILD]
# BUILD is a build folder made with -DVALDRIN_BENCH=ON (default build-bench
# beside this folder). Needs root, or a tmpfs at /dev/shm, for the tmpfs
# folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "bench/run.sh: $1" >&2
  exit 1
}
# Prints the usage lines above, on standard output for --help and on
# standard error after a mistake (status 2).
usage() {
  if [ "${1:-2}" -eq 0 ]; then
    sed -n '/^# Usage: /,/^# folder/p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
  fi
  sed -n '/^# Usage: /,/^# folder/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

quick=0
refresh=0
disk=0
against=""
program=""
without_avx512=0
mebibytes=256
pairs=24
build=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --refresh) refresh=1 ;;
    --disk) disk=1 ;;
    --without-avx512) without_avx512=1 ;;
    --against | --program | --mebibytes | --pairs)
      [ $# -ge 2 ] || usage
      case $1 in
        --against) against=$2 ;;
        --program) program=$2 ;;
        --mebibytes) mebibytes=$2 ;;
        --pairs) pairs=$2 ;;
      esac
      shift
      ;;
    -h | --help) usage 0 ;;
    -*) echo "bench/run.sh: unknown option $1" >&2 && usage ;;
    *)
      [ -z "$build" ] || usage
      build=$1
      ;;
  esac
  shift
done
build=$(realpath "${build:-$here/../build-bench}")
kernel_pairs=41
if [ "$quick" -eq 1 ]; then
  mebibytes=16
  pairs=3
  kernel_pairs=3
fi
[[ $mebibytes =~ ^[1-9][0-9]*$ ]] || fail "--mebibytes takes a whole number of MiB"
[[ $pairs =~ ^[0-9]+$ ]] || fail "--pairs takes a whole number"
[ "$quick" -eq 1 ] || [ "$pairs" -ge 15 ] ||
  fail "take at least 15 pairs (asked for $pairs), or --quick for a first look"

need() {
  command -v "$1" >/dev/null 2>&1 || fail "$1 is missing; install it with: apt-get install -y $2"
}
need python3 python3
need gnuplot gnuplot-nox
need dd coreutils
need gpg gnupg
need gpgconf gnupg
need taskset util-linux
[ -x /usr/bin/time ] || fail "GNU time (/usr/bin/time) is missing; install it with: apt-get install -y time"
valdrin=valdrin
[ "$without_avx512" -eq 0 ] || valdrin=valdrin_up_to_avx2
for target in "$valdrin" valdrin_up_to_avx2 valdrin_floor word_loop_bench; do
  [ -x "$build/$target" ] ||
    fail "$build/$target is missing; build it with: cmake -S . -B build-bench -DVALDRIN_BENCH=ON -DVALDRIN_TESTS=OFF && cmake --build build-bench -j\"\$(nproc)\""
done
subject=$build/$valdrin
subject_name=""
if [ -n "$program" ]; then
  [[ $program =~ ^[A-Za-z0-9._-]+=. ]] || fail "--program takes NAME=PATH"
  subject_name=${program%%=*}
  subject=$(realpath "${program#*=}")
  [ -x "$subject" ] || fail "$subject is not a program"
fi

if [ "$refresh" -eq 1 ]; then results=$here/results; else results=$build/bench-results; fi
[ "$without_avx512" -eq 0 ] || results=$results/without-avx512
[ -z "$subject_name" ] || results=$results/$subject_name
mkdir -p "$results"
rm -f "$results/runs.tsv" "$results/runs-disk.tsv" "$results/kernels.tsv"

# Everything this run makes outside the results is removed on every exit,
# gpg's agents ended and the tmpfs unmounted.
folders=()
mounted=""
cleanup() {
  local folder
  for folder in "${folders[@]}"; do
    if [ -d "$folder/gnupg" ]; then gpgconf --homedir "$folder/gnupg" --kill gpg-agent 2>/dev/null || true; fi
  done
  if [ -n "$mounted" ]; then umount "$mounted" || true; fi
  rm -rf "${folders[@]}"
}
trap cleanup EXIT
# A run ended by a signal cleans up too.
trap 'exit 130' INT TERM

# The tmpfs folder: under /dev/shm when that is a tmpfs, else a tmpfs of
# its own (as root).
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  memory=$(mktemp -d -p /dev/shm valdrin-bench.XXXXXX)
  folders+=("$memory")
  memory_place="a folder under /dev/shm (tmpfs)"
elif [ "$(id -u)" -eq 0 ]; then
  memory=$(mktemp -d)
  folders+=("$memory")
  mount -t tmpfs -o size=$((6 * mebibytes + 64))m tmpfs "$memory"
  mounted=$memory
  memory_place="a tmpfs mounted for the run"
else
  fail "/dev/shm is not a tmpfs here; run as root, so that a tmpfs can be mounted for the run"
fi

# The program of an earlier commit, built from this repository's history
# in the build folder, with the options of a release build.
yardsticks=()
if [ -n "$against" ]; then
  commit=$(git -C "$here/.." rev-parse --short "$against^{commit}") ||
    fail "no commit $against in this repository"
  place=$build/against-$commit
  [ "$without_avx512" -eq 0 ] || place=$place-without-avx512
  source=$place/source
  target=valdrin
  capped=""
  for made in valdrin_up_to_avx2 valdrin_without_avx512; do
    [ ! -x "$place/build/$made" ] || capped=$made
  done
  if [ ! -x "$place/build/$target" ] && [ -z "$capped" ]; then
    echo "== building the program of commit $commit"
    rm -rf "$source" && mkdir -p "$source"
    git -C "$here/.." archive "$commit" | tar -x -C "$source"
    bench=OFF
    if [ "$without_avx512" -eq 1 ]; then
      # A commit that has this build of its own uses it (capped through
      # the library, or, before that, with the kernel's entry swapped at
      # link time); an older one had one check of the processor for
      # AVX-512 in its list of kernels, which is made to fail.
      if [ -f "$source/bench/capped_program.cpp" ]; then
        bench=ON
        capped=valdrin_up_to_avx2
      elif [ -f "$source/bench/without_avx512.cpp" ]; then
        bench=ON
        capped=valdrin_without_avx512
      elif grep -q 'if (__builtin_cpu_supports("avx512f")' "$source/cipher/block_transform.cpp"; then
        sed -i 's/if (__builtin_cpu_supports("avx512f")/if (false \&\& __builtin_cpu_supports("avx512f")/' \
          "$source/cipher/block_transform.cpp"
      else
        fail "cannot leave out the AVX-512 kernel of commit $commit"
      fi
    fi
    cmake -S "$source" -B "$place/build" -DVALDRIN_TESTS=OFF -DVALDRIN_BENCH=$bench \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
    [ "$bench" = OFF ] || target=$capped
    cmake --build "$place/build" -j"$(nproc)" --target $target >/dev/null
  fi
  [ -x "$place/build/$target" ] || target=$capped
  yardsticks+=("valdrin $commit=$place/build/$target")
fi

# valdrin capped at AVX2 beside it, where the subject is not capped
# already and is the build's own.
capped_sets=()
[ "$without_avx512" -eq 1 ] || [ -n "$program" ] || capped_sets=(--avx2 "$build/valdrin_up_to_avx2")

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
features=$(grep -m 1 -o -w 'avx512f\|avx2\|ssse3' /proc/cpuinfo | sort -u | tr '\n' ' ' | sed 's/ $//')
system="$cpu, $(nproc --all) cores ($features), $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
# Every timed process runs on one processor, the last this process may
# use, so that no run moves between processors and both sides of a pair
# share one.
cpu_pinned=$(taskset -c -p $$ | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//')
protocol="$mebibytes MiB inputs, $pairs pairs per set, order swapped pair to pair, sync before every run, both in one folder, both on processor $cpu_pinned (taskset); A/A sets as the noise"
[ "$quick" -eq 0 ] || protocol="quick form: $protocol"
kernel_protocol="kernels in memory: $kernel_pairs pairs of a side of each kernel and one of the portable kernel (each its fastest pass), order swapped pair to pair, on processor $cpu_pinned"
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
echo "$system"
echo "$protocol"
echo "$kernel_protocol"

echo "== whole runs in $memory_place"
python3 "$here/make_inputs.py" "$memory" "$mebibytes"
python3 "$here/timing.py" "${capped_sets[@]}" "$memory" tmpfs "$pairs" "$results/runs.tsv" "$cpu_pinned" \
  "$subject" "$build/valdrin_floor" "${yardsticks[@]}"

if [ "$disk" -eq 1 ]; then
  ondisk=$(mktemp -d -p "$build" bench-disk.XXXXXX)
  folders+=("$ondisk")
  disk_type=$(df --output=fstype "$ondisk" | tail -n 1)
  [ "$disk_type" != tmpfs ] || fail "$build is on a tmpfs: no disk to measure"
  echo "== whole runs on the disk ($disk_type, under $build)"
  python3 "$here/make_inputs.py" "$ondisk" "$mebibytes"
  disk_device=$(df --output=source "$ondisk" | tail -n 1)
  python3 "$here/timing.py" "${capped_sets[@]}" "$ondisk" disk "$pairs" "$results/runs-disk.tsv" "$cpu_pinned" \
    "$subject" "$build/valdrin_floor" "${yardsticks[@]}"
fi

echo "== kernels in memory, $kernel_pairs pairs each, on processor $cpu_pinned"
cap=()
[ "$without_avx512" -eq 0 ] || cap=(--kernel-cap=avx2)
taskset -c "$cpu_pinned" "$build/word_loop_bench" "${cap[@]}" --kernel-pairs="$kernel_pairs" \
  >"$memory/kernel-pairs.tsv"
python3 "$here/kernels.py" "$results/kernels.tsv" "$memory/kernel-pairs.tsv" |
  tee "$memory/kernels.txt"
chosen=$(tail -n 1 "$memory/kernels.txt")
[ "$without_avx512" -eq 0 ] || chosen="$chosen (capped at AVX2)"

system="$system; valdrin${subject_name:+ of $subject_name} with its kernel chosen here, $chosen"
{
  echo "$system"
  echo "$protocol"
  echo "$kernel_protocol"
  echo "whole runs in $memory_place${disk_type:+; on the disk: $disk_type on $disk_device}"
  echo "load average before: $load_before; after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
} >"$results/machine.txt"

bash "$here/chart.sh" "$results"
echo "figures: $results (chart: $results/speed.png)"
