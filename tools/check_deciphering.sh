#!/usr/bin/env bash
# Follows the README's "Deciphering" steps exactly as they stand, each line
# in a shell of its own, in a fresh clone of this checkout whose build
# folder holds the program, as after the README's "Try it": the text is
# enciphered with the key 12345 typed at the prompt, then deciphered first
# with a wrong key, where the check must fail and say so, and again with
# the right key, after which the check must say that the words came back,
# the original and the enciphered text must be as they were made, and the
# clone must show no change but the text put in place. This is done on the
# example text as it is, on the example without its final line end (as
# Notepad saves a text), and on an accented UTF-8 text with CR LF line
# ends, blank lines and blanks at the start. Then the same steps once more
# with a key under which the example cannot be deciphered again, where the
# check must fail.
#
# With --installed, it follows instead the steps for the installed program,
# with the `valdrin` found on PATH (as after installing the .deb): those of
# the README's "Deciphering" for a text of one's own, and those of the
# .deb's README (packaging/README) from its "mkdir" line to its clean-up
# ("cd && rm"), each guide's lines typed in one shell, first with a wrong
# key and then with 10250, the key that packaging/README has one type.
#
# Usage: tools/check_deciphering.sh [BUILD-FOLDER]   (default: build)
#        tools/check_deciphering.sh --installed
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
right=12345
wrong=24681

if [ "${1:-}" = "--installed" ]; then
  command -v valdrin >/dev/null || { echo "no valdrin on PATH: install the package first" >&2; exit 2; }
  # The key that packaging/README has the user type.
  right=10250
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Runs the lines of file $1 in one shell, in the folder $2, as a user
  # types them: a line that runs valdrin gets the right key typed, but the
  # deciphering line (the one that copies enciphered.txt), which first runs
  # with the wrong key, then the check (the line with cmp) must fail and
  # say so, and only then with the right key. The check must then pass,
  # and original.txt and enciphered.txt must be as they were made.
  follow_installed() {
    HOME=$work/home bash -s "$1" "$2" "$right" "$wrong" "$top/example/input.txt" <<'SHELL'
set -u
mapfile -t lines <"$1"
cd "$2" || exit 1
checker=""
for line in "${lines[@]}"; do
  if [[ $line == *"cmp -s"* ]]; then checker=$line; fi
done
[ -n "$checker" ] || { echo "no check among the steps" >&2; exit 1; }
enciphered=""
for line in "${lines[@]}"; do
  echo "\$ $line"
  if [[ $line == *"cp enciphered.txt input.txt"* ]]; then
    enciphered=$(sha256sum <enciphered.txt)
    printf '%s\n\n' "$4" | eval "$line" >/dev/null 2>&1 || { echo "the deciphering line failed with a wrong key" >&2; exit 1; }
    if said=$(eval "$checker" 2>&1); then
      echo "the check passed after a wrong key: $said" >&2; exit 1
    fi
    [[ $said == *"did not come back"* ]] || { echo "the check failed without saying so: $said" >&2; exit 1; }
    echo "   (a wrong key first: the check says: $said)"
  fi
  if [[ $line == *"cmp -s"* ]]; then
    said=$(eval "$line" 2>&1) || { echo "the check fails after the right key: $said" >&2; exit 1; }
    [[ $said == *"the words came back"* ]] || { echo "the check says: $said" >&2; exit 1; }
    echo "   $said"
    cmp -s original.txt "$5" || { echo "original.txt is not the text it was" >&2; exit 1; }
    [ "$(sha256sum <enciphered.txt)" = "$enciphered" ] || { echo "enciphered.txt changed" >&2; exit 1; }
    [ -f deciphered.txt ] && [ ! -e output.txt ] || { echo "the result was not renamed" >&2; exit 1; }
    continue
  fi
  if [[ $line =~ (^|"&& ")valdrin( |$) ]]; then
    printf '%s\n\n' "$3" | eval "$line" >/dev/null 2>&1 || { echo "failed: $line" >&2; exit 1; }
  else
    eval "$line" </dev/null || { echo "failed: $line" >&2; exit 1; }
  fi
done
SHELL
  }
  mkdir -p "$work/home/own"
  cp example/input.txt "$work/home/own/original.txt"
  tools/readme_commands.sh "Deciphering" | grep -v 'build/deciphering' >"$work/own-steps"
  [ -s "$work/own-steps" ] || { echo "the README gives no steps for the installed program" >&2; exit 1; }
  follow_installed "$work/own-steps" "$work/home/own"
  echo "the README's steps for the installed program give the text back after a wrong key"
  sed -n 's/^    //p' packaging/README | sed -n '/^mkdir /,/^cd && rm /p' >"$work/deb-steps"
  [ -s "$work/deb-steps" ] || { echo "packaging/README gives no steps from a mkdir line on" >&2; exit 1; }
  follow_installed "$work/deb-steps" "$work/home"
  echo "packaging/README's steps give the text back after a wrong key"
  exit 0
