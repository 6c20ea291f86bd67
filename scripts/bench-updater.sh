#!/usr/bin/env bash
# Builds and runs the updater benchmark (bench/updater/README.md).
#   MORAVEL_BENCH_BUILD_DIR  build directory (default build/bench)
#   MORAVEL_BENCH_SIZE_MIB   package size in MiB (default 256)
#   MORAVEL_BENCH_RUNS       measured runs of each side (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${MORAVEL_BENCH_BUILD_DIR:-build/bench}
cmake --preset dev -B "$build_dir" -DMORAVEL_BUILD_BENCH=ON >"$build_dir.configure.log" 2>&1 ||
  { cat "$build_dir.configure.log"; exit 1; }
cmake --build "$build_dir" -j2 --target bench_updater
exec "$build_dir/bench/updater/bench_updater" run
