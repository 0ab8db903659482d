#!/usr/bin/env bash
# Runs a command under a Wine prefix made for it alone: WINEPREFIX names a
# fresh prefix, made up front (wineboot --init), and one Wine server runs
# for the whole command, so that no Wine program in it pays for either.
# Afterwards the server and every Wine process of the prefix are ended, and
# the prefix and the server's socket folder removed, whatever the command's
# status; the script exits with that status.
# Usage: tools/with_wine_prefix.sh COMMAND [ARGUMENT]...
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT]..." >&2
  exit 2
fi

export WINEPREFIX WINEDEBUG=-all
WINEPREFIX=$(mktemp -d)
# shellcheck disable=SC2317  # run by the trap below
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

# The server comes first: started after wineboot, it would find wineboot's
# still running.
wineserver -p
wineboot --init >/dev/null 2>&1
status=0
"$@" || status=$?
exit "$status"
