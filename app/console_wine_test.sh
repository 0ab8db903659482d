#!/usr/bin/env bash
# Runs valdrin.exe under Wine at a console (a tmux pane, which Wine turns
# into one) as a user who double-clicked it would: the key must not show
# while typed, the run must wait at the pause for a key, and the output must
# be the transformed words, and a key of 5004 characters must give what it
# gives piped; a run broken off with Ctrl-C or by closing the
# console must leave the old output.txt whole and no other file (Ctrl-C
# saying so and ending with STATUS_CONTROL_C_EXIT), keys typed ahead of the
# pause or during the run must neither show nor end it, the usage error
# must wait for ENTER in a console of the program's own and not in a shared
# one, and a name changed at the prompt with the system's own mv must be
# followed. Piped runs follow, of what only the
# Unix side can make: a full disk, and output.txt a device.
# Usage: console_wine_test.sh WINE VALDRIN_EXE
set -euo pipefail
wine=$1
program=$2
work=$(mktemp -d)
# How long any wait of this script on the program lasts before it fails:
# the limit of the C++ suites (kWaitLimit in app/testing/process_testing.h).
wait_limit=60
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

# Waits until the pane shows $1, for up to the wait limit.
wait_for() {
  local end=$((SECONDS + wait_limit))
  while ((SECONDS < end)); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "never shown: $1"
  screen
  exit 1
}

# Presses a key once the pause shows its prompt, the command
# interpreter's own: a key pressed before it is thrown away.
press_at_the_pause() {
  wait_for "Press any key"
  tmux -L "$socket" send-keys "x"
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
press_at_the_pause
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
screen | grep -qF "EXIT=1" || { echo "wrong exit status:"; screen; exit 1; }
screen | grep -qF '"input.txt" no directorio' || { echo "no reason line:"; screen; exit 1; }
if [ "$(cat "$work/output.txt")" != "old enciphered text" ]; then
  echo "output.txt was changed by a run that stopped"
  exit 1
fi
echo "console run under Wine: the error path waited and left output.txt as it was"

# Starts the program in a tmux server of its own, named after $1.
start_run() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  socket="valdrin-test-$$-$1"
  tmux -L "$socket" new-session -d -x 120 -y 50 \
    "cd '$work' && '$wine' '$program'; echo \"EXIT=\$?\"; sleep 60"
}

# The names in the folder, on one line, but for tmux's own folder.
names() { (cd "$work" && ls -A | grep -v '^tmux-' | tr '\n' ' '); }

# Types the key at the prompt of the run started, and waits until its new
# file is under way beside output.txt.
key_and_result_under_way() {
  wait_for "Insira a chave:"
  tmux -L "$socket" send-keys "12345" Enter
  wait_for "Criptando..."
  local end=$((SECONDS + wait_limit))
  while ((SECONDS < end)); do
    if ls "$work" | grep -q '\.incompleto$'; then break; fi
    sleep 0.01
  done
  ls "$work" | grep -q '\.incompleto$' || { echo "no result under way: $(names)"; screen; exit 1; }
}

# Ctrl-C while the result is under way: a long input, so that the run is
# still writing when the key comes.
# (tr ends on the broken pipe once head has all it takes.)
{ tr -d '\032' </dev/urandom || true; } | head -c $((96 << 20)) >"$work/input.txt"
head -c $((1 << 20)) /dev/urandom >"$work/output.txt"
cp "$work/output.txt" "$work.old"
# Beside the folder, not in it, so that its names are the run's alone.
trap 'cleanup; rm -f "$work".*' EXIT
start_run ctrl-c
key_and_result_under_way
tmux -L "$socket" send-keys C-c
wait_for "EXIT="
if screen | grep -qF "concluido"; then
  echo "the run was done before Ctrl-C came; nothing was tested:"
  screen
  exit 1
fi
cmp -s "$work/output.txt" "$work.old" || { echo "Ctrl-C changed output.txt"; exit 1; }
[ "$(names)" = "input.txt output.txt " ] || { echo "Ctrl-C left: $(names)"; exit 1; }
screen | grep -qF 'Interrompido - "output.txt" ficou como estava.' ||
  { echo "Ctrl-C said nothing of output.txt:"; screen; exit 1; }
# STATUS_CONTROL_C_EXIT, of which the shell sees the low byte.
screen | grep -qF "EXIT=58" || { echo "Ctrl-C ended with another status:"; screen; exit 1; }
echo "console run under Wine: Ctrl-C mid-way left the old output.txt whole and nothing else, said so, and ended with STATUS_CONTROL_C_EXIT"


