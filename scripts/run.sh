#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a running Moravel: installs what is missing,
# builds the shell in the development configuration (the shell alone: the tests are
# scripts/test.sh's), starts the bundled reference writing app on https://localhost:8443 with the
# development update endpoint on https://localhost:8444 (it answers "no update") and opens the
# shell on it. Needs a graphical session (DISPLAY).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh run
scripts/configure.sh dev >/dev/null
cmake --build --preset dev -j"$(nproc)" --target moravel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Moravel is built (build/dev/src/moravel) but there is no graphical session to show it in." >&2
  exit 1
fi

ready="$(mktemp -u /tmp/moravel-refapp-XXXXXX)"
/usr/bin/python3 refapp/server.py --update-port 8444 --ready-file "$ready" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$ready"' EXIT
for _ in $(seq 1 100); do [ -s "$ready" ] && break; sleep 0.1; done
[ -s "$ready" ] || { echo "the reference writing app did not start (are ports 8443 and 8444 free?)" >&2; exit 1; }

# The development build trusts the local server's certificate, for the page and the updater alike.
build/dev/src/moravel
