#!/usr/bin/env bash
# What Moravel costs on disk, side by side with the floor: a bare WebKitGTK window program
# (bench/shell/bare_webview.cpp) built the same way, in the release configuration and stripped
# with the same strip. Prints the stripped executables, the deb's file size and Installed-Size,
# and the rpm's file size, and exits non-zero when the stripped executable is over 2 MiB.
# usage: bench/packaging/size_report.sh [BUILD_DIR]     (default build/size-report; configured
#        here with the release preset and the benchmarks when it is not a build tree yet)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="${1:-build/size-report}"
limit=$((2 * 1024 * 1024))

if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/configure.sh release -B "$build" -DMORAVEL_BUILD_BENCH=ON >/dev/null
fi
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  { echo "size_report.sh: $build is not a Release build" >&2; exit 2; }
grep -q '^MORAVEL_BUILD_BENCH:BOOL=ON$' "$build/CMakeCache.txt" ||
  { echo "size_report.sh: $build was configured without -DMORAVEL_BUILD_BENCH=ON" >&2; exit 2; }
cmake --build "$build" -j"$(nproc)" --target moravel bare_webview moravel-package-kind >/dev/null
packaging/build.sh "$build" >/dev/null

strip_tool="$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for program in src/moravel bench/shell/bare_webview; do
  cp "$build/$program" "$work/"
  "$strip_tool" "$work/$(basename "$program")"
done
deb="$(ls "$build"/packages/*.deb)"
rpm="$(ls "$build"/packages/*.rpm)"
installed_kib="$(dpkg-deb -f "$deb" Installed-Size)"
ours="$(stat -c %s "$work/moravel")"
floor="$(stat -c %s "$work/bare_webview")"
packaged="$(stat -c %s "$build/packages/AppDir/usr/bin/moravel")"

row() { printf '%-44s %12s %10s\n' "$@"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.3f", b / 1048576 }'; }
row "release build, stripped" bytes MiB
row "moravel" "$ours" "$(mib "$ours")"
row "bare_webview (the floor)" "$floor" "$(mib "$floor")"
row "moravel over the floor" "$((ours - floor))" "$(mib $((ours - floor)))"
row "moravel in the packages (CPack strip)" "$packaged" "$(mib "$packaged")"
row "$(basename "$deb")" "$(stat -c %s "$deb")" "$(mib "$(stat -c %s "$deb")")"
row "deb Installed-Size ($installed_kib KiB)" "$((installed_kib * 1024))" "$(mib $((installed_kib * 1024)))"
row "$(basename "$rpm")" "$(stat -c %s "$rpm")" "$(mib "$(stat -c %s "$rpm")")"
if [ "$ours" -le "$limit" ]; then
  echo "target: stripped executable at most 2 MiB ($limit bytes): met"
else
  echo "target: stripped executable at most 2 MiB ($limit bytes): NOT met"
  exit 1
fi
