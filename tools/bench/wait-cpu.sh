#!/usr/bin/env bash
# The launcher's CPU time while it waits: for a companion program, and on its
# auto-confirm timer for a hotfix installer that raises no dialog. Each wait
# lasts 30 s; the launcher's own process is measured over 25 s of it and the
# share of one core printed, with the Wine server's share beside it (timers
# and messages pass through it). A figure, not a test: run it on an idle
# machine after building (scripts/build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../../tests/e2e/lib.sh"
e2e_headless "$0" "$@"
e2e_session bench

ticks_per_s=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The first process whose name begins with the text ("wineserver" is
# "wineserver64" on a 64-bit Wine).
pid_named() {
    local p name
    for p in /proc/[0-9]*; do
        name=$(cat "$p/comm" 2>/dev/null) || continue
        case $name in "$1"*) echo "${p#/proc/}"; return ;; esac
    done
}

# Runs the scenario's launcher and measures from 3 s to 28 s after its start.
measure() {
    local label=$1
    rm -f "$E2E_KIT/stop" "$E2E_KIT/log.txt"
    wine_ 'C:\testkit\BoxAnswerer.exe' >/dev/null 2>&1 &
    local answerer=$!
    "$E2E_WINE" 'C:\testkit\Starter.exe' "$E2E_SETUP" >/dev/null 2>&1 &
    local starter=$!
    sleep 3
    local setup server
    setup=$(pid_named Setup.exe)
    server=$(pid_named wineserver)
    [ -n "$setup" ] || { echo "$label: Setup.exe is not running" >&2; return 1; }
    local s0 w0 s1 w1
    s0=$(cpu_ticks "$setup") w0=$(cpu_ticks "$server")
    sleep 25
    s1=$(cpu_ticks "$setup") w1=$(cpu_ticks "$server")
    wait "$starter" || true
    touch "$E2E_KIT/stop"
    wait "$answerer" || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    awk -v l="$label" -v s=$((s1 - s0)) -v w=$((w1 - w0)) -v t="$ticks_per_s" 'BEGIN {
        printf "%-46s launcher %6.3f%% of a core (%d ticks)   wineserver %6.3f%%\n",
               l, 100 * s / t / 25, s, 100 * w / t / 25 }'
}

echo "CPU time over 25 s of a 30 s wait ($E2E_ARCH Wine, clock tick 1/${ticks_per_s} s)"

e2e_scenario bench_companion
rm "$E2E_PKG/XP_x86/SetupDrv.exe" # only the companion is waited for
cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Companion.exe"
e2e_ini <<<$'[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Companion.exe'
export SALDRIN_TESTKIT_SLEEP=30000
measure "waiting for a companion program"
unset SALDRIN_TESTKIT_SLEEP

for wait_timer in 0 100 1000; do
    e2e_scenario "bench_timer_$wait_timer"
    e2e_timed_hotfix 'sleep 30000' "$wait_timer" </dev/null
    measure "auto-confirm timer, WaitTimer=$wait_timer"
done
