#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the shell's own code (src, services,
# platform) using the ci configuration's compile commands. Fails on any finding. Not part of
# scripts/test.sh: a full run took 18 minutes on two busy cores.
# usage: scripts/tidy.sh [PATH-REGEX...]   e.g. scripts/tidy.sh src/flush/ services/updater/
#        MORAVEL_TIDY_JOBS=N sets the parallel jobs (default 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh dev
# Configuring is enough: compile_commands.json comes from it and no header is generated.
scripts/configure.sh ci >/dev/null

patterns=("$@")
[ ${#patterns[@]} -gt 0 ] || patterns=("$root/(src|services|platform)/")
set +e
run-clang-tidy-16 -p build/ci -j "${MORAVEL_TIDY_JOBS:-2}" -quiet "${patterns[@]}" 2>&1 |
  sed -u '/^[0-9]* warnings\? generated\.$/d; /^Suppressed [0-9]* warnings/d; /^Use -header-filter=/d'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] && echo "clang-tidy: clean" >&2
exit "$status"
