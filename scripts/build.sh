#!/usr/bin/env bash
# Builds the product (32-bit Setup.exe and its testkit), the 64-bit build the
# end-to-end tests use where 32-bit code cannot run, and the host builds of
# the unit tests: plain, and under ASan and UBSan (tools/bench/run.sh builds
# the benchmarks).
# Usage: build.sh [win32|win64|host|asan][:TARGET]...   (default: win32 host)
# A build named with :TARGET builds that target only (win32:Setup).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

target=""
build() {
    local dir=$root/build/$1
    shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" ${target:+--target "$target"} >/dev/null
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win32 host)
for t in "${targets[@]}"; do
    target=""
    [[ $t != *:* ]] || { target=${t#*:}; t=${t%%:*}; }
    case $t in
    win32) build win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" ;;
    win64) build win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" ;;
    host) build host ;;
    asan) build asan -DSALDRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug ;;
    *) echo "unknown build: $t" >&2; exit 2 ;;
    esac
done
