#!/usr/bin/env bash
# Cross-builds valdrin for 64-bit ARM Linux (AArch64) with Debian's
# g++-aarch64-linux-gnu into build-aarch64/ and runs its tests there under
# qemu-aarch64 (from qemu-user), which needs no set-up of the system: the
# cipher tests, the NEON kernel's among them, and the console tests, which
# start the AArch64 program through the script that the build writes for
# them (build-aarch64/valdrin-under-emulator). Then checks that the NEON
# kernel was compiled in and ran, not skipped.
# Usage: tools/test_aarch64_build.sh (from any folder: it works in its checkout)
# Builds with $CMAKE_BUILD_PARALLEL_LEVEL jobs, or one for each processor.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: apt-get install -y g++-aarch64-linux-gnu qemu-user" >&2
    exit 1
  fi
done
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
cmake --build build-aarch64 -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
ctest --test-dir build-aarch64 --output-on-failure --timeout 900

log=$(mktemp)
trap 'rm -f "$log"' EXIT
qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib \
  build-aarch64/cipher_tests --gtest_filter='*EveryKernel*/neon' >"$log" 2>&1 || {
  cat "$log"
  exit 1
}
if ! grep -qE '^\[ +OK \] .*EveryKernel.*/neon ' "$log" || grep -q '^\[ *SKIPPED' "$log"; then
  cat "$log"
  echo "the NEON kernel did not run in the suite over every kernel" >&2
  exit 1
fi
echo "NEON kernel: $(grep -cE '^\[ +OK \] .*/neon ' "$log") cases of the suite over every kernel ran"
