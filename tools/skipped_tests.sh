#!/usr/bin/env bash
# Names the test suites that skipped tests in the last ctest run of a build
# folder, with how many of their tests, from the results the suites leave
# in its test-results/ (each skip's reason is in the suite's own output);
# prints nothing when none skipped. Always exits 0 once it could read the
# results: a skip is no failure, but it should not pass unseen.
# Usage: tools/skipped_tests.sh [BUILD-FOLDER]   (default: build)
set -euo pipefail
build=${1:-build}
results=$build/test-results
[ -d "$results" ] || { echo "no test results in $results: run ctest there first" >&2; exit 1; }
summary=()
for file in "$results"/*.xml; do
  [ -f "$file" ] || continue
  suite=$(basename "$file" .xml)
  total=$(grep -c '<testcase ' "$file" || true)
  skipped=$(grep -c '<testcase .*result="skipped"' "$file" || true)
  [ "$skipped" -gt 0 ] || continue
  summary+=("$suite $skipped of $total")
done
if [ ${#summary[@]} -gt 0 ]; then
  line="skipped: ${summary[0]}"
  for entry in "${summary[@]:1}"; do line+=", $entry"; done
  echo "$line (why: ctest --test-dir $build -R SUITE -V; tests that need root run as root)"
fi
