#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian machine, as root.
# Idempotent: does nothing when everything is there.
set -euo pipefail

# fonts-wine: Wine's TrueType fonts, which the prefixes of the end-to-end tests
# copy (only a Recommends of Wine).
# osslsigncode and openssl: scripts/sign.sh, and the throwaway certificate
# the tests sign with.
# clang and its runtime libraries: the libFuzzer targets (scripts/fuzz.sh) and
# the data provider header the host builds replay the fuzz corpus with.
packages=(cmake ninja-build make g++ python3 libgtest-dev libgmock-dev googletest nlohmann-json3-dev mingw-w64
          xvfb xauth wine wine64 fonts-wine tini clang libclang-rt-14-dev osslsigncode openssl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# 32-bit Wine runs the 32-bit product directly where the kernel allows it.
need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386=1
elif ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    need_i386=1
fi

if [ ${#missing[@]} -eq 0 ] && [ "$need_i386" = 0 ]; then
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq "${packages[@]}" wine32:i386 >/dev/null
