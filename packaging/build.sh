#!/usr/bin/env bash
# Builds the packages of a configured build tree into BUILD_DIR/packages: the deb and the rpm
# (CPack, each executable stamped with its package kind) and the AppImage's AppDir.
# usage: packaging/build.sh [BUILD_DIR]     (default: build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
out="$build/packages"

# Configure again first: a tree configured before packaging/ existed has no CPack set-up yet.
cmake "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target moravel moravel-package-kind
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G "DEB;RPM" -B "$out" >"$out/cpack.log" 2>&1) || {
  cat "$out/cpack.log" >&2
  exit 1
}
"$root/packaging/appimage/make-appdir.sh" "$build" "$out/AppDir" >/dev/null
ls "$out"/*.deb "$out"/*.rpm
echo "$out/AppDir"