fi

build=$(cd "${1:-build}" && pwd)
[ -x "$build/valdrin" ] || { echo "no program $build/valdrin: build it first" >&2; exit 2; }

mapfile -t steps < <(tools/readme_commands.sh "Deciphering" | grep 'build/deciphering')
[ ${#steps[@]} -eq 3 ] ||
  { echo "the README's \"Deciphering\" gives ${#steps[@]} steps for the example, not 3" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
git clone -q "$top" "$clone"
mkdir "$clone/build"
cp "$build/valdrin" "$clone/build/valdrin"

# Runs step $1 (from 1) in the clone's folder with the key $2 typed at the
# prompt; its output goes to $work/last. Fails as the step fails.
step() {
  (cd "$clone" && printf '%s\n\n' "$2" | bash -c "${steps[$1 - 1]}" 2>&1) >"$work/last"
}

# Puts the text of file $1 in place of the clone's example, and follows
# the steps with the key $2: enciphers, deciphers with the wrong key,
# checks (which must fail and say so), deciphers again with the key $2 and
# checks. Prints what the last check said and sets `failed` to the number
# of the step that failed first after the wrong key's check (0 when none
# did). The steps must leave the clone as they found it, and the original
# and the enciphered text as they were made.
follow() {
  local text=$1 key=$2 before after made
  cp "$text" "$clone/example/input.txt"
  rm -rf "$clone/build/deciphering"
  before=$(git -C "$clone" status --porcelain --untracked-files=all)
  failed=0
  step 1 "$key" || { echo "step 1 fails: $(cat "$work/last")" >&2; exit 1; }
  made=$(sha256sum <"$clone/build/deciphering/enciphered.txt")
  step 2 "$wrong" || { echo "step 2 fails with a wrong key: $(cat "$work/last")" >&2; exit 1; }
  if step 3 "$key"; then
    echo "the check passes after the wrong key $wrong: $(cat "$work/last")" >&2
    exit 1
  fi
  grep -q "did not come back" "$work/last" ||
    { echo "the check fails without saying so: $(cat "$work/last")" >&2; exit 1; }
  step 2 "$key" || { echo "step 2 fails again: $(cat "$work/last")" >&2; exit 1; }
  step 3 "$key" || failed=3
  cmp -s "$text" "$clone/build/deciphering/original.txt" ||
    { echo "original.txt is not the text it was" >&2; exit 1; }
  [ "$(sha256sum <"$clone/build/deciphering/enciphered.txt")" = "$made" ] ||
    { echo "enciphered.txt changed" >&2; exit 1; }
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
  follow "$work/$text.txt" "$right" >"$work/said"
  last=$(cat "$work/said")
  [ "$failed" -eq 0 ] ||
    { echo "the README's check fails on $text.txt after the right key: $last" >&2; exit 1; }
  [[ $last == *"the words came back"* ]] ||
    { echo "the README's check does not say the words of $text.txt came back: $last" >&2; exit 1; }
  echo "the README's deciphering steps give $text.txt back with the key $right after the key $wrong"
done

# The key 7 gives white space in the enciphered example (the program warns
# of it), so the words cannot all come back: the last check must fail.
follow "$work/final-line-end.txt" 7 >"$work/said"
if [ "$failed" -ne 3 ]; then
  echo "with the key 7, the check passed: $(cat "$work/said")" >&2
  exit 1
fi
echo "and its check fails where the words cannot come back"
