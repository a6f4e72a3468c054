# The run's clock under Wine: /timeout over its whole documented range, the
# lock's wait counted against it, and the log's word on which lock was taken.

clock_setup_log() {
    tr -d '\r' <"$E2E_PKG/setup.log"
}

# /timeout at both ends of its range and on both sides of 2^31 ms (35791
# minutes below, 35792 above): a setup program of a second is waited for and
# the run ends 0 (35792 and above ended 1460 at once before). Prints when
# each run ended.
scenario_clock_timeout_whole_range() {
    e2e_scenario clock_timeout_whole_range
    export SALDRIN_TESTKIT_SLEEP=1000
    local minutes start took figures=()
    for minutes in 1 35791 35792 43200; do
        rm -f "$E2E_PKG/setup.log"
        start=$EPOCHREALTIME
        e2e_run /quiet /timeout "$minutes" /log 'C:\Pkg\setup.log'
        took=$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")
        figures+=("/timeout $minutes: exit $E2E_EXIT after ${took} s")
        expect_exit 0
        clock_setup_log | grep -qF "switch /timeout: a program still running $minutes min after the start" ||
            e2e_fail "no /timeout line for $minutes"
        clock_setup_log | grep -qF 'timed out:' && e2e_fail "/timeout $minutes timed out"
        # Wine has no private namespaces: the lock is the Global mutex, and
        # the log says so.
        clock_setup_log | grep -qF 'notice: the install lock is the Global\ mutex: this system has no private namespaces' ||
            e2e_fail "no word on the Global lock"
    done
    unset SALDRIN_TESTKIT_SLEEP
    local figure
    for figure in "${figures[@]}"; do echo "    $figure"; done
}

# /timeout 0 and 43201 set no time: the log gives no /timeout line,
# and the run waits for its program as it does without the switch.
scenario_clock_timeout_out_of_range() {
    e2e_scenario clock_timeout_out_of_range
    local minutes
    for minutes in 0 43201; do
        rm -f "$E2E_PKG/setup.log"
        e2e_run /quiet /timeout "$minutes" /log 'C:\Pkg\setup.log'
        expect_exit 0
        clock_setup_log | grep -qF 'switch /timeout' && e2e_fail "/timeout $minutes took effect"
    done
    true
}
