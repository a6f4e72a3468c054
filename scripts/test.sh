#!/usr/bin/env bash
# Every test: host unit tests and the replay of the fuzz corpus (plain and
# under AddressSanitizer and UndefinedBehaviorSanitizer), the product checks
# of Setup.exe, the manuals and the rooms' includes, and the end-to-end
# scenarios under Wine. Prints the time of
# each stage as it ends, and all of them at the end.
#
# The builds come first, all side by side: a build's last large units keep
# one core alone, and the other builds fill the other. The end-to-end stage
# starts once its own builds are done, with the unit tests and checks beside
# it, and what the other builds still have to do: all of them take only the
# CPU it leaves; its output follows when it has ended. A whole build beside
# the Wine sessions would cost more than it saves: on a virtual machine each
# switch between processes is dear, and the sessions took half as long again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$EPOCHREALTIME
times=$(mktemp)
e2e_pid=""
declare -A build_pid=() build_out=()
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
    # A failed stage ends what runs beside it: the builds not waited for, and
    # the Wine sessions, whose harness, asked to end, clears up after them.
    for pid in "${build_pid[@]}"; do
        end_tree "$pid"
        wait "$pid" 2>/dev/null || true
    done
    rm -f "${build_out[@]}"
    [ -z "$e2e_pid" ] || ! kill -0 "$e2e_pid" 2>/dev/null || { kill "$e2e_pid" && wait "$e2e_pid"; } || true
    echo "== time by stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
    cat "$times"
    printf '  %-52s %7ss\n' total "$(since "$started")"
    rm -f "$times"
    [ "$status" = 0 ] || echo "== the stage above failed (status $status)"
}
trap summary EXIT

# Starts the build $2 (scripts/build.sh's NAME[:TARGET]) under the name $1
# beside the others; build_wait NAME... shows their output and fails as one
# of them failed.
build_start() {
    local out
    out=$(mktemp)
    build_out[$1]=$out
    {
        local start=$EPOCHREALTIME
        scripts/build.sh "$2" >"$out" 2>&1 && record "build ($1, side by side)" "$start"
    } &
    build_pid[$1]=$!
}
build_wait() {
    local name status=0
    for name in "$@"; do
        echo "== build ($name)"
        wait "${build_pid[$name]}" || status=$?
        cat "${build_out[$name]}"
        rm -f "${build_out[$name]}"
        unset "build_pid[$name]" "build_out[$name]"
        [ "$status" = 0 ] || return "$status"
    done
}
# The builds still running take only the CPU left from now on: their
# processes, and so the compilers they start, become idle-class. Parents go
# first, so that a child started meanwhile inherits it.
builds_idle() {
    local name
    for name in "${!build_pid[@]}"; do idle_tree "${build_pid[$name]}"; done
}
idle_tree() {
    local child
    chrt --idle -a -p 0 "$1" >/dev/null 2>&1 || return 0
    for child in $(pgrep -P "$1"); do idle_tree "$child"; done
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
# E2E_ARCH=wow64 runs the same 32-bit builds in a 64-bit prefix.
if [ "$E2E_ARCH" != win64 ]; then
    e2e_build=win32
    build_start win32 win32
    # Setup64.exe, which ships beside it, is signed and checked with it.
    build_start "win64 Setup.exe" win64:Setup
else
    e2e_build=win64
    build_start win64 win64
    build_start "win32 Setup.exe" win32:Setup
fi
# The Wine sessions start once their builds are done, and what the others
# still have to do (the last large units of one, as a rule) runs beside them
# as idle-class processes.
build_wait host "$e2e_build"
builds_idle

e2e_start=$EPOCHREALTIME
e2e_out=$(mktemp)
tests/e2e/run.sh >"$e2e_out" 2>&1 &
e2e_pid=$!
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
if [ "$E2E_ARCH" != win64 ]; then build_wait "win64 Setup.exe"; else build_wait "win32 Setup.exe"; fi
stage "Setup.exe" low tests/product/check-setup-exe.sh build/win32/Setup.exe
stage "the manuals' links and commands" low python3 tests/product/check_docs.py --saldrin-check build/host/saldrin-check
stage "the rooms' includes" low python3 tests/product/check_layers.py --self-test
build_wait asan
stage "host unit tests under ASan and UBSan" unit_tests asan
stage "fuzz corpus replay under ASan and UBSan" fuzz_replay asan

echo "== end-to-end under Wine (started $(since "$e2e_start") s ago)"
e2e_status=0
wait "$e2e_pid" || e2e_status=$?
e2e_pid=""
cat "$e2e_out"
rm -f "$e2e_out"
record "end-to-end under Wine (beside the stages above)" "$e2e_start"
exit "$e2e_status"
