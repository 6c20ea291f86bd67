#!/usr/bin/env bash
# Builds the deb, the rpm and the AppImage's AppDir from a built tree and checks them: what each
# holds, stripped executables, the package-kind markers read back with the updater's own code,
# computed library dependencies, the launcher entry and the metainfo through their validators.
# Then it installs the deb, runs the installed program on a private headless desktop against the
# reference app, quits it through the flush, and removes the package again (also when something
# failed). One PASS or FAIL line per check; the exit status is non-zero after any failure.
# Works as root on a machine without a display or a session bus.
# usage: packaging/check.sh            MORAVEL_BUILD_DIR: the built tree (default build/ci)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="$(cd "${MORAVEL_BUILD_DIR:-build/ci}" 2>/dev/null && pwd)" ||
  { echo "FAIL: no build tree at ${MORAVEL_BUILD_DIR:-build/ci} (set MORAVEL_BUILD_DIR)"; exit 1; }
out="$build/packages"
package=moravel

failures=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: the command's output is shown only when it fails.
check() {
  local what="$1" output
  shift
  if output="$("$@" 2>&1)"; then
    pass "$what"
  else
    fail "$what"
    [ -z "$output" ] || sed 's/^/      /' <<<"$output"
  fi
}
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

work="$(mktemp -d)"
installed=no
remove_package() {
  "${as_root[@]}" dpkg --purge "$package" >"$work/purge.log" 2>&1
}
cleanup() {
  if [ "$installed" = yes ]; then
    remove_package && echo "removed the $package package after a failure" ||
      echo "FAIL: could not remove the $package package: $(cat "$work/purge.log")"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -- helpers -------------------------------------------------------------------------------------

icon_sizes=(16 32 48 64 128 256)

# The files the installed layout holds, relative to the install prefix. The icon is there under
# the app id (the launcher entry's) and under the executable's name (the notifications').
layout() {
  local name size
  printf '%s\n' bin/moravel "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  for name in "$app_id" moravel; do
    printf 'share/icons/hicolor/scalable/apps/%s.svg\n' "$name"
    for size in "${icon_sizes[@]}"; do printf 'share/icons/hicolor/%sx%s/apps/%s.png\n' "$size" "$size" "$name"; done
  done
}
files_under() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort; }
holds_exactly() { diff -u <(LC_ALL=C sort) <(files_under "$1"); }

is_stripped() {
  local sections
  sections="$(readelf -S -W "$1")" || return 1
  if grep -E '\.symtab|\.debug_' <<<"$sections"; then return 1; fi
}
marker_is() {
  local kind
  kind="$("$tool" get "$1")" || return 1
  [ "$kind" = "$2" ] || { echo "$1 carries '$kind', expected '$2'"; return 1; }
}
entry_value() { sed -n "s/^$1=//p" "$2"; }
entry_ok() {
  local output
  output="$(desktop-file-validate "$1" 2>&1)" || { echo "$output"; return 1; }
  [ -z "$output" ] || { echo "$output"; return 1; }
  [ "$(entry_value Exec "$1")" = moravel ] || { echo "Exec: $(entry_value Exec "$1")"; return 1; }
  [ "$(entry_value Icon "$1")" = "$app_id" ] || { echo "Icon: $(entry_value Icon "$1")"; return 1; }
  [ "$(entry_value StartupWMClass "$1")" = "$app_id" ] || { echo "StartupWMClass differs"; return 1; }
}
metainfo_ok() {
  appstreamcli validate --no-net --strict "$1" || return 1
  grep -q "<id>$app_id</id>" "$1" && grep -q "<launchable type=\"desktop-id\">$app_id.desktop<" "$1" &&
    grep -q "<release version=\"$version\"" "$1" && grep -q "<screenshot " "$1"
}
icons_ok() {
  local size dims name
  for name in "$app_id" moravel; do
    for size in "${icon_sizes[@]}"; do
      dims="$(file -b "$1/share/icons/hicolor/${size}x${size}/apps/$name.png")"
      [[ "$dims" == "PNG image data, $size x $size,"* ]] || { echo "${size}px icon $name: $dims"; return 1; }
    done
    grep -q '<svg ' "$1/share/icons/hicolor/scalable/apps/$name.svg" || return 1
    # The 32 px icon is the very image the window shows (compiled in from assets/icon-32.rgba).
    convert "$1/share/icons/hicolor/32x32/apps/$name.png" -depth 8 rgba:- | cmp - "$root/assets/icon-32.rgba" ||
      return 1
  done
}
# Everything about one unpacked layout: DIR is the install prefix, KIND the marker it must carry.
check_layout() {
  local name="$1" dir="$2" kind="$3"
  check "$name: executable is stripped" is_stripped "$dir/bin/moravel"
  check "$name: executable carries the '$kind' package-kind marker" marker_is "$dir/bin/moravel" "$kind"
  check "$name: launcher entry $app_id.desktop validates and matches the window class" \
    entry_ok "$dir/share/applications/$app_id.desktop"
  check "$name: metainfo validates with description, screenshot and release $version" \
    metainfo_ok "$dir/share/metainfo/$app_id.metainfo.xml"
  check "$name: hicolor icons at ${icon_sizes[*]} px (32 px: the window icon) and scalable, as $app_id and moravel" \
    icons_ok "$dir"
}
has_all() {
  local have="$1" want
  shift
  for want in "$@"; do grep -qF -- "$want" <<<"$have" || { echo "missing '$want' in: $have"; return 1; }; done
}
has_none() {
  local have="$1" unwanted
  shift
  for unwanted in "$@"; do ! grep -qF -- "$unwanted" <<<"$have" || { echo "'$unwanted' in: $have"; return 1; }; done
}

