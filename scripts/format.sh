#!/usr/bin/env bash
# Lays out every C++ file the repository tracks with .clang-format (Debian 12's clang-format).
# usage: scripts/format.sh           rewrite the files in place
#        scripts/format.sh --check   list the files that differ and fail; changes nothing
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "format: clang-format is missing (scripts/install-deps.sh test installs it)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc')
if [ "${1:-}" = "--check" ]; then
  status=0
  for file in "${files[@]}"; do
    if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then
      echo "format: $file is not laid out as .clang-format says (run scripts/format.sh)" >&2
      status=1
    fi
  done
  exit "$status"
fi
"$formatter" --style=file -i "${files[@]}"
