#!/usr/bin/env bash
# Prints the commands that the project's guides (README.md, HACKING.md and
# bench/README.md, in this order) give in one of their sections, one a
# line, in order: the lines of that section's indented blocks, less their
# four-space indent. A section that gives commands starts them with one
# "apt-get install -y ..." line; sections whose indented lines are not
# commands (the dialogue, the warning) have no such line.
# Usage: tools/readme_commands.sh SECTION-TITLE   the commands of "## SECTION-TITLE"
#        tools/readme_commands.sh --sections      the titles of the sections that give commands
# Reads the guides of the checkout that holds this script, or only the file
# named by $VALDRIN_README. Section titles are unique across the guides.
set -euo pipefail
if [ -n "${VALDRIN_README:-}" ]; then
  guides=("$VALDRIN_README")
else
  top=$(dirname "$0")/..
  guides=()
  for guide in README.md HACKING.md bench/README.md; do
    if [ -f "$top/$guide" ]; then guides+=("$top/$guide"); fi
  done
fi

if [ "${1:-}" = "--sections" ]; then
  awk '
    FNR == 1 { first = 0 }
    /^## / { title = substr($0, 4); first = 1; next }
    /^    / && first {
      first = 0
      if (substr($0, 5) ~ /^apt-get install -y /) print title
    }' "${guides[@]}"
  exit 0
fi

if [ $# -ne 1 ]; then
  echo "usage: $0 SECTION-TITLE | --sections" >&2
  exit 2
fi
commands=$(awk -v title="$1" '
  FNR == 1 { inside = 0 }
  /^## / { inside = (substr($0, 4) == title); next }
  inside && /^    / { print substr($0, 5) }' "${guides[@]}")
if [ -z "$commands" ]; then
  echo "${guides[*]}: no commands in a section \"## $1\"" >&2
  exit 1
fi
printf '%s\n' "$commands"
