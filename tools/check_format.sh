#!/usr/bin/env bash
# Checks that every C++ source that git tracks is formatted as the
# repository's .clang-format says; prints the differences and fails if one
# is not. Fix them with: clang-format -i FILE...
# Usage: tools/check_format.sh   (from anywhere in the repository)
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
clang-format --version
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ ${#sources[@]} -eq 0 ]; then
  echo "no C++ sources tracked" >&2
  exit 1
fi
clang-format --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} sources formatted as .clang-format says"
