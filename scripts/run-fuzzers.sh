#!/usr/bin/env bash
# Builds every libFuzzer target under tests/fuzz (fuzz_*) with clang, ASan and UBSan in
# build/fuzz and runs each for a bounded time. A crash, a sanitizer report, a time-out or an abort on a broken invariant
# makes the script exit non-zero; the input that caused it is kept under build/fuzz/artifacts.
#
#   MORAVEL_FUZZ_SECONDS   seconds per target (default 20)
#   MORAVEL_FUZZ_BUILD_DIR build directory (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${MORAVEL_FUZZ_SECONDS:-20}
build_dir=${MORAVEL_FUZZ_BUILD_DIR:-build/fuzz}

mkdir -p "$(dirname "$build_dir")"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORAVEL_BUILD_FUZZERS=ON -DMORAVEL_BUILD_TESTS=ON >"$build_dir.configure.log" 2>&1 ||
  { cat "$build_dir.configure.log"; exit 1; }
# Every target named fuzz_* that tests/fuzz defines, the updater's and any other module's.
mapfile -t targets < <(cmake --build "$build_dir" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
((${#targets[@]})) || { echo "no fuzz targets were configured" >&2; exit 1; }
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
  # Hand-written seeds and dictionary: tests/fuzz/corpus/<target> and tests/fuzz/<target>.dict, or
  # a module's own folder tests/fuzz/<name>/ (seeds/ and <target>.dict) for fuzz_<name>. They are
  # only read: what the fuzzer finds grows the corpus under the build directory, which stays out
  # of the repository.
  module="tests/fuzz/${target#fuzz_}"
  seeds=()
  for dir in "tests/fuzz/corpus/$target" "$module/seeds"; do
    if [[ -d $dir ]]; then seeds+=("$dir"); fi
  done
  for dict in "tests/fuzz/$target.dict" "$module/$target.dict"; do
    if [[ -f $dict ]]; then options+=(-dict="$dict"); fi
  done
  echo "== $target: ${seconds}s"
  if ! "$build_dir/tests/fuzz/$target" "${options[@]}" "$corpus" "${seeds[@]}" \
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
