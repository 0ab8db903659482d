#!/usr/bin/env bash
# Runs the cipher tests of an x86-64 build natively and under qemu-x86_64
# as three processors: Haswell (AVX2, SSSE3, POPCNT), Nehalem (SSSE3,
# POPCNT, no AVX) and qemu64 (neither SSSE3 nor POPCNT). So the AVX2, SSSE3
# and portable kernels run on any x86-64 machine, and each kernel that a
# processor lacks is seen to be skipped there, not run. (qemu emulates no
# AVX-512: the AVX-512 kernel runs only natively, on a processor that has
# it.) Prints which kernels ran and which were skipped on each; fails when
# a test fails, or when a kernel ran or was skipped against what the
# processor model has.
# Usage: tools/test_kernels_under_qemu.sh BUILD_DIR   (BUILD_DIR/cipher_tests)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
tests=$build/cipher_tests
if [ ! -x "$tests" ]; then
  echo "no $tests: build the tests first" >&2
  exit 1
fi
if ! command -v qemu-x86_64 >/dev/null; then
  echo "no qemu-x86_64: install the package qemu-user" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# The kernels whose cases of the suite over every kernel (EveryKernel.*/NAME)
# have the result $1 ("OK" or "SKIPPED") in the log.
kernels_with() {
  sed -nE "s/^\[ *$1 *\] [A-Za-z]+\/EveryKernel\.[A-Za-z]+\/([A-Za-z0-9_]+) \(.*/\1/p" "$log" |
    sort -u | tr '\n' ' '
}

# Whether the word $2 is in the list $1.
has() { [[ " $1 " == *" $2 "* ]]; }

failed=0
# Runs the tests as $1 (a label) through the command given after it, then
# checks that the kernels in $must_run ran and those in $must_skip did not.
run_as() {
  local label=$1
  shift
  if ! "$@" "$tests" >"$log" 2>&1; then
    cat "$log"
    echo "$label: cipher tests failed" >&2
    failed=1
    return
  fi
  local ran skipped kernel
  ran=$(kernels_with OK)
  skipped=$(kernels_with SKIPPED)
  printf '%-30s ran: %-28s skipped: %s\n' "$label" "${ran:-none}" "${skipped:-none}"
  for kernel in $must_run; do
    if ! has "$ran" "$kernel" || has "$skipped" "$kernel"; then
      echo "$label: kernel $kernel did not run" >&2
      failed=1
    fi
  done
  for kernel in $must_skip; do
    if ! has "$skipped" "$kernel" || has "$ran" "$kernel"; then
      echo "$label: kernel $kernel was not skipped" >&2
      failed=1
    fi
  done
}

must_run="portable" must_skip="" run_as "native"
must_run="portable ssse3 avx2" must_skip="avx512" \
  run_as "qemu-x86_64 -cpu Haswell" qemu-x86_64 -cpu Haswell
must_run="portable ssse3" must_skip="avx2 avx512" \
  run_as "qemu-x86_64 -cpu Nehalem" qemu-x86_64 -cpu Nehalem
must_run="portable" must_skip="ssse3 avx2 avx512" \
  run_as "qemu-x86_64 -cpu qemu64" qemu-x86_64 -cpu qemu64
exit $failed
