#!/usr/bin/env bash
# Every test: host unit tests and the replay of the fuzz corpus (plain and
# under AddressSanitizer and UndefinedBehaviorSanitizer), the product checks
# of Setup.exe, and the end-to-end scenarios under Wine. Prints the time of
# each stage as it ends, and all of them at the end.
#
# The end-to-end stage takes longest: it starts as soon as what it runs is
# built (the host check tool, whose predictions it compares, and the Windows
# build), and the other stages build and run beside it, at a lower priority
# so that Wine's waits stay short, in two chains side by side: a build's
# last large unit, or a test binary, keeps one core alone, and the other
# chain fills the other. Each chain's output, and the end-to-end output,
# follow when they have ended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$EPOCHREALTIME
times=$(mktemp)
outputs=()
background=()
e2e_pid=""
since() { awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"; }
record() { printf '  %-58s %7ss\n' "$1" "$(since "$2")" >>"$times"; }
# Runs a stage under its heading and records its time.
stage() {
    local name=$1 start=$EPOCHREALTIME
    shift
    echo "== $name"
    "$@"
    record "$name" "$start"
}
# Starts "$@" in the background, its output kept for show_output.
start_beside() {
    local out
    out=$(mktemp)
    outputs+=("$out")
    "$@" >"$out" 2>&1 &
    background+=($!)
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
    printf '  %-58s %7ss\n' total "$(since "$started")"
    rm -f "$times" "${outputs[@]}"
    [ "$status" = 0 ] || echo "== a stage above failed (status $status)"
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
start_beside scripts/build.sh host:saldrin-check
wait "$arch_probe" || { rm -f "$arch_answer"; exit 2; }
E2E_ARCH=$(cat "$arch_answer")
rm -f "$arch_answer"
E2E_ARCH_WHY=$(e2e_arch_why)
export E2E_ARCH E2E_ARCH_WHY
echo "end-to-end tests under $E2E_ARCH Wine: $E2E_ARCH_WHY"
stage "build ($E2E_ARCH)" scripts/build.sh "$E2E_ARCH"
echo "== build (host saldrin-check)"
wait "${background[0]}" || { cat "${outputs[0]}"; exit 1; }
cat "${outputs[0]}"
record "build (host saldrin-check, beside the build above)" "$host_check_start"
rm -f "${outputs[0]}"
background=() outputs=()

e2e_start=$EPOCHREALTIME
start_beside tests/e2e/run.sh
e2e_pid=${background[0]}
echo "== end-to-end under Wine: started; its output follows when it ends"

# The stages beside the Wine sessions take only the CPU the sessions leave
# (SCHED_IDLE): at a mere lower priority they still took turns with Wine's
# processes, and each switch between processes costs much on a virtual
# machine; the Wine sessions took a third more CPU so.
low() { chrt --idle 0 "$@"; }
# The unit tests run in one process, as GoogleTest runs them: ctest would
# start a process a test, and those starts of the sanitized binary cost
# three times the CPU of its tests (ctest -R still picks one out).
unit_tests() { (cd "build/$1" && low timeout -k 10 600 ./saldrin_tests --gtest_brief=1); }
# Every kept fuzz input once more, so a fault once found stays fixed.
fuzz_replay() { low ctest --test-dir "build/$1" --output-on-failure -L fuzz-replay; }

asan_chain() {
    stage "build (asan)" low scripts/build.sh asan
    stage "host unit tests under ASan and UBSan" unit_tests asan
    stage "fuzz corpus replay under ASan and UBSan" fuzz_replay asan
}
asan_start=$EPOCHREALTIME
start_beside asan_chain
echo "== the ASan and UBSan stages: started; their output follows when they end"

stage "build (host)" low scripts/build.sh host
stage "host unit tests" unit_tests host
stage "fuzz corpus replay" fuzz_replay host
# The shipped image is checked even where the Wine sessions run the 64-bit
# build; the 32-bit testkit and check tool are built where they run.
[ "$E2E_ARCH" = win32 ] || stage "build (win32 Setup.exe)" low scripts/build.sh win32:Setup
stage "Setup.exe" low tests/product/check-setup-exe.sh build/win32/Setup.exe

# Waits for what start_beside started as number $1 and shows its output
# under the heading $2, then records its time under the name $3, counted
# from $4; fails as it failed.
show_output() {
    local status=0
    echo "== $2 (started $(since "$4") s ago)"
    wait "${background[$1]}" || status=$?
    cat "${outputs[$1]}"
    record "$3" "$4"
    return "$status"
}
asan_status=0
show_output 1 "the ASan and UBSan stages" "the ASan and UBSan stages (beside the stages above)" \
    "$asan_start" || asan_status=$?
show_output 0 "end-to-end under Wine" "end-to-end under Wine (beside the stages above)" "$e2e_start"
exit "$asan_status"
