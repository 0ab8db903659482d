#!/usr/bin/env bash
# Prints the archive that this machine's apt takes Debian 12 (bookworm)
# from: the first URI of a deb822 stanza (sources.list.d/*.sources) or of a
# one-line entry (sources.list, sources.list.d/*.list) for the suite
# bookworm; http://deb.debian.org/debian when there is none. The fresh
# systems of the fresh-machine check and of the piuparts check come from it.
# Usage: tools/debian_mirror.sh
set -euo pipefail
found=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
  function stanza_end() {
    if (!done && deb && bookworm && uri != "") { print uri; done = 1 }
    deb = 0; bookworm = 0; uri = ""
  }
  /^[ \t]*$/ { stanza_end(); next }
  /^Types:/ { deb = ($0 ~ /[ \t]deb([ \t]|$)/) }
  /^Suites:/ { bookworm = ($0 ~ /[ \t]bookworm([ \t]|$)/) }
  /^URIs:/ { uri = $2 }
  END { stanza_end() }')
if [ -z "$found" ]; then
  found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) == "bookworm") { print $i; exit }
    }')
fi
echo "${found:-http://deb.debian.org/debian}"
