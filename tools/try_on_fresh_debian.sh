#!/usr/bin/env bash
# Tries the README on a fresh machine, as a newcomer would: makes a fresh
# Debian 12 minimal system (debootstrap --variant=minbase bookworm, from the
# mirror this machine's apt uses), puts a clone of the committed HEAD of this
# checkout into it, and runs there the commands of the README's "Try it"
# section as they stand in its README.md, in order: the apt-get line as root,
# every other line as an ordinary user in the clone's folder, each in a shell
# of its own with no standard input.
#
# A command passes when it ends with status 0 within the time limit (20
# minutes, or --time-limit SECONDS) and leaves its shell in the folder where
# it started. The section's line that runs the program with a piped key runs
# once more at a pseudo-terminal (with script), as a newcomer types it: it
# must pass in the same way and leave the clone's files as the piped run
# left them. Then each command but the apt-get line runs again in a second
# clone whose build is made to fail: it must fail too, and still leave the
# folder as it was. After each of these passes nothing that the commands
# started may still run, nothing they made may be left in /tmp, and
# `git status --porcelain` must show the clone as it was (the broken clone:
# its one change).
#
# With --all (or --section TITLE, repeated), the commands of the other
# sections that give commands (tools/readme_commands.sh --sections) are tried
# in the same way, each in a fresh system of its own, after the "Try it"
# apt-get line. Recommended packages are not installed there, so that an
# apt-get line has to name every package its commands need.
#
# With --deb FILE, a built .deb is installed in one more fresh system (with
# apt-get, as root), and the guides' deciphering steps for the installed
# program are followed there as written, as the ordinary user, by
# tools/check_deciphering.sh --installed.
#
# Every mount is undone, every process left in the fresh system ended, and
# the system removed, on every exit. Prints each command with its output,
# then a summary; exits 0 when everything passed, 1 when something failed,
# 2 on a usage error.
#
# Usage (as root): tools/try_on_fresh_debian.sh [--all] [--section TITLE]... [--mirror URL]
#                                               [--time-limit SECONDS] [--deb FILE]
# Needs debootstrap and git (apt-get install -y debootstrap git).
set -euo pipefail

usage() {
  echo "usage (as root): $0 [--all] [--section TITLE]... [--mirror URL] [--time-limit SECONDS]" \
    "[--deb FILE]"
}

all=0
chosen=()
mirror=""
limit=1200
deb=""
while [ $# -gt 0 ]; do
  case $1 in
    --all) all=1 ;;
    --section | --mirror | --time-limit | --deb)
      if [ $# -lt 2 ]; then
        echo "$1 needs a value" >&2
        usage >&2
        exit 2
      fi
      case $1 in
        --section) chosen+=("$2") ;;
        --mirror) mirror=$2 ;;
        --deb)
          [ -f "$2" ] || { echo "no file $2" >&2; exit 2; }
          deb=$(realpath "$2")
          ;;
        *)
          if [[ ! $2 =~ ^[1-9][0-9]*$ ]]; then
            echo "--time-limit needs a number of seconds" >&2
            exit 2
          fi
          limit=$2
          ;;
      esac
      shift
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      echo "unknown argument: $1" >&2
      usage >&2
      exit 2
      ;;
  esac
  shift
done

