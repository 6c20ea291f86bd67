#!/usr/bin/env bash
# Makes the development updater signing key (once), for builds that test self-update against a
# local release server. The secret key stays in .dev/ of this checkout and is never committed;
# release builds use the public key in packaging/keys/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/.dev/updater"
[ -s "$dir/updater.pub" ] && [ -s "$dir/updater.key" ] && exit 0
mkdir -p "$dir"
minisign -G -W -f -p "$dir/updater.pub" -s "$dir/updater.key" >/dev/null
chmod 600 "$dir/updater.key"
echo "made $dir/updater.pub"
