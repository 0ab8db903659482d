#!/usr/bin/env bash
# Names the test suites that skipped tests in the last ctest run of a build
# folder, with how many of their tests, and the reasons given, each once,
# from the results the suites leave in its test-results/; prints nothing
# when none skipped. Always exits 0 once it could read the
# results: a skip is no failure, but it should not pass unseen.
# Usage: tools/skipped_tests.sh [BUILD-FOLDER]   (default: build)
set -euo pipefail
build=${1:-build}
results=$build/test-results
[ -d "$results" ] || { echo "no test results in $results: run ctest there first" >&2; exit 1; }
summary=()
reasons=""
for file in "$results"/*.xml; do
  [ -f "$file" ] || continue
  suite=$(basename "$file" .xml)
  total=$(grep -c '<testcase ' "$file" || true)
  skipped=$(grep -c '<testcase .*result="skipped"' "$file" || true)
  [ "$skipped" -gt 0 ] || continue
  summary+=("$suite $skipped of $total")
  # A reason is the line after the test's file and line (a trace may
  # follow it); its own details (after a colon) differ from run to run,
  # and are left out.
  reasons+=$(sed -n 's/.*<skipped message="[^"&]*&#x0A;\([^":&]*\).*/\1/p' "$file")$'\n'
done
if [ ${#summary[@]} -gt 0 ]; then
  line="skipped: ${summary[0]}"
  for entry in "${summary[@]:1}"; do line+=", $entry"; done
  why=$(printf '%s' "$reasons" | sed '/^$/d' | sort -u | paste -sd ';' - | sed 's/;/; /g')
  echo "$line (${why:-see the output of each suite}; ctest --test-dir $build -V shows each)"
fi