# The console closed while the result is under way (the terminal goes
# away: the program is sent SIGHUP, as Wine ends it then): the same.
start_run closed
key_and_result_under_way
tmux -L "$socket" kill-server
end=$((SECONDS + wait_limit))
while ((SECONDS < end)); do
  if [ "$(names)" = "input.txt output.txt " ]; then break; fi
  sleep 0.1
done
cmp -s "$work/output.txt" "$work.old" || { echo "closing the console changed output.txt"; exit 1; }
[ "$(names)" = "input.txt output.txt " ] || { echo "closing the console left: $(names)"; exit 1; }
echo "console run under Wine: the console closed mid-way left the old output.txt whole and nothing else"

# Keys typed during the run (the key again, by a user who thinks it was
# not taken): they must not show, nor end the pause that follows.
start_run typed-mid-run
key_and_result_under_way
tmux -L "$socket" send-keys "segredo" Enter
wait_for "Criptando......concluido."
sleep 1
if screen | grep -qF "EXIT="; then
  echo "keys typed during the run ended the pause:"
  screen
  exit 1
fi
if screen | grep -qF "segredo"; then
  echo "keys typed during the run were shown:"
  screen
  exit 1
fi
press_at_the_pause
wait_for "EXIT=0"
echo "console run under Wine: keys typed during the run neither showed nor ended the pause"

# ENTER pressed twice with the key, and a pasted key with a second line:
# the pause must wait for a key pressed once it shows.
printf 'ab  cd\r\nef\r\n' >"$work/input.txt"
for typed in "Enter Enter" "Enter segunda Space linha Enter"; do
  start_run "type-ahead-${typed// /-}"
  wait_for "Insira a chave:"
  # shellcheck disable=SC2086
  tmux -L "$socket" send-keys "12345" $typed
  wait_for "Criptando......concluido."
  sleep 1
  if screen | grep -qF "EXIT="; then
    echo "keys typed ahead ($typed) ended the pause:"
    screen
    exit 1
  fi
  press_at_the_pause
  wait_for "EXIT=0"
done
echo "console run under Wine: keys typed ahead of the pause did not end it"

# A console of the program's own (as after a double-click, or a file
# dropped on it): the usage error waits for ENTER, and a file's name says
# that the program takes none. From a command interpreter's console, it
# does not wait.
start_usage_run() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  socket="valdrin-test-$$-$1"
  tmux -L "$socket" new-session -d -x 200 -y 50 \
    "cd '$(dirname "$program")' && $2; echo \"EXIT=\$?\"; sleep 60"
}
start_usage_run usage-own "'$wine' '$program' 'C:\\carta.txt'"
wait_for "Prima ENTER para continuar..."
screen | grep -qF 'nao recebe nomes de ficheiros' || { echo "no word of a file's name:"; screen; exit 1; }
sleep 1
if screen | grep -qF "EXIT="; then
  echo "the usage error in a console of its own did not wait for ENTER:"
  screen
  exit 1
fi
tmux -L "$socket" send-keys Enter
wait_for "EXIT=2"
start_usage_run usage-shared "'$wine' cmd /c '$(basename "$program")' --bogus"
wait_for "EXIT="
screen | grep -qF "EXIT=2" || { echo "wrong exit status:"; screen; exit 1; }
if screen | grep -qF "Prima ENTER"; then
  echo "the usage error waited in a console that a command interpreter shares:"
  screen
  exit 1
fi
echo "console run under Wine: the usage error waited in a console of its own, and not in a shared one"

# mv output.txt input.txt at the prompt, as the introduction invites: the
# enciphered text is deciphered into a new output.txt.
printf '\235\236 \236\231 \231\232 ' >"$work/output.txt"
printf 'zz yy' >"$work/input.txt"
start_run mv
wait_for "Insira a chave:"
mv "$work/output.txt" "$work/input.txt"
tmux -L "$socket" send-keys "12345" Enter
wait_for "Criptando......concluido."
press_at_the_pause
wait_for "EXIT="
screen | grep -qF "EXIT=0" || { echo "wrong exit status:"; screen; exit 1; }
[ "$(cat "$work/output.txt")" = "ab cd ef " ] || { echo "output.txt holds $(od -c "$work/output.txt")"; exit 1; }
[ "$(od -An -tx1 "$work/input.txt")" = "$(printf '\235\236 \236\231 \231\232 ' | od -An -tx1)" ] ||
  { echo "input.txt changed"; exit 1; }
