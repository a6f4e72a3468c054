#!/usr/bin/env bash
# Signs a built Setup.exe with Authenticode (osslsigncode), in place, with
# the author's key: a PKCS#12 file, or a key on a token or smart card reached
# through a PKCS#11 module. With a time-stamp server (RFC 3161) the signature
# stays valid after the certificate expires. Prints the signed file's size and
# SHA-256; the signature is verified before the image is replaced.
#
# Usage:
#   sign.sh IMAGE --pfx FILE [--password-file FILE] [options]
#   sign.sh IMAGE --pkcs11-module MODULE.so --pkcs11-cert URI|--cert FILE --key URI [options]
# Options:
#   --timestamp URL   RFC 3161 time-stamp server (repeatable: tried in turn)
#   --name TEXT       the description shown in the elevation prompt
#   --url URL         the publisher's web address
#   --ca FILE         trusted roots for the verification (default: the system's)
#   --out FILE        write the signed image there; IMAGE stays unsigned
set -euo pipefail

usage() { sed -n '8,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
case ${1:-} in
-h | --help) sed -n '8,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
[ $# -ge 1 ] || usage
image=$1
shift
[ -f "$image" ] || { echo "sign.sh: no file $image" >&2; exit 2; }
command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode is missing (scripts/install-deps.sh)" >&2; exit 2; }

key_args=() extra=() ca="" out="" pfx="" module=""
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case $1 in
    --pfx) pfx=$2; key_args+=(-pkcs12 "$2") ;;
    # Read from a file, never from the command line, which others may see.
    --password-file) key_args+=(-readpass "$2") ;;
    --pkcs11-module) module=$2; key_args+=(-pkcs11module "$2") ;;
    --pkcs11-cert) key_args+=(-pkcs11cert "$2") ;;
    --cert) key_args+=(-certs "$2") ;;
    --key) key_args+=(-key "$2") ;;
    --timestamp) extra+=(-ts "$2") ;;
    --name) extra+=(-n "$2") ;;
    --url) extra+=(-i "$2") ;;
    --ca) ca=$2 ;;
    --out) out=$2 ;;
    *) usage ;;
    esac
    shift 2
done
if [ -n "$pfx" ] && [ -n "$module" ]; then
    echo "sign.sh: a PKCS#12 file or a PKCS#11 module, not both" >&2
    exit 2
fi
[ -n "$pfx" ] || [ -n "$module" ] || { echo "sign.sh: no key: --pfx or --pkcs11-module" >&2; exit 2; }

tmp=$(mktemp -d /tmp/saldrin-sign.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# An image signed before is signed anew, not given a second signature.
osslsigncode remove-signature -in "$image" -out "$tmp/unsigned.exe" >/dev/null 2>&1 ||
    cp "$image" "$tmp/unsigned.exe"
osslsigncode sign "${key_args[@]}" -h sha256 "${extra[@]}" -in "$tmp/unsigned.exe" \
    -out "$tmp/signed.exe" >"$tmp/sign.log" 2>&1 ||
    { echo "sign.sh: osslsigncode could not sign $image:" >&2; cat "$tmp/sign.log" >&2; exit 1; }
osslsigncode verify ${ca:+-CAfile "$ca"} -in "$tmp/signed.exe" >"$tmp/verify.log" 2>&1 ||
    { echo "sign.sh: the signature of $image does not verify:" >&2; cat "$tmp/verify.log" >&2; exit 1; }
target=${out:-$image}
cp "$tmp/signed.exe" "$target"
echo "signed: $target, $(stat -c %s "$target") bytes ($(stat -c %s "$tmp/unsigned.exe") unsigned)," \
    "SHA-256 $(sha256sum "$target" | cut -d' ' -f1)"
