#!/usr/bin/env bash
# Prints the commands that README.md gives in one of its sections, one a
# line, in order: the lines of that section's indented blocks, less their
# four-space indent. A section that gives commands starts them with one
# "apt-get install -y ..." line; sections whose indented lines are not
# commands (the dialogue, the warning) have no such line.
# Usage: tools/readme_commands.sh SECTION-TITLE   the commands of "## SECTION-TITLE"
#        tools/readme_commands.sh --sections      the titles of the sections that give commands
# Reads README.md beside this folder, or the file named by $VALDRIN_README.
set -euo pipefail
readme=${VALDRIN_README:-$(dirname "$0")/../README.md}

if [ "${1:-}" = "--sections" ]; then
  awk '
    /^## / { title = substr($0, 4); first = 1; next }
    /^    / && first {
      first = 0
      if (substr($0, 5) ~ /^apt-get install -y /) print title
    }' "$readme"
  exit 0
fi

if [ $# -ne 1 ]; then
  echo "usage: $0 SECTION-TITLE | --sections" >&2
  exit 2
fi
commands=$(awk -v title="$1" '
  /^## / { inside = (substr($0, 4) == title); next }
  inside && /^    / { print substr($0, 5) }' "$readme")
if [ -z "$commands" ]; then
  echo "$readme has no commands in a section \"## $1\"" >&2
  exit 1
fi
printf '%s\n' "$commands"
