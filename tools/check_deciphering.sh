#!/usr/bin/env bash
# Follows the README's "Deciphering" steps exactly as they stand, each line
# in a shell of its own, in a fresh clone of this checkout whose build
# folder holds the program, as after the README's "Try it": the text is
# enciphered with the key 12345 typed at each prompt, the files renamed, the
# result deciphered, and the README's own check must say that the words
# came back. This is done on the example text as it is, on the example
# without its final line end (as Notepad saves a text), and on an accented
# UTF-8 text with CR LF line ends, blank lines and blanks at the start;
# after each, the clone must show no change but the text put in place. Then
# the same steps once more with a key under which the example cannot be
# deciphered again, where that check must fail.
# Usage: tools/check_deciphering.sh [BUILD-FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=$(cd "${1:-build}" && pwd)
[ -x "$build/valdrin" ] || { echo "no program $build/valdrin: build it first" >&2; exit 2; }

mapfile -t steps < <(tools/readme_commands.sh "Deciphering")
[ ${#steps[@]} -gt 0 ] || { echo "the README's \"Deciphering\" gives no steps" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
git clone -q "$top" "$clone"
mkdir "$clone/build"
cp "$build/valdrin" "$clone/build/valdrin"

# Puts the text of file $1 in place of the clone's example, runs every
# step in the clone's folder with `key` ($2) typed at each prompt, until
# one fails; prints what the last step run printed, and sets `failed` to
# the number of the step that failed (from 1), or 0 when none did. The
# steps must leave the clone as they found it.
follow() {
  local text=$1 key=$2 number=0 step before after
  cp "$text" "$clone/example/input.txt"
  rm -rf "$clone/build/deciphering"
  before=$(git -C "$clone" status --porcelain --untracked-files=all)
  failed=0
  for step in "${steps[@]}"; do
    number=$((number + 1))
    if ! (cd "$clone" && printf '%s\n\n' "$key" | bash -c "$step" 2>&1) >"$work/last"; then
      failed=$number
      break
    fi
  done
  after=$(git -C "$clone" status --porcelain --untracked-files=all)
  if [ "$before" != "$after" ]; then
    echo "the README's deciphering steps changed the checkout: $after" >&2
    exit 1
  fi
  cat "$work/last"
}

cp example/input.txt "$work/final-line-end.txt"
printf '%s' "$(cat example/input.txt)" >"$work/no-final-line-end.txt"
printf '  Olá, até já!\r\n\r\n\tA reunião é amanhã às nove;\r\n  não te esqueças.' \
  >"$work/accented-crlf.txt"
for text in final-line-end no-final-line-end accented-crlf; do
  follow "$work/$text.txt" 12345 >"$work/said"
  last=$(cat "$work/said")
  [ "$failed" -eq 0 ] ||
    { echo "step $failed of the README's deciphering fails on $text.txt: $last" >&2; exit 1; }
  [[ $last == *"the words came back"* ]] ||
    { echo "the README's check does not say the words of $text.txt came back: $last" >&2; exit 1; }
  echo "the README's deciphering steps give $text.txt back with the key 12345"
done

# The key 7 gives white space in the enciphered example (the program warns
# of it), so the words cannot all come back: every step but the check must
# pass, and the check must fail.
follow "$work/final-line-end.txt" 7 >"$work/said"
if [ "$failed" -ne ${#steps[@]} ]; then
  echo "with the key 7, step $failed of ${#steps[@]} failed, not the check: $(cat "$work/said")" >&2
  exit 1
fi
echo "and its check fails where the words cannot come back"
