#!/usr/bin/env bash
# What a default run of Setup.exe costs under Wine, beside its peers: the
# floor (Floor.c: starts the setup program, waits, ends) and a launcher of
# the same default path in NSIS (Launcher.nsi, built with Debian's makensis),
# run side by side in one warm Wine session, rounds alternating, on an
# XP-family and a Windows 7-family system, in a 32-bit prefix and under
# WOW64. The package is the default one (no Setting.ini) whose setup program
# is the testkit's, which ends at once. Prints each program's median and the
# median of its ratios to the floor (one ratio a round), Setup.exe's to the
# NSIS launcher, the quiet run's to the default one, and on XP the device
# check's share (its time in the log of a run with /log). A figure, not a
# test: build first
# (scripts/build.sh win32), and run it on an idle machine.
#
# tools/bench/default-run.sh [ROUNDS]   (default 15; BENCH_ARCHS="win32 wow64")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${1:-15}
peers=$root/build/bench-peers

if [ -z "${BENCH_ARCH_RUN:-}" ]; then
    if ! command -v makensis >/dev/null; then
        # Only the bench needs it: the test command does not.
        [ "$(id -u)" = 0 ] || { echo "bench: needs makensis: apt-get install nsis" >&2; exit 1; }
        echo "bench: installing nsis (makensis)" >&2
        apt-get install -y -qq --no-install-recommends nsis >/dev/null
    fi
    [ -f "$root/build/win32/Setup.exe" ] || { echo "bench: no build/win32/Setup.exe: scripts/build.sh win32" >&2; exit 1; }
    mkdir -p "$peers"
    i686-w64-mingw32-gcc -Os -s -mwindows -Wall -Wextra -Werror "$here/Floor.c" -o "$peers/Floor.exe"
    makensis -V1 -DOUT="$peers/Launcher.exe" "$here/Launcher.nsi" >/dev/null
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
    for arch in ${BENCH_ARCHS:-win32 wow64}; do
        E2E_ARCH=$arch BENCH_ARCH_RUN=1 "$0" "$rounds"
    done
    echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

source "$root/tests/e2e/lib.sh"
e2e_headless "$0" "$@"
e2e_session bench

programs=(Setup.exe "Setup.exe /quiet" Launcher.exe Floor.exe)
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# One run of the program $1 (with its arguments), its time in ms in $took.
run_one() {
    local -a words
    read -ra words <<<"$1"
    local command=("C:\\Pkg\\${words[0]}" "${words[@]:1}")
    # The floor is given the setup program's command line.
    [ "${words[0]}" != Floor.exe ] || command+=("C:\\Pkg\\XP_x86\\SetupDrv.exe")
    local t0=$EPOCHREALTIME status=0
    timeout -k 5 60 "$E2E_WINE" "${command[@]}" >/dev/null 2>&1 || status=$?
    took=$(awk "BEGIN { print ($EPOCHREALTIME - $t0) * 1000 }")
    [ "$status" = 0 ] || { echo "bench: $1 ended with status $status" >&2; exit 1; }
}

for os in xp win7; do
    e2e_scenario "bench_$os"
    e2e_os "$os"
    unset SALDRIN_TESTKIT_LOG
    cp "$peers/Floor.exe" "$peers/Launcher.exe" "$E2E_PKG/"
    declare -A times=() ratios=()
    for program in "${programs[@]}"; do run_one "$program"; run_one "$program"; done
    for ((i = 0; i < rounds; i++)); do
        declare -A round=()
        for ((k = 0; k < ${#programs[@]}; k++)); do
            program=${programs[(i + k) % ${#programs[@]}]}
            run_one "$program"
            round[$program]=$took
            times[$program]+=" $took"
        done
        for program in "${programs[@]}"; do
            ratios[$program]+=" $(awk "BEGIN { print ${round[$program]} / ${round[Floor.exe]} }")"
            ratios["$program:nsis"]+=" $(awk "BEGIN { print ${round[$program]} / ${round[Launcher.exe]} }")"
            ratios["$program:default"]+=" $(awk "BEGIN { print ${round[$program]} / ${round[Setup.exe]} }")"
        done
        unset round
    done
    wineserver -k 2>/dev/null || true
    echo
    echo "$E2E_ARCH Wine ($(e2e_arch_why)), $([ "$os" = xp ] && echo "XP-family" || echo "Windows 7-family") system, median of $rounds rounds (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
    printf '  %-18s %8s %9s %10s %8s\n' program bytes median "to floor" "to NSIS"
    for program in "${programs[@]}"; do
        # shellcheck disable=SC2086
        printf '  %-18s %8d %6.0f ms %10.2f %8.2f\n' "$program" "$(stat -c %s "$E2E_PKG/${program%% *}")" \
            "$(median ${times[$program]})" "$(median ${ratios[$program]})" "$(median ${ratios["$program:nsis"]})"
    done
    # shellcheck disable=SC2086
    printf '  quiet run to default run: %.2f\n' "$(median ${ratios["Setup.exe /quiet:default"]})"
    if [ "$os" = xp ]; then
        # The check's time as the log tells it: from its line to the
        # finish-install gate's, which follows it.
        checks=()
        for ((i = 0; i < rounds; i++)); do
            # A log of the launcher's own making is added to: one run a file.
            rm -f "$E2E_PKG/bench.log"
            run_one 'Setup.exe /log C:\Pkg\bench.log'
            checks+=("$(tr -d '\r' <"$E2E_PKG/bench.log" | awk '
                $2 == "device" && $3 == "check:" { start = $1 }
                $2 == "finish-install" && start != "" { print ($1 - start) * 1000; exit }')")
        done
        # shellcheck disable=SC2086
        awk -v check="$(median "${checks[@]}")" -v run="$(median ${times[Setup.exe]})" \
            -v floor="$(median ${times[Floor.exe]})" 'BEGIN {
            printf "  the device check: %.0f ms (median of %d runs with /log, from its line to the gate'"'"'s), %.0f %% of the default run\n",
                check, '"$rounds"', 100 * check / run
            printf "  the default run less the device check: %.2f of the floor (medians)\n", (run - check) / floor }'
    fi
    unset times ratios
    e2e_scenario_clear "$E2E_DIR"
done
