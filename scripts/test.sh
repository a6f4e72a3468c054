#!/usr/bin/env bash
# Every test: host unit tests and the replay of the fuzz corpus (plain and
# under AddressSanitizer and UndefinedBehaviorSanitizer), the product checks
# of Setup.exe, and the end-to-end scenarios under Wine. Prints the time of
# each stage as it ends, and all of them at the end.
#
# The end-to-end stage takes longest: it starts as soon as what it runs is
# built (the host check tool, whose predictions it compares, and the Windows
# build), and the other stages build and run beside it, at a lower priority
# so that Wine's waits stay short. Its output follows when it has ended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$EPOCHREALTIME
times=()
e2e_pid="" host_check=""
since() { awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"; }
# Runs a stage under its heading and records its time.
stage() {
    local name=$1 start=$EPOCHREALTIME
    shift
    echo "== $name"
    "$@"
    times+=("$(printf '  %-52s %7ss' "$name" "$(since "$start")")")
}
summary() {
    local status=$?
    # A failed stage ends the Wine sessions too; their harness clears up.
    [ -z "$e2e_pid" ] || ! kill -0 "$e2e_pid" 2>/dev/null || { kill "$e2e_pid" && wait "$e2e_pid"; } || true
    [ -z "$host_check" ] || kill "$host_check" 2>/dev/null || true
    echo "== time by stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
    printf '%s\n' "${times[@]}"
    printf '  %-52s %7ss\n' total "$(since "$started")"
    [ "$status" = 0 ] || echo "== the stage above failed (status $status)"
}
trap summary EXIT

stage "dependencies" scripts/install-deps.sh

# The end-to-end harness's answer, made once while the host check tool builds
# (where a 32-bit prefix must boot to tell, that takes a while): it picks the
# builds here, and run.sh finds it in the environment. The host check tool
# goes on building beside the Windows build: its few large units alone would
# leave a core idle.
source tests/e2e/lib.sh
[ -z "${E2E_ARCH:-}" ] || E2E_ARCH_WHY="E2E_ARCH=$E2E_ARCH"
arch_answer=$(mktemp)
(e2e_host_arch >"$arch_answer") &
arch_probe=$!
host_check_start=$EPOCHREALTIME
scripts/build.sh host:saldrin-check &
host_check=$!
wait "$arch_probe" || { rm -f "$arch_answer"; exit 2; }
E2E_ARCH=$(cat "$arch_answer")
rm -f "$arch_answer"
E2E_ARCH_WHY=$(e2e_arch_why)
export E2E_ARCH E2E_ARCH_WHY
echo "end-to-end tests under $E2E_ARCH Wine: $E2E_ARCH_WHY"
stage "build ($E2E_ARCH)" scripts/build.sh "$E2E_ARCH"
echo "== build (host saldrin-check)"
wait "$host_check"
host_check=""
times+=("$(printf '  %-52s %7ss' "build (host saldrin-check, beside the build above)" "$(since "$host_check_start")")")

e2e_out=$(mktemp)
e2e_start=$EPOCHREALTIME
tests/e2e/run.sh >"$e2e_out" 2>&1 &
e2e_pid=$!
echo "== end-to-end under Wine: started; its output follows when it ends"

low() { nice -n 10 "$@"; }
# The unit tests run in one process, as GoogleTest runs them: ctest would
# start a process a test, and those starts of the sanitized binary cost
# three times the CPU of its tests (ctest -R still picks one out).
unit_tests() { (cd "build/$1" && low timeout -k 10 600 ./saldrin_tests --gtest_brief=1); }
stage "build (host)" low scripts/build.sh host
stage "host unit tests" unit_tests host
# Every kept fuzz input once more, so a fault once found stays fixed.
stage "fuzz corpus replay" low ctest --test-dir build/host --output-on-failure -L fuzz-replay
# The shipped image is checked even where the Wine sessions run the 64-bit
# build; the 32-bit testkit and check tool are built where they run.
[ "$E2E_ARCH" = win32 ] || stage "build (win32 Setup.exe)" low scripts/build.sh win32:Setup
stage "Setup.exe" low tests/product/check-setup-exe.sh build/win32/Setup.exe
stage "build (asan)" low scripts/build.sh asan
stage "host unit tests under ASan and UBSan" unit_tests asan
stage "fuzz corpus replay under ASan and UBSan" low ctest --test-dir build/asan --output-on-failure -L fuzz-replay

echo "== end-to-end under Wine (started $(since "$e2e_start") s ago)"
e2e_status=0
wait "$e2e_pid" || e2e_status=$?
e2e_pid=""
cat "$e2e_out"
rm -f "$e2e_out"
times+=("$(printf '  %-52s %7ss' "end-to-end under Wine (beside the stages above)" "$(since "$e2e_start")")")
exit "$e2e_status"
