#!/usr/bin/env bash
# Cross-builds valdrin.exe with mingw-w64 into build-windows/ and runs its
# tests under Wine, headless, in a Wine prefix made for the tests alone
# (tools/with_wine_prefix.sh): the prefix and its Wine server are gone when
# the script ends, whether the build and the tests passed or not.
# Usage: tools/test_windows_build.sh (from any folder: it works in its checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# One job per processor that this process may use (nproc follows taskset).
cmake --build build-windows -j"$(nproc)"
tools/with_wine_prefix.sh ctest --test-dir build-windows --output-on-failure --timeout 300
