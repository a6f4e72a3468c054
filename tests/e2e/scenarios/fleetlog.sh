# The log of fleets: a quiet run that cannot write the log it was asked for
# changes nothing and ends 1622; runs to one log path follow each other in
# the file; a second launcher at the same time writes under a numbered name.

FL_SETUP_RUN='run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence'

# Neither a file of another program, nor a stream, nor a folder that is not
# there, nor a device takes the log: the quiet run starts nothing, shows
# nothing and ends 1622, and the file asked for stays as it was.
scenario_fleetlog_unwritable_log_changes_nothing() {
    e2e_scenario fleetlog_unwritable_log_changes_nothing
    e2e_ini <<<$'[Const]\nMustRePlugin=1'
    cp "$E2E_PKG/Setting.ini" "$E2E_DIR/Setting.ini.before"
    local path start took
    for path in 'C:\Pkg\Setting.ini' 'C:\Pkg\setup.log:x' 'C:\Missing\setup.log' 'NUL' 'C:\Pkg'; do
        start=$EPOCHREALTIME
        e2e_run /quiet /log "$path"
        took=$(awk "BEGIN { printf \"%.2f\", $EPOCHREALTIME - $start }")
        expect_log </dev/null
        expect_exit 1622
        echo "    /quiet /log $path: exit $E2E_EXIT after ${took}s (the Wine session included)"
    done
    cmp -s "$E2E_PKG/Setting.ini" "$E2E_DIR/Setting.ini.before" ||
        e2e_fail "Setting.ini changed: $(od -c "$E2E_PKG/Setting.ini" | head -3)"
    [ ! -e "$E2E_PKG/setup.log" ] || e2e_fail "a log was written"
    # An interactive run keeps the box and goes on.
    e2e_run /log 'C:\Pkg\Setting.ini'
    expect_line 'box SetupDrv|The log file could not be created: C:\Pkg\Setting.ini|1'
    expect_line 'run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"'
    expect_exit 0
}

# Two runs to one log path: the second appends a separator and its header.
scenario_fleetlog_two_runs_one_log() {
    e2e_scenario fleetlog_two_runs_one_log
    export SALDRIN_TESTKIT_EXIT=3010
    e2e_run /quiet /log 'C:\Pkg\setup.log'
    expect_exit 3010
    unset SALDRIN_TESTKIT_EXIT
    e2e_run /quiet /norestart /log 'C:\Pkg\setup.log'
    expect_line "$FL_SETUP_RUN"
    expect_exit 0
    local log=$E2E_DIR/setup.log
    tr -d '\r' <"$E2E_PKG/setup.log" >"$log"
    [ "$(head -n 1 "$log")" = 'Saldrin setup log' ] || e2e_fail "the file does not start with a run"
    [ "$(grep -c '^Saldrin setup log$' "$log")" = 2 ] || e2e_fail "not two runs"
    [ "$(grep -c '^========================================$' "$log")" = 1 ] ||
        e2e_fail "not one separator"
    [ "$(grep -A1 '^=====' "$log" | tail -n 1)" = 'Saldrin setup log' ] ||
        e2e_fail "the separator is not followed by a header"
    local want
    for want in '^computer: .' '^account: .' '^current folder: [A-Z]:\\' '^code page: [0-9]+$' \
        '^ +[0-9]+\.[0-9]{3} exit 3010$' '^ +[0-9]+\.[0-9]{3} exit 0$'; do
        [ "$(grep -cE -- "$want" "$log")" -ge 1 ] || e2e_fail "no line like $want"
    done
    [ "$(grep -cE '^ +[0-9]+\.[0-9]{3} exit 3010$' "$log")" = 1 ] &&
        [ "$(tail -n 1 "$log" | grep -cE '^ +[0-9]+\.[0-9]{3} exit 0$')" = 1 ] ||
        e2e_fail "the runs are not in their order"
    if [ "$E2E_FAILED" = 0 ]; then
        echo "    the log of two runs:"
        sed 's/^/      | /' "$log"
    else
        sed 's/^/      | /' "$log"
    fi
}

# A second launcher while the first still writes the log: it waits for the
# file, then writes its own log beside it under a numbered name, which its
# header explains; the first log keeps its run whole.
scenario_fleetlog_second_launcher_numbered_log() {
    e2e_scenario fleetlog_second_launcher_numbered_log
    export SALDRIN_TESTKIT_SLEEP=8000
    wine_ 'C:\testkit\Starter.exe' "$E2E_SETUP" /quiet /log 'C:\Pkg\setup.log' >/dev/null 2>&1 &
    local first=$!
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        [ -s "$E2E_PKG/setup.log" ] && break
        e2e_nap 0.1
    done
    unset SALDRIN_TESTKIT_SLEEP
    set +e
    timeout 120 "$E2E_WINE" 'C:\testkit\Starter.exe' "$E2E_SETUP" /quiet /log 'C:\Pkg\setup.log' \
        >/dev/null 2>&1
    set -e
    wait "$first" || true
    e2e_run /quiet /log 'C:\Pkg\setup.log'
    local numbered=$E2E_DIR/setup.2.log
    [ -f "$E2E_PKG/setup.2.log" ] || { e2e_fail "no setup.2.log"; return; }
    tr -d '\r' <"$E2E_PKG/setup.2.log" >"$numbered"
    grep -qxF 'log: C:\Pkg\setup.log is in use; this run writes C:\Pkg\setup.2.log' "$numbered" ||
        { e2e_fail "the numbered log does not say why"; sed 's/^/      | /' "$numbered"; }
    grep -qE '^ +[0-9]+\.[0-9]{3} exit 0$' "$numbered" || e2e_fail "the second run is not whole"
    # The first run, and the third that found the file free again.
    [ "$(tr -d '\r' <"$E2E_PKG/setup.log" | grep -cE '^ +[0-9]+\.[0-9]{3} exit 0$')" = 2 ] ||
        { e2e_fail "setup.log does not hold the first and third runs";
          tr -d '\r' <"$E2E_PKG/setup.log" | sed 's/^/      | /'; }
}
