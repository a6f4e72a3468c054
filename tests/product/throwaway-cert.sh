#!/usr/bin/env bash
# Makes a throwaway code-signing certificate in the folder $1, for the tests
# that sign Setup.exe: key.pfx (its password in password.txt) and the
# certificate itself, cert.pem, which a verification trusts as its root.
# Valid for a day; never leaves the test run.
set -euo pipefail
dir=$1
mkdir -p "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 1 -subj "/CN=Saldrin test signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/password.txt"
openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/cert.pem" -out "$dir/key.pfx" \
    -passout "file:$dir/password.txt"
rm -f "$dir/key.pem"