die() {
  echo "try_on_fresh_debian: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || die "needs root: debootstrap, chroot and mount do"
for tool in debootstrap git chroot mount umount mknod timeout; do
  command -v "$tool" >/dev/null || die "needs $tool (apt-get install -y debootstrap git)"
done

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(git -C "$here" rev-parse --show-toplevel)
head=$(git -C "$checkout" rev-parse HEAD)
user=newcomer
home=/home/$user
project=$home/valdrin
broken=$home/valdrin-broken

[ -n "$mirror" ] || mirror=$("$here/debian_mirror.sh")

# On disk, and not in a temporary folder that may be mounted noexec.
work=$(realpath "$(mktemp -d /var/tmp/valdrin-fresh.XXXXXX)")
root=""

# The processes whose root is the fresh system: the ones its commands left.
processes_in() {
  local link pid
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    if [ "$(readlink "$link" 2>/dev/null)" = "$1" ]; then echo "$pid"; fi
  done
}

# Ends the processes left in the fresh system $1, by their ids.
end_processes_in() {
  local left
  left=$(processes_in "$1")
  [ -n "$left" ] || return 0
  # shellcheck disable=SC2086
  kill -TERM $left 2>/dev/null || true
  for _ in $(seq 1 50); do
    [ -n "$(processes_in "$1")" ] || return 0
    sleep 0.1
  done
  # shellcheck disable=SC2046
  kill -KILL $(processes_in "$1") 2>/dev/null || true
  sleep 0.2
}

# The mount points at or under $1, the most recent first.
mounts_under() {
  awk -v top="$1" '$5 == top || index($5, top "/") == 1 { print $5 }' /proc/self/mountinfo |
    tac
}

# Undoes every mount under $1: this script's own, and those that an
# interrupted debootstrap may have left.
unmount_under() {
  local point
  while read -r point; do
    umount "$point" 2>/dev/null || umount --lazy "$point" ||
      echo "try_on_fresh_debian: could not unmount $point" >&2
  done < <(mounts_under "$1")
}

cleanup() {
  set +e
  if [ -n "$root" ]; then end_processes_in "$root"; fi
  unmount_under "$work"
  if [ -n "$(mounts_under "$work")" ]; then
    # Removing it now would reach into what is still mounted there.
    echo "try_on_fresh_debian: left $work in place: something is still mounted in it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The clone, and the commands read from its guides.
git clone --quiet --no-local "$checkout" "$work/clone"
git -C "$work/clone" fetch --quiet origin HEAD
git -C "$work/clone" checkout --quiet --detach FETCH_HEAD
[ "$(git -C "$work/clone" rev-parse HEAD)" = "$head" ] || die "the clone is not at $head"
if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
  echo "note: $checkout has uncommitted changes; only its HEAD ($head) is tried"
fi
commands_of() { bash "$work/clone/tools/readme_commands.sh" "$@"; }

mapfile -t try_it < <(commands_of "Try it")
case ${try_it[0]:-} in
  "apt-get install -y "*) ;;
  *) die "the README's \"Try it\" section does not start with an apt-get install -y line" ;;
esac
mapfile -t known < <(commands_of --sections)
sections=("Try it")
for title in "${known[@]}"; do
  if [ "$title" = "Try it" ]; then continue; fi
  if [ "$all" -eq 1 ]; then sections+=("$title"); fi
done
for title in "${chosen[@]}"; do
  printf '%s\n' "${known[@]}" | grep -qxF -- "$title" ||
    die "the README has no section \"$title\" that gives commands"
  if [ "$all" -eq 0 ] && [ "$title" != "Try it" ]; then sections+=("$title"); fi
done

started=$(date +%s)
echo "== a fresh Debian 12 minimal system from $mirror"
if ! debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -n 30 "$work/debootstrap.log"
  die "debootstrap failed"
fi
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$work/base/etc/hosts"
# No service starts inside, and no recommended package comes along.
printf '#!/bin/sh\nexit 101\n' >"$work/base/usr/sbin/policy-rc.d"
chmod 755 "$work/base/usr/sbin/policy-rc.d"
echo 'APT::Install-Recommends "false";' >"$work/base/etc/apt/apt.conf.d/99no-recommends"
chroot "$work/base" useradd --create-home --shell /bin/bash "$user"
echo "made in $(($(date +%s) - started)) s"

# Mounts what the commands and the tests need in the fresh system $root:
# /proc, and a /dev of its own with a pseudo-terminal instance of its own.
mount_in_root() {
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
  mknod -m 666 "$root/dev/null" c 1 3
  mknod -m 666 "$root/dev/zero" c 1 5
  mknod -m 666 "$root/dev/full" c 1 7
  mknod -m 666 "$root/dev/random" c 1 8
  mknod -m 666 "$root/dev/urandom" c 1 9
  mknod -m 666 "$root/dev/tty" c 5 0
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  mkdir -m 1777 "$root/dev/shm"
  mkdir "$root/dev/pts"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
}

# Puts a copy of the clone at $1 in the fresh system, owned by the user.
place_clone() {
  cp -a "$work/clone" "$root$1"
  chown -R "$(chroot "$root" id -u "$user"):$(chroot "$root" id -g "$user")" "$root$1"
}

summary=()
failures=0

