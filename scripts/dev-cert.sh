#!/usr/bin/env bash
# Makes the self-signed certificate of the local reference server (once). Nothing private is
# committed: the key stays in .dev/ of this checkout.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/.dev/tls"
[ -s "$dir/localhost.pem" ] && [ -s "$dir/localhost.key" ] && exit 0
mkdir -p "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 825 -sha256 \
  -keyout "$dir/localhost.key" -out "$dir/localhost.pem" \
  -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -addext "extendedKeyUsage=serverAuth" 2>/dev/null
chmod 600 "$dir/localhost.key"
echo "made $dir/localhost.pem"