# -- build ---------------------------------------------------------------------------------------

echo "== packages from $build"
if ! packaging/build.sh "$build" >"$work/build.log" 2>&1; then
  fail "build the deb, the rpm and the AppDir"
  tail -n 40 "$work/build.log" | sed 's/^/      /'
  exit 1
fi
debs=("$out"/*.deb)
rpms=("$out"/*.rpm)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ] || [ ${#rpms[@]} -ne 1 ] || [ ! -f "${rpms[0]}" ]; then
  fail "one deb and one rpm in $out"
  exit 1
fi
deb="${debs[0]}"
rpm="${rpms[0]}"
app_id="$(sed -n 's/^MORAVEL_APP_ID:STRING=//p' "$build/CMakeCache.txt")"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
tool="$(sed -n 's/^set(MORAVEL_PACKAGE_KIND_TOOL \[==\[\(.*\)\]==\])$/\1/p' "$build/packaging/package_kind_tool.cmake")"
pass "built $(basename "$deb"), $(basename "$rpm") and the AppDir (app id $app_id)"
check "build tree: executable keeps the unpackaged marker" marker_is "$build/src/moravel" unknown

# -- deb -----------------------------------------------------------------------------------------

mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
check "deb: holds the executable, launcher entry, metainfo and icons, nothing else" \
  holds_exactly "$work/deb" < <(layout | sed 's|^|usr/|')
check_layout deb "$work/deb/usr" deb
check "deb: control fields" has_all "$(dpkg-deb -f "$deb" Package Version Architecture)" \
  "Package: $package" "Version: $version-1" "Architecture: $(dpkg --print-architecture)"
check "deb: library dependencies computed (WebKitGTK 4.1, GTK 3)" \
  has_all "$(dpkg-deb -f "$deb" Depends)" libwebkit2gtk-4.1-0 libgtk-3-0 libc6
# The updater speaks HTTP through the web view's stack (libsoup, GIO's TLS): no second one.
check "deb: no second HTTP or TLS stack (libcurl, OpenSSL)" \
  has_none "$(dpkg-deb -f "$deb" Depends)" libcurl libssl

# -- rpm -----------------------------------------------------------------------------------------

mkdir -p "$work/rpm"
if rpm2archive - <"$rpm" | tar -xz -C "$work/rpm"; then
  check "rpm: holds the executable, launcher entry, metainfo and icons, nothing else" \
    holds_exactly "$work/rpm" < <(layout | sed 's|^|usr/|')
  check_layout rpm "$work/rpm/usr" rpm
else
  fail "rpm: unpack $rpm"
fi
check "rpm: owns its files only, not the shared directories" \
  diff -u <(layout | sed 's|^|/usr/|' | LC_ALL=C sort) <(rpm -qpl "$rpm" 2>/dev/null | LC_ALL=C sort)
check "rpm: name and version" has_all "$(rpm -qp --qf '%{NAME} %{VERSION}-%{RELEASE} %{ARCH}' "$rpm" 2>/dev/null)" \
  "$package $version-1 x86_64"
check "rpm: library requirements computed (WebKitGTK 4.1, GTK 3)" \
  has_all "$(rpm -qp --requires "$rpm" 2>/dev/null)" "libwebkit2gtk-4.1.so.0()(64bit)" "libgtk-3.so.0()(64bit)"
check "rpm: package digests verify" rpm -K --nosignature "$rpm"

# -- AppDir --------------------------------------------------------------------------------------

appdir="$out/AppDir"
check "AppDir: the installed layout under usr/, AppRun, entry and icon at the root" holds_exactly "$appdir" \
  < <(layout | sed 's|^|usr/|'; printf '%s\n' AppRun .DirIcon "$app_id.desktop" "$app_id.png")
check_layout AppDir "$appdir/usr" appimage
check "AppDir: root entry validates and matches the window class" entry_ok "$appdir/$app_id.desktop"
check "AppDir: .DirIcon is the 256 px icon" test "$(readlink "$appdir/.DirIcon")" = "$app_id.png" -a \
  "$(file -b "$appdir/$app_id.png" | cut -d, -f2)" = " 256 x 256"
# AppRun must start usr/bin/moravel of its own directory with the arguments it was given, both
# from the AppImage runtime (APPDIR set) and through a link to an unpacked AppDir.
apprun_forwards() {
  local fake="$work/fake-appdir" expected
  mkdir -p "$fake/usr/bin"
  cp "$appdir/AppRun" "$fake/AppRun"
  printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@"\n' >"$fake/usr/bin/moravel"
  chmod +x "$fake/usr/bin/moravel"
  ln -sf "$fake/AppRun" "$work/run-it"
  expected="$(printf '%s\n' "$fake/usr/bin/moravel" one "two words")"
  [ "$(env -u APPDIR "$work/run-it" one "two words")" = "$expected" ] || return 1
  [ "$(cd / && APPDIR="$fake" "$appdir/AppRun" one "two words")" = "$expected" ]
}
check "AppDir: AppRun is executable" test -x "$appdir/AppRun"
check "AppDir: AppRun starts its own usr/bin/moravel with the arguments" apprun_forwards

# -- the installed deb ---------------------------------------------------------------------------

echo "== installing $(basename "$deb")"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
  fail "a $package package is already installed here: the check does not replace it (remove it first)"
else
  installed=yes
  before=$failures
  check "dpkg installs the deb" "${as_root[@]}" dpkg -i "$deb"
  if [ "$failures" -eq "$before" ]; then
    check "installed: /usr/bin/moravel carries the 'deb' marker" marker_is /usr/bin/moravel deb
    # The end-to-end harness brings its own desktop and bus, never the caller's, and serves the
    # reference app on https://localhost:8443: only a build that shows that app can run there.
    app_url="$(sed -n 's/^MORAVEL_APP_URL:STRING=//p' "$build/CMakeCache.txt")"
    if [ "${app_url%/}" != "https://localhost:8443" ]; then
      echo "SKIP: installed program run: this build shows $app_url, not the reference app (use a ci or dev build)"
    else
      check "installed: from its launcher entry: window class, page load, hand-over, quit through the flush" \
        env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS MORAVEL_BIN=/usr/bin/moravel \
        MORAVEL_APP_ID="$app_id" MORAVEL_PACKAGE_CHECK=1 \
        /usr/bin/python3 -m pytest tests/e2e/packaging -q -p no:cacheprovider
      check "installed: a notification server shows the page's notification with the installed icon" \
        env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS MORAVEL_BIN=/usr/bin/moravel \
        MORAVEL_APP_ID="$app_id" MORAVEL_PACKAGE_CHECK=1 \
        /usr/bin/python3 -m pytest tests/e2e/bridge/test_notification_server.py -q \
        -p no:cacheprovider
    fi
  fi
  check "dpkg removes the package" remove_package
  installed=no
  left=()
  for path in /usr/bin/moravel "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
    /usr/share/icons/hicolor/48x48/apps/moravel.png; do
    [ ! -e "$path" ] || left+=("$path")
  done
  check "removal leaves none of its files behind" test ${#left[@]} -eq 0
fi

echo "== packages: $failures failed"
[ "$failures" -eq 0 ]