# Runs the command $2 in the fresh system, in the folder $3, as root when it
# is an apt-get line and as the user otherwise, within the time limit. $1 is
# "pass" when it must succeed, "fail" when it must fail, "terminal" when it
# must succeed run at a pseudo-terminal of its own (script makes one; the
# command's standard input is still none). Records the outcome in the
# summary.
try_command() {
  local expect=$1 line=$2 folder=$3 status=0 after problem="" begun label="" name=$user
  local marker="$root/tmp/.folder-after"
  local who=(--userspec="$user:$user")
  local environment=(HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash
                     PATH=/usr/local/bin:/usr/bin:/bin)
  if [ "$expect" = fail ]; then label=" (broken build)"; fi
  if [ "$expect" = terminal ]; then label=" (at a terminal)"; fi
  if [[ $line == "apt-get "* ]]; then
    name=root
    who=()
    environment=(HOME=/root USER=root LOGNAME=root SHELL=/bin/bash DEBIAN_FRONTEND=noninteractive
                 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  fi
  rm -f "$marker"
  echo
  echo "== [$title$label] $name:$folder\$ $line"
  begun=$(date +%s)
  # The shell notes where it is once the command is done, as the shell a
  # newcomer types into would stay there. At a terminal, the command runs in
  # script's shell, at the pseudo-terminal, and that shell's folder counts.
  # shellcheck disable=SC2016
  timeout --kill-after=10 "$limit" chroot "${who[@]}" "$root" /usr/bin/env -i "${environment[@]}" \
    /bin/bash --norc --noprofile -c '
    cd "$1" || exit 125
    if [ "$3" = terminal ]; then
      export VALDRIN_LINE=$2
      script --quiet --return --command '\''eval "$VALDRIN_LINE"; status=$?
        printf "%s\n" "$PWD" >/tmp/.folder-after; exit "$status"'\'' /dev/null
      exit
    fi
    eval "$2"
    status=$?
    printf "%s\n" "$PWD" >/tmp/.folder-after
    exit "$status"' bash "$folder" "$line" "$expect" </dev/null || status=$?
  # timeout ends with 124 when its TERM ended the command, 137 when KILL had to.
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    problem="did not end within $limit s"
  else
    if [ ! -f "$marker" ]; then
      problem="ended its shell"
    else
      after=$(cat "$marker")
      [ "$after" = "$folder" ] || problem="left the shell in $after"
    fi
    if [ "$expect" != fail ] && [ "$status" -ne 0 ]; then
      problem="${problem:+$problem, }failed with status $status"
    elif [ "$expect" = fail ] && [ "$status" -eq 0 ]; then
      problem="${problem:+$problem, }passed although its build is broken"
    fi
  fi
  record "$problem" "$(($(date +%s) - begun)) s" "$line$label"
}

# Adds a line to the summary: $1 is the problem, empty when there is none.
record() {
  if [ -z "$1" ]; then
    summary+=("ok    $(printf '%6s' "$2")  [$title] $3")
  else
    summary+=("FAIL  $(printf '%6s' "$2")  [$title] $3: $1")
    failures=$((failures + 1))
    echo "!! $1"
  fi
}

# What is in the fresh system's /tmp, sorted, less this script's own marker.
tmp_listing() {
  find "$root/tmp" -mindepth 1 -maxdepth 1 ! -name .folder-after -printf '%f\n' | sort
}

# Fails when the commands left a process running or a file in /tmp (other
# than those listed in $1) in the fresh system, and ends those processes.
check_left_behind() {
  local before=$1 pids left
  pids=$(processes_in "$root")
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    record "$(ps -o pid=,args= -p ${pids//$'\n'/,} | sed 's/^ *//' | paste -sd ';' -)" "" \
      "nothing left running$2"
    end_processes_in "$root"
  else
    record "" "" "nothing left running$2"
  fi
  left=$(comm -13 <(echo "$before") <(tmp_listing))
  record "${left:+left in /tmp: ${left//$'\n'/ }}" "" "nothing left in /tmp$2"
}

# The clone at $1 in the fresh system as git sees it: `git status
# --porcelain`, read from outside (the fresh system may have no git), with
# no lock taken and nothing written.
clone_status() {
  git -c safe.directory='*' --no-optional-locks -C "$root$1" status --porcelain
}

# Fails when `git status --porcelain` of the clone at $1 is not $2.
check_clone_status() {
  local found
  found=$(clone_status "$1")
  if [ "$found" = "$2" ]; then
    record "" "" "git status of $1 as it was"
  else
    record "git status --porcelain shows: ${found//$'\n'/; }" "" "git status of $1 as it was"
  fi
}

# A checksum of every file of the clone at $1 but its git folder and its
# build folders: what the commands made and changed there.
clone_files() {
  (cd "$root$1" && find . -path ./.git -prune -o -path './build*' -prune -o -type f -print0 |
    sort -z | xargs -0 sha256sum)
}

# The lines of the section that run the program with a key piped to it.
run_lines() {
  local line
  for line in "$@"; do
    if [[ $line == *"|"*"build/valdrin"* && $line != *ctest* ]]; then printf '%s\n' "$line"; fi
  done
}

for title in "${sections[@]}"; do
  root=$work/root
  cp -a "$work/base" "$root"
  mount_in_root
  place_clone "$project"
  place_clone "$broken"
  # The build of the second clone starts, then stops with an error.
  # shellcheck disable=SC2016
  printf '\n%s\n%s\n' "# Made to fail by the fresh-machine check: the build stops here." \
    'add_custom_target(made_to_fail ALL COMMAND "${CMAKE_COMMAND}" -E false)' \
    >>"$root$broken/CMakeLists.txt"

  mapfile -t lines < <(commands_of "$title")
  if [ "$title" != "Try it" ]; then
    case ${lines[0]} in
      "apt-get install -y "*) ;;
      *) record "its section does not start with an apt-get install -y line" "" "$title" ;;
    esac
    lines=("${try_it[0]}" "${lines[@]}")
  fi
  for line in "${lines[@]}"; do
    if [[ $line == "apt-get "* ]]; then try_command pass "$line" "$project"; fi
  done
  tmp_before=$(tmp_listing)
  for line in "${lines[@]}"; do
    if [[ $line != "apt-get "* ]]; then try_command pass "$line" "$project"; fi
  done
  if [ "$title" = "Try it" ]; then
    mapfile -t piped < <(run_lines "${lines[@]}")
    if [ ${#piped[@]} -ne 1 ]; then
      record "${#piped[@]} lines run the program with a piped key, not one" "" "the run line"
    else
      files_piped=$(clone_files "$project")
      try_command terminal "${piped[0]}" "$project"
      files_terminal=$(clone_files "$project")
      if [ "$files_piped" = "$files_terminal" ]; then
        record "" "" "the run line made the same files at a terminal as piped"
      else
        record "$(diff <(echo "$files_piped") <(echo "$files_terminal") | grep '^[<>]' |
          paste -sd ';' -)" "" "the run line made the same files at a terminal as piped"
      fi
    fi
  fi
  check_left_behind "$tmp_before" ""
  check_clone_status "$project" ""
  for line in "${lines[@]}"; do
    if [[ $line != "apt-get "* ]]; then try_command fail "$line" "$broken"; fi
  done
  check_left_behind "$tmp_before" " (broken build)"
  check_clone_status "$broken" " M CMakeLists.txt"

  end_processes_in "$root"
  unmount_under "$root"
  if [ -n "$(mounts_under "$root")" ]; then die "$root is still mounted"; fi
  rm -rf --one-file-system "$root"
  root=""
done

if [ -n "$deb" ]; then
  title="the installed package"
  root=$work/root
  cp -a "$work/base" "$root"
  mount_in_root
  place_clone "$project"
  cp "$deb" "$root/tmp/valdrin.deb"
  try_command pass "apt-get install -y /tmp/valdrin.deb" "$project"
  rm -f "$root/tmp/valdrin.deb"
  tmp_before=$(tmp_listing)
  try_command pass "bash tools/check_deciphering.sh --installed" "$project"
  check_left_behind "$tmp_before" ""
  check_clone_status "$project" ""
  end_processes_in "$root"
  unmount_under "$root"
  if [ -n "$(mounts_under "$root")" ]; then die "$root is still mounted"; fi
  rm -rf --one-file-system "$root"
  root=""
fi

echo
echo "== summary: the README of $head on a fresh Debian 12 minimal system, $(($(date +%s) - started)) s"
printf '%s\n' "${summary[@]}"
echo "$((${#summary[@]} - failures)) passed, $failures failed"
if [ "$failures" -gt 0 ]; then exit 1; fi
