#!/usr/bin/env bash
# The time of a default run of Setup.exe under Wine, with and without /log:
# the median of 15 runs each, alternating, in one warm Wine session (the
# package's setup program is the testkit's, which ends at once). A figure,
# not a test: run it on an idle machine after building (scripts/build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../../tests/e2e/lib.sh"
e2e_headless "$0" "$@"
e2e_session bench
e2e_scenario log_cost
unset SALDRIN_TESTKIT_LOG

runs=15
plain=() logged=()
for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    wine_ 'C:\Pkg\Setup.exe' >/dev/null 2>&1 || true
    t1=$EPOCHREALTIME
    wine_ 'C:\Pkg\Setup.exe' /log 'C:\Pkg\setup.log' >/dev/null 2>&1 || true
    t2=$EPOCHREALTIME
    plain+=("$(awk "BEGIN { print ($t1 - $t0) * 1000 }")")
    logged+=("$(awk "BEGIN { print ($t2 - $t1) * 1000 }")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "Setup.exe ($E2E_ARCH build), default run under Wine, median of $runs:"
printf '  without /log: %6.0f ms\n' "$(median "${plain[@]}")"
printf '  with /log:    %6.0f ms  (%d lines written)\n' "$(median "${logged[@]}")" \
    "$(wc -l <"$E2E_PKG/setup.log")"
