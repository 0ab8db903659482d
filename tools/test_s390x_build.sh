#!/usr/bin/env bash
# Cross-builds valdrin for IBM Z Linux (s390x), a big-endian processor,
# with Debian's g++-s390x-linux-gnu into build-s390x/ and runs its tests
# there under qemu-s390x (from qemu-user), which needs no set-up of the
# system: the cipher tests, whose known answers and texts held to the
# literal oracle are the same bytes on either byte order, and the console
# tests, which start the s390x program through the script that the build
# writes for them (build-s390x/valdrin-under-emulator). Then checks that the
# programs are big-endian ones, that the program enciphers the sample to the
# bytes it gives on x86 and ARM (.ci/example_12345.hex), that the cipher
# tests were built for a big-endian processor, and that the portable
# kernel, the only one there, ran in the suite over every kernel, not
# skipped.
# Usage: tools/test_s390x_build.sh (from any folder: it works in its checkout)
# Builds with $CMAKE_BUILD_PARALLEL_LEVEL jobs, or one for each processor.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in s390x-linux-gnu-g++ qemu-s390x; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: apt-get install -y g++-s390x-linux-gnu qemu-user" >&2
    exit 1
  fi
done
cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
cmake --build build-s390x -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
ctest --test-dir build-s390x --output-on-failure --timeout 900

# Byte 5 of an ELF header is 2 for a big-endian file (1 for little-endian).
for program in valdrin cipher_tests; do
  if [ "$(od -An -tu1 -j5 -N1 "build-s390x/$program" | tr -d ' ')" != 2 ]; then
    echo "build-s390x/$program is not a big-endian program" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
emulator=(qemu-s390x -L /usr/s390x-linux-gnu -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib)

# The whole program on the sample with the key 12345, as the packages'
# checks hold the Windows and the ARM program to it: the same bytes.
program=$PWD/build-s390x/valdrin
mkdir "$work/run"
cp example/input.txt "$work/run/"
if ! (cd "$work/run" && printf '12345\n' | "${emulator[@]}" "$program" >"$work/out" 2>"$work/err") ||
  ! grep -qF '...concluido.' "$work/out" || [ -s "$work/err" ]; then
  cat "$work/out" "$work/err"
  echo "the s390x program did not encipher the sample" >&2
  exit 1
fi
od -An -tx1 -v "$work/run/output.txt" | diff -u .ci/example_12345.hex - || {
  echo "output.txt of the s390x program is not the enciphered sample" >&2
  exit 1
}

log=$work/cipher_tests.log
"${emulator[@]}" build-s390x/cipher_tests --gtest_filter='ByteOrder.*:*EveryKernel*/portable' \
  >"$log" 2>&1 || {
  cat "$log"
  exit 1
}
if ! grep -qx 'built for a big-endian processor' "$log"; then
  cat "$log"
  echo "the cipher tests were not built for a big-endian processor" >&2
  exit 1
fi
if ! grep -qE '^\[ +OK \] .*EveryKernel.*/portable ' "$log" || grep -q '^\[ *SKIPPED' "$log"; then
  cat "$log"
  echo "the portable kernel did not run in the suite over every kernel" >&2
  exit 1
fi
echo "portable kernel, big-endian: $(grep -cE '^\[ +OK \] .*/portable ' "$log") cases of the suite" \
  "over every kernel ran"
