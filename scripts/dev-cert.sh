#!/usr/bin/env bash
# Makes the self-signed certificate of the local reference server (once). Nothing private is
# committed: the key stays in .dev/ of this checkout. Development builds trust it for every name
# it carries.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/.dev/tls"
names="DNS:localhost,DNS:embed.localhost,IP:127.0.0.1"
# embed.localhost is a second site on the same server, for pages the app embeds; a certificate
# made before it was named is made again.
if [ -s "$dir/localhost.pem" ] && [ -s "$dir/localhost.key" ] &&
  openssl x509 -in "$dir/localhost.pem" -noout -ext subjectAltName 2>/dev/null | grep -q "DNS:embed.localhost"; then
  exit 0
fi
mkdir -p "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 825 -sha256 \
  -keyout "$dir/localhost.key" -out "$dir/localhost.pem" \
  -subj "/CN=localhost" \
  -addext "subjectAltName=$names" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -addext "extendedKeyUsage=serverAuth" 2>/dev/null
chmod 600 "$dir/localhost.key"
echo "made $dir/localhost.pem"
