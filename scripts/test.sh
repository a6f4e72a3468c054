#!/usr/bin/env bash
# Every test: host unit tests and the replay of the fuzz corpus (plain and
# under AddressSanitizer and UndefinedBehaviorSanitizer), the product checks
# of Setup.exe, and the end-to-end scenarios under Wine. Prints the time of
# each stage as it ends, and all of them at the end.
#
# Every build comes first, all side by side: a build's last large units keep
# one core alone, and the other builds fill the other. The end-to-end stage
# then runs with the unit tests and checks beside it, which take only the CPU
# it leaves; its output follows when it has ended. A build beside the Wine
# sessions would cost more than it saves: on a virtual machine each switch
# between processes is dear, and the sessions took half as long again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$EPOCHREALTIME
times=$(mktemp)
background=()
e2e_pid=""
since() { awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"; }
record() { printf '  %-52s %7ss\n' "$1" "$(since "$2")" >>"$times"; }
# Runs a stage under its heading and records its time.
stage() {
    local name=$1 start=$EPOCHREALTIME
    shift
    echo "== $name"
    "$@"
    record "$name" "$start"
}
# Ends the process $1 and every process it started.
end_tree() {
    local child
    for child in $(pgrep -P "$1"); do end_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
summary() {
    local status=$? pid
    # A failed stage ends what runs beside it. The Wine sessions' harness,
    # asked to end, clears up after them itself.
    for pid in "${background[@]}"; do
        kill -0 "$pid" 2>/dev/null || continue
        if [ "$pid" = "$e2e_pid" ]; then kill "$pid"; else end_tree "$pid"; fi
        wait "$pid" 2>/dev/null || true
    done
    echo "== time by stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
    cat "$times"
    printf '  %-52s %7ss\n' total "$(since "$started")"
    rm -f "$times"
    [ "$status" = 0 ] || echo "== the stage above failed (status $status)"
}
trap summary EXIT

# Starts the build $2 (scripts/build.sh's NAME[:TARGET]) under the name $1
# beside the others; build_wait shows their output and fails as one failed.
build_names=() build_outs=()
build_start() {
    local out
    out=$(mktemp)
    build_names+=("$1")
    build_outs+=("$out")
    {
        local start=$EPOCHREALTIME
        scripts/build.sh "$2" >"$out" 2>&1 && record "build ($1, side by side)" "$start"
    } &
    background+=($!)
}
build_wait() {
    local i status=0
    for i in "${!build_names[@]}"; do
        echo "== build (${build_names[$i]})"
        wait "${background[$i]}" || status=$?
        cat "${build_outs[$i]}"
        rm -f "${build_outs[$i]}"
        [ "$status" = 0 ] || return "$status"
    done
    background=() build_names=() build_outs=()
}

stage "dependencies" scripts/install-deps.sh

# The end-to-end harness's answer, made once while the host builds run (where
# a 32-bit prefix must boot to tell, that takes a while): it picks the
# Windows build here, and run.sh finds it in the environment.
source tests/e2e/lib.sh
[ -z "${E2E_ARCH:-}" ] || E2E_ARCH_WHY="E2E_ARCH=$E2E_ARCH"
arch_answer=$(mktemp)
(e2e_host_arch >"$arch_answer") &
arch_probe=$!
build_start host host
build_start asan asan
wait "$arch_probe" || { rm -f "$arch_answer"; exit 2; }
E2E_ARCH=$(cat "$arch_answer")
rm -f "$arch_answer"
E2E_ARCH_WHY=$(e2e_arch_why)
export E2E_ARCH E2E_ARCH_WHY
echo "end-to-end tests under $E2E_ARCH Wine: $E2E_ARCH_WHY"
# The shipped image is checked even where the Wine sessions run the 64-bit
# build; the 32-bit testkit and check tool are built where they run.
if [ "$E2E_ARCH" = win32 ]; then
    build_start win32 win32
else
    build_start win64 win64
    build_start "win32 Setup.exe" win32:Setup
fi
build_wait

e2e_start=$EPOCHREALTIME
e2e_out=$(mktemp)
tests/e2e/run.sh >"$e2e_out" 2>&1 &
e2e_pid=$!
background=("$e2e_pid")
echo "== end-to-end under Wine: started; its output follows when it ends"

# Beside the Wine sessions, only the CPU they leave (SCHED_IDLE).
low() { chrt --idle 0 "$@"; }
# The unit tests run in one process, as GoogleTest runs them: ctest would
# start a process a test, and those starts of the sanitized binary cost
# three times the CPU of its tests (ctest -R still picks one out).
unit_tests() { (cd "build/$1" && low timeout -k 10 600 ./saldrin_tests --gtest_brief=1); }
# Every kept fuzz input once more, so a fault once found stays fixed.
fuzz_replay() { low ctest --test-dir "build/$1" --output-on-failure -L fuzz-replay; }
stage "host unit tests" unit_tests host
stage "fuzz corpus replay" fuzz_replay host
stage "Setup.exe" low tests/product/check-setup-exe.sh build/win32/Setup.exe
stage "host unit tests under ASan and UBSan" unit_tests asan
stage "fuzz corpus replay under ASan and UBSan" fuzz_replay asan

echo "== end-to-end under Wine (started $(since "$e2e_start") s ago)"
e2e_status=0
wait "$e2e_pid" || e2e_status=$?
background=()
cat "$e2e_out"
rm -f "$e2e_out"
record "end-to-end under Wine (beside the stages above)" "$e2e_start"
exit "$e2e_status"
