#!/usr/bin/env bash
# Cross-builds valdrin.exe with mingw-w64 into build-windows/ and runs its
# tests under Wine, headless, in a Wine prefix made for this run alone. The
# prefix and its Wine server (with every Wine process of it) are gone when
# the script ends, whether the build and the tests passed or not.
# Usage: tools/test_windows_build.sh   (from anywhere; works in the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."

export WINEPREFIX WINEDEBUG=-all
WINEPREFIX=$(mktemp -d)
cleanup() {
  # -k ends the server and its processes; -w waits until it has written
  # the prefix out for the last time, so that the prefix can go. The
  # server's socket folder in the temporary folder stays behind unless
  # removed too: the prefix's file "wineserver" names it.
  local server=""
  if [ -f "$WINEPREFIX/wineserver" ]; then server=$(cat "$WINEPREFIX/wineserver"); fi
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [[ $server =~ ^wine-[A-Za-z0-9]+$ ]]; then rm -rf "${TMPDIR:-/tmp}/$server"; fi
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One Wine server kept running for all the tests, and the prefix made once
# up front, so that no test pays for either. The server comes first: started
# after wineboot, it would find wineboot's still running.
wineserver -p
wineboot --init >/dev/null 2>&1
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build-windows -j
ctest --test-dir build-windows --output-on-failure --timeout 300
