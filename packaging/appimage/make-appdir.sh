#!/usr/bin/env bash
# Lays out the AppDir of the AppImage from a built tree: the installed layout under usr/ with a
# stripped executable that carries the AppImage package-kind marker, and at the root AppRun, the
# launcher entry, the icon and .DirIcon.
# usage: packaging/appimage/make-appdir.sh BUILD_DIR APPDIR
#
# The image itself is then made from that directory by the AppImage tool, which this machine
# does not have:
#   ARCH=x86_64 appimagetool APPDIR Moravel-<version>-x86_64.AppImage
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: make-appdir.sh BUILD_DIR APPDIR}"
appdir="${2:?usage: make-appdir.sh BUILD_DIR APPDIR}"
# The marker tool, as the build generated it for CPack.
tool="$(sed -n 's/^set(MORAVEL_PACKAGE_KIND_TOOL \[==\[\(.*\)\]==\])$/\1/p' "$build/packaging/package_kind_tool.cmake")"

rm -rf "$appdir"
cmake --install "$build" --prefix "$appdir/usr" --strip >/dev/null
kind="$("$tool" set "$appdir/usr/bin/moravel" appimage)"
if [ "$kind" != appimage ]; then
  echo "make-appdir.sh: the AppDir's executable reads '$kind' after stamping" >&2
  exit 1
fi

shopt -s nullglob
entries=("$appdir"/usr/share/applications/*.desktop)
if [ ${#entries[@]} -ne 1 ]; then
  echo "make-appdir.sh: expected one launcher entry in $appdir/usr/share/applications" >&2
  exit 1
fi
app_id="$(basename "${entries[0]}" .desktop)"

install -m 0755 "$here/AppRun" "$appdir/AppRun"
cp "${entries[0]}" "$appdir/$app_id.desktop"
cp "$appdir/usr/share/icons/hicolor/256x256/apps/$app_id.png" "$appdir/$app_id.png"
ln -s "$app_id.png" "$appdir/.DirIcon"
echo "$appdir"
