#!/usr/bin/env bash
# Configures and builds everything with clang++ against libc++ (clang's own
# standard library, the one of macOS), every warning an error, and runs
# the native tests: the check that the code is standard C++ and not tied
# to libstdc++. Needs the packages clang, libc++-14-dev and libc++abi-14-dev,
# and GoogleTest, which is built from its sources along with the rest, as
# Debian's prebuilt one is for libstdc++.
# Usage: tools/test_clang_libcxx.sh [BUILD_DIR [TARGET...]]
#   BUILD_DIR defaults to build-libcxx; with TARGETs, only those are built
#   and only their tests run (for example: build-libcxx cipher_tests).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-libcxx}
shift || true
flags=-stdlib=libc++
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
  -DVALDRIN_WERROR=ON -DVALDRIN_BUILD_GOOGLETEST=ON
if [ $# -eq 0 ]; then
  cmake --build "$build" -j"$(nproc)"
  # The program is linked against libc++, not libstdc++.
  libraries=$(ldd "$build/valdrin")
  if ! grep -q 'libc++\.so' <<<"$libraries" || grep -q 'libstdc++' <<<"$libraries"; then
    echo "valdrin is not linked against libc++ alone: $libraries" >&2
    exit 1
  fi
  ctest --test-dir "$build" --output-on-failure --timeout 300
else
  cmake --build "$build" -j"$(nproc)" --target "$@"
  regex=$(IFS='|'; echo "^($*)\$")
  ctest --test-dir "$build" --output-on-failure --timeout 300 -R "$regex"
fi
