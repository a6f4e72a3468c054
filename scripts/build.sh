#!/usr/bin/env bash
# Builds the product (32-bit Setup.exe and its testkit), the 64-bit build the
# end-to-end tests use where 32-bit code cannot run, and the host builds of
# the unit tests (and benchmarks, where Google Benchmark is installed): plain,
# and under ASan and UBSan.
# Usage: build.sh [win32|win64|host|asan]...   (default: win32 host)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

build() {
    local dir=$root/build/$1
    shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" >/dev/null
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win32 host)
for t in "${targets[@]}"; do
    case $t in
    win32) build win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" ;;
    win64) build win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" ;;
    host) build host ;;
    asan) build asan -DSALDRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug ;;
    *) echo "unknown build: $t" >&2; exit 2 ;;
    esac
done
