#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it with the repository's
# .clang-format; prints the differing lines. `clang-format -i FILE...` mends them.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if clang-format --dry-run -Werror "${files[@]}"; then
  echo "format: ${#files[@]} files as .clang-format makes them ($(clang-format --version))"
else
  echo "format: files differ from .clang-format (mend them with clang-format -i)" >&2
  exit 1
fi