[ "$(names)" = "input.txt output.txt " ] || { echo "the run left: $(names)"; exit 1; }
echo "console run under Wine: mv output.txt input.txt at the prompt was followed"

# A key far longer than a Linux terminal's line (4095 bytes), pasted at
# the console, gives what the same key piped gives; cut at 4095 bytes it
# would give another result. (tmux takes a command of some 16 KB at most.)
key="9$(printf '%05000d' 0)123"
printf 'ab  cd\r\nef\r\n' >"$work/input.txt"
(cd "$work" && printf '%s\n' "${key:0:4095}" | "$wine" "$program" >/dev/null 2>&1)
cut=$(od -An -tx1 "$work/output.txt")
(cd "$work" && printf '%s\n' "$key" | "$wine" "$program" >/dev/null 2>&1)
piped=$(od -An -tx1 "$work/output.txt")
[ "$piped" != "$cut" ] || { echo "the key cut gives the result of the whole key"; exit 1; }
start_run long-key
wait_for "Insira a chave:"
for ((at = 0; at < ${#key}; at += 1000)); do
  tmux -L "$socket" send-keys -l "${key:at:1000}"
done
tmux -L "$socket" send-keys Enter
wait_for "Criptando......concluido."
if screen | grep -qF "0000000000"; then
  echo "the key was shown as it was typed:"
  screen
  exit 1
fi
press_at_the_pause
wait_for "EXIT="
screen | grep -qF "EXIT=0" || { echo "wrong exit status:"; screen; exit 1; }
actual=$(od -An -tx1 "$work/output.txt")
[ "$actual" = "$piped" ] || { echo "a key of ${#key} characters gave$actual, piped$piped"; exit 1; }
echo "console run under Wine: a key of ${#key} characters gave what it gives piped"

# A full disk while the result is under way: a folder on a small file
# system of its own (mounting one needs the right to; skipped by name
# where there is none), "input.txt" a link to a text larger than it.
full="$work/full"
mkdir "$full"
if mount -t tmpfs -o size=1m tmpfs "$full" 2>/dev/null; then
  trap 'umount "$full" 2>/dev/null || true; cleanup; rm -f "$work".*' EXIT
  { tr -d '\032' </dev/urandom || true; } | head -c $((2 << 20)) >"$work.large"
  ln -s "$work.large" "$full/input.txt"
  head -c $((256 << 10)) /dev/urandom >"$full/output.txt"
  cp "$full/output.txt" "$work.old"
  status=0
  (cd "$full" && printf '12345\n' | "$wine" "$program" >"$work.out" 2>"$work.err") || status=$?
  [ "$status" = 1 ] || { echo "a full disk ended with status $status"; exit 1; }
  grep -qF 'Nao foi possivel escrever o ficheiro "output.txt".' "$work.err" ||
    { echo "a full disk said: $(cat "$work.err")"; exit 1; }
  cmp -s "$full/output.txt" "$work.old" || { echo "a full disk changed output.txt"; exit 1; }
  [ "$(cd "$full" && ls -A | tr '\n' ' ')" = "input.txt output.txt " ] ||
    { echo "a full disk left: $(ls -A "$full")"; exit 1; }
  umount "$full"
  rmdir "$full"
  echo "piped run under Wine: a full disk left the old output.txt whole and nothing else"
else
  rmdir "$full"
  echo "[  SKIPPED ] a full disk: no small file system can be mounted here"
fi

# output.txt a device (a Unix link to /dev/null, which Wine shows as the
# device itself): written in place, no new file beside it.
rm -f "$work/input.txt" "$work/output.txt"
printf 'ab  cd\r\nef\r\n' >"$work/input.txt"
ln -s /dev/null "$work/output.txt"
status=0
(cd "$work" && printf '12345\n' | "$wine" "$program" >"$work.out" 2>"$work.err") || status=$?
[ "$status" = 0 ] || { echo "output.txt a device: status $status, $(cat "$work.err")"; exit 1; }
grep -qF "concluido" "$work.out" || { echo "output.txt a device: not done"; exit 1; }
[ -L "$work/output.txt" ] || { echo "output.txt a device: the link was replaced"; exit 1; }
[ "$(names)" = "input.txt output.txt " ] || { echo "output.txt a device: the run left $(names)"; exit 1; }
echo "piped run under Wine: output.txt a device was written in place"
