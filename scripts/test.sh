#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to every test passing: installs what is missing,
# checks the layout of the C++ sources, builds the CI configuration (development hosts, warnings as errors, assertions on), then runs
# the unit tests, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (asan preset), the threaded modules' unit tests under ThreadSanitizer (tsan preset), the fuzzers
# for a bounded time and the end-to-end tests on a private headless desktop (Xvfb, openbox, a
# private session bus, the reference writing app). Works as root without a display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh test

echo "== layout"
scripts/format.sh --check
scripts/configure.sh ci -DMORAVEL_BUILD_BENCH=ON >/dev/null
cmake --build --preset ci -j"$(nproc)"

echo "== unit tests"
ctest --preset ci -j"$(nproc)"

# The sanitizer presets build the unit tests only (target unit_tests), not the shell.
for preset in asan tsan; do
  echo "== unit tests under the $preset preset"
  scripts/configure.sh "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
  ctest --preset "$preset" -j"$(nproc)"
done

if [ -x scripts/run-fuzzers.sh ]; then
  echo "== fuzzers"
  scripts/run-fuzzers.sh
fi

if [ -x packaging/check.sh ]; then
  echo "== packages"
  packaging/check.sh
fi

echo "== end-to-end tests"
# The test desktop is the harness's own: never the caller's display or bus.
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS MORAVEL_BIN="$root/build/ci/src/moravel" \
  /usr/bin/python3 -m pytest tests/e2e -q -p no:cacheprovider
