#!/usr/bin/env bash
# Every test: host unit tests and the replay of the fuzz corpus (plain and
# under AddressSanitizer and UndefinedBehaviorSanitizer), the product checks
# of Setup.exe, and the end-to-end scenarios under Wine. Prints the time of
# each stage as it ends, and all of them at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$EPOCHREALTIME
times=()
# Runs a stage under its heading and records its time.
stage() {
    local name=$1 start=$EPOCHREALTIME took
    shift
    echo "== $name"
    "$@"
    took=$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")
    times+=("$(printf '  %-44s %7ss' "$name" "$took")")
}
summary() {
    local status=$?
    echo "== time by stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
    printf '%s\n' "${times[@]}"
    printf '  %-44s %7ss\n' total "$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $started }")"
    [ "$status" = 0 ] || echo "== the stage above failed (status $status)"
}
trap summary EXIT

stage "dependencies" scripts/install-deps.sh

# The end-to-end harness's answer, made once while the build runs (where a
# 32-bit prefix must boot to tell, that takes a while): it picks the builds
# here, and run.sh finds it in the environment.
source tests/e2e/lib.sh
[ -z "${E2E_ARCH:-}" ] || E2E_ARCH_WHY="E2E_ARCH=$E2E_ARCH"
arch_answer=$(mktemp)
(e2e_host_arch >"$arch_answer") &
arch_probe=$!
stage "build (win32, host, asan)" scripts/build.sh win32 host asan
wait "$arch_probe" || { rm -f "$arch_answer"; exit 2; }
E2E_ARCH=$(cat "$arch_answer")
rm -f "$arch_answer"
E2E_ARCH_WHY=$(e2e_arch_why)
export E2E_ARCH E2E_ARCH_WHY
echo "end-to-end tests under $E2E_ARCH Wine: $E2E_ARCH_WHY"
[ "$E2E_ARCH" != win64 ] || stage "build (win64)" scripts/build.sh win64

stage "host unit tests" ctest --test-dir build/host --output-on-failure -j "$(nproc)" -LE fuzz-replay
stage "host unit tests under ASan and UBSan" \
    ctest --test-dir build/asan --output-on-failure -j "$(nproc)" -LE fuzz-replay
# Every kept fuzz input once more, so a fault once found stays fixed.
stage "fuzz corpus replay" ctest --test-dir build/host --output-on-failure -L fuzz-replay
stage "fuzz corpus replay under ASan and UBSan" ctest --test-dir build/asan --output-on-failure -L fuzz-replay
stage "Setup.exe" tests/product/check-setup-exe.sh build/win32/Setup.exe
stage "end-to-end under Wine" tests/e2e/run.sh
