#!/usr/bin/env bash
# Configures a preset. Development presets trust the local reference server's certificate and
# the development updater key, both made here on first use.
# usage: scripts/configure.sh PRESET [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:?usage: scripts/configure.sh PRESET [cmake args...]}"
shift
extra=()
if [ "$preset" != "release" ]; then
  "$root/scripts/dev-cert.sh" >/dev/null
  if command -v minisign >/dev/null; then
    "$root/scripts/dev-keys.sh" >/dev/null
    extra+=("-DMORAVEL_UPDATER_PUBKEY=$(base64 -w0 "$root/.dev/updater/updater.pub")")
  fi
fi
cd "$root"
cmake --preset "$preset" "${extra[@]}" "$@"
