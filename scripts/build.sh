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
# Ninja, not make: it compiles a target's files while the libraries it links
# are still building, and starts no helper process a file, so a build takes
# a fifth less time. A folder made by another generator is made again.
build() {
    local dir=$root/build/$1 out
    shift
    [ ! -f "$dir/CMakeCache.txt" ] || grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt" ||
        rm -rf "$dir"
    cmake -G Ninja -S "$root" -B "$dir" "$@" >/dev/null
    # Ninja prints the compiler's errors with its own lines, on its output.
    out=$(cmake --build "$dir" -j "$jobs" ${target:+--target "$target"} 2>&1) ||
        { printf '%s\n' "$out" >&2; return 1; }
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
