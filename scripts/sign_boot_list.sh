#!/usr/bin/env bash
# Signs a boot list: makes an Ed25519 key pair, writes the list's detached signature to
# "<list>.sig" and the public key to the given file, and discards the private key. The private
# key lives only in a private temporary directory while the list is signed, so no copy of it is
# left anywhere; signing again (the build does so whenever the list changes) makes a new pair.
# Usage: scripts/sign_boot_list.sh <boot list> <public key file>
set -euo pipefail
LIST="${1:?boot list}"
PUB="${2:?public key file}"
[ -f "$LIST" ] || { echo "sign_boot_list: no boot list $LIST" >&2; exit 1; }
command -v openssl >/dev/null || { echo "sign_boot_list: openssl is missing (scripts/deps.txt)" >&2; exit 1; }
umask 077
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
openssl genpkey -algorithm ED25519 -out "$WORK/key.pem" 2>/dev/null
openssl pkeyutl -sign -rawin -inkey "$WORK/key.pem" -in "$LIST" -out "$WORK/list.sig"
openssl pkey -in "$WORK/key.pem" -pubout -out "$WORK/pub.pem"
rm -f "$WORK/key.pem"
mkdir -p "$(dirname "$PUB")"
# The signature and the key are published together: a list is never left checked against the
# key of another signing.
install -m 0644 "$WORK/list.sig" "$LIST.sig"
install -m 0644 "$WORK/pub.pem" "$PUB"
