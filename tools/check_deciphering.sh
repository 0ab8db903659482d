#!/usr/bin/env bash
# Follows the README's "Deciphering" steps as they stand, on the example
# text in a fresh folder, with the key 12345 typed at each prompt: the
# text is enciphered, the files renamed, the result deciphered, and the
# README's own check must say that the words came back. Then the same
# steps once more with a key under which the example cannot be deciphered
# again, where that check must fail.
# Usage: tools/check_deciphering.sh [BUILD-FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/valdrin" ] || { echo "no program $build/valdrin: build it first" >&2; exit 2; }

mapfile -t steps < <(tools/readme_commands.sh "Deciphering")
[ ${#steps[@]} -gt 0 ] || { echo "the README's \"Deciphering\" gives no steps" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs every step in a folder of its own that holds the example text, with
# `key` typed at each prompt, until one fails; prints what the last step
# run printed, and sets `failed` to the number of the step that failed
# (from 1), or 0 when none did.
follow() {
  local key=$1 folder number=0 step
  folder=$(mktemp -d "$work/run.XXXXXX")
  cp example/input.txt "$folder/"
  failed=0
  for step in "${steps[@]}"; do
    number=$((number + 1))
    if ! (cd "$folder" && printf '%s\n\n' "$key" | PATH="$build:$PATH" bash -c "$step" 2>&1) \
      >"$work/last"; then
      failed=$number
      break
    fi
  done
  cat "$work/last"
}

follow 12345 >"$work/said"
last=$(cat "$work/said")
[ "$failed" -eq 0 ] ||
  { echo "step $failed of the README's deciphering fails with the key 12345: $last" >&2; exit 1; }
[[ $last == *"the words came back"* ]] ||
  { echo "the README's check does not say the words came back: $last" >&2; exit 1; }
echo "the README's deciphering steps give the example back with the key 12345"

# The key 7 gives white space in the enciphered example (the program warns
# of it), so the words cannot all come back: every step but the check must
# pass, and the check must fail.
follow 7 >"$work/said"
if [ "$failed" -ne ${#steps[@]} ]; then
  echo "with the key 7, step $failed of ${#steps[@]} failed, not the check: $(cat "$work/said")" >&2
  exit 1
fi
echo "and its check fails where the words cannot come back"
