#!/usr/bin/env bash
# Builds the updater's libFuzzer targets with clang (ASan and UBSan) in build/fuzz and runs each
# for a bounded time. A crash, a sanitizer report, a time-out or an abort on a broken invariant
# makes the script exit non-zero; the input that caused it is kept under build/fuzz/artifacts.
#
#   MORAVEL_FUZZ_SECONDS   seconds per target (default 20)
#   MORAVEL_FUZZ_BUILD_DIR build directory (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${MORAVEL_FUZZ_SECONDS:-20}
build_dir=${MORAVEL_FUZZ_BUILD_DIR:-build/fuzz}
targets=(fuzz_manifest fuzz_base64 fuzz_minisign)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORAVEL_BUILD_FUZZERS=ON -DMORAVEL_BUILD_TESTS=ON >"$build_dir.configure.log" 2>&1 ||
  { cat "$build_dir.configure.log"; exit 1; }
cmake --build "$build_dir" -j2 --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  [[ -f tests/fuzz/$target.dict ]] && options+=(-dict="tests/fuzz/$target.dict")
  echo "== $target: ${seconds}s"
  if ! "$build_dir/tests/fuzz/$target" "${options[@]}" "$corpus" "tests/fuzz/corpus/$target" \
       >"$build_dir/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 60 "$build_dir/$target.log"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$build_dir/$target.log" || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "all ${#targets[@]} fuzz targets ran ${seconds}s each without a finding"
