#!/usr/bin/env bash
# Installs the Debian 12 packages Moravel needs. `run` installs what building and running the
# shell needs; `test` adds the test desktop, the packaging checks and the fuzzers; `dev` adds the
# static analyser that scripts/tidy.sh runs (clang-tidy 16: 14 cannot parse libstdc++ 12's
# <source_location>).
# Only missing packages are installed; as a non-root user it asks sudo.
set -euo pipefail

build_packages=(
  cmake ninja-build pkg-config g++ git openssl python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev libx11-dev
  libsoup-3.0-dev nlohmann-json3-dev libsodium-dev libarchive-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  hunspell-en-us bubblewrap xdg-dbus-proxy
)
test_packages=(
  xvfb xauth openbox xdotool x11-utils dbus dbus-x11 dconf-service libglib2.0-bin
  python3-pytest python3-dbusmock python3-xlib python3-dbus python3-gi weston gsettings-desktop-schemas
  minisign imagemagick clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream rpm dpkg-dev file poppler-utils dunst
)
# The KDE Plasma pieces that hold global shortcuts under Wayland, for the end-to-end tests of the
# capture shortcut on a real desktop; their recommendations would pull in a whole Plasma desktop.
kde_test_packages=(kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 plasma-wayland-protocols)
dev_packages=(clang-tidy-16)

wanted=("${build_packages[@]}")
bare=()
case "${1:-run}" in
  run) ;;
  test)
    wanted+=("${test_packages[@]}")
    bare=("${kde_test_packages[@]}")
    ;;
  dev) wanted+=("${dev_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [run|test|dev]" >&2; exit 2 ;;
esac

not_installed() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || echo "$package"
  done
}
mapfile -t missing < <(not_installed "${wanted[@]}")
mapfile -t missing_bare < <(not_installed "${bare[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_bare[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]} ${missing_bare[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
# With their recommendations: WebKitGTK's spell-checking provider, icon themes and image loaders
# come that way, as they did on the machines the tests were proven on.
[ ${#missing[@]} -eq 0 ] || "${as_root[@]}" apt-get install -y -q "${missing[@]}"
[ ${#missing_bare[@]} -eq 0 ] || "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing_bare[@]}"
