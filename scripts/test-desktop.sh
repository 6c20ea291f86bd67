#!/usr/bin/env bash
# Starts the end-to-end test desktop by hand, for debugging: a private network namespace, Xvfb with
# openbox, a private session bus, the reference app in test mode (8443, 8445) and a throwaway HOME
# whose default URL handler records what it is given. Then runs the given command there (default:
# an interactive shell) and tears everything down when it ends.
#
#   scripts/test-desktop.sh                      # a shell on the test desktop
#   scripts/test-desktop.sh --with-shell         # ... with the shell already running
#   scripts/test-desktop.sh -- xdotool search --name Moravel
#
# Needs root for the network namespace (or --host-network, with 8443 and 8445 free).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export MORAVEL_BIN="${MORAVEL_BIN:-$root/build/dev/src/moravel}"
cd "$root/tests/e2e"
exec env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS /usr/bin/python3 -m harness.session "$@"
