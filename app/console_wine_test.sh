#!/usr/bin/env bash
# Runs valdrin.exe under Wine at a console (a tmux pane, which Wine turns
# into one) as a user who double-clicked it would: the key must not show
# while typed, the run must wait at the pause for a key, and the output must
# be the transformed words.
# Usage: console_wine_test.sh WINE VALDRIN_EXE
set -euo pipefail
wine=$1
program=$2
work=$(mktemp -d)
# One tmux server for each run of the program: a server that is told to
# end is still ending for a moment, and a new session asked of it then
# fails.
socket="valdrin-test-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# tmux keeps its socket folder in $TMUX_TMPDIR, and never removes it.
export TMUX_TMPDIR=$work

printf 'ab  cd\r\nef\r\n' >"$work/input.txt"
tmux -L "$socket" new-session -d -x 120 -y 50 \
  "cd '$work' && '$wine' '$program'; echo \"EXIT=\$?\"; sleep 60"

screen() { tmux -L "$socket" capture-pane -p -J -S - ; }

# Waits until the pane shows $1, for up to 60 seconds.
wait_for() {
  for _ in $(seq 1 600); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "never shown: $1"
  screen
  exit 1
}

wait_for "Insira a chave:"
tmux -L "$socket" send-keys "12345" Enter
wait_for "Criptando......concluido."
if screen | grep -qF "12345"; then
  echo "the key was shown as it was typed:"
  screen
  exit 1
fi
sleep 1
if screen | grep -qF "EXIT="; then
  echo "the run did not wait at the pause:"
  screen
  exit 1
fi
tmux -L "$socket" send-keys "x"
wait_for "EXIT="
screen | grep -qF "EXIT=0" || { echo "wrong exit status:"; screen; exit 1; }

expected=$(printf '\235\236 \236\231 \231\232 ' | od -An -tx1)
actual=$(od -An -tx1 "$work/output.txt")
if [ "$expected" != "$actual" ]; then
  echo "output.txt holds$actual, not$expected"
  exit 1
fi
echo "console run under Wine: key hidden, pause waited, output as expected"

# The path where input.txt is missing: the error must stay on the screen
# until ENTER, and the old output.txt must be left as it was.
tmux -L "$socket" kill-server >/dev/null 2>&1 || true
socket="valdrin-test-$$-error"
rm -f "$work/input.txt"
printf 'old enciphered text' >"$work/output.txt"
tmux -L "$socket" new-session -d -x 120 -y 50 \
  "cd '$work' && '$wine' '$program'; echo \"EXIT=\$?\"; sleep 60"
wait_for "Prima ENTER para continuar..."
sleep 1
if screen | grep -qF "EXIT="; then
  echo "the error path did not wait for ENTER:"
  screen
  exit 1
fi
tmux -L "$socket" send-keys Enter
wait_for "EXIT="
screen | grep -qF "EXIT=0" || { echo "wrong exit status:"; screen; exit 1; }
if [ "$(cat "$work/output.txt")" != "old enciphered text" ]; then
  echo "output.txt was changed by a run that stopped"
  exit 1
fi
echo "console run under Wine: the error path waited and left output.txt as it was"
