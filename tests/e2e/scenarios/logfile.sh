# The log file: what it may replace, and its header.

LF_SETUP_RUN='run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"'

# /log naming a file of the package, or a log with a second name, is refused
# with a box; the file stays as it was and the run goes on.
scenario_log_refuses_a_package_file() {
    e2e_scenario log_refuses_a_package_file
    e2e_ini <<<$'[Const]\nSetup=Driver Setup'
    cp "$E2E_PKG/Setting.ini" "$E2E_DIR/Setting.ini.before"
    printf 'Saldrin setup log\r\n    0.000 exit 0\r\n' >"$E2E_DIR/old.log"
    ln "$E2E_DIR/old.log" "$E2E_PKG/linked.log"
    e2e_run /log 'C:\Pkg\Setting.ini'
    expect_log <<EOF_LOG
box Driver Setup|The log file could not be created: C:\Pkg\Setting.ini|1
$LF_SETUP_RUN
EOF_LOG
    expect_exit 0
    cmp -s "$E2E_PKG/Setting.ini" "$E2E_DIR/Setting.ini.before" ||
        e2e_fail "Setting.ini changed: $(od -c "$E2E_PKG/Setting.ini" | head -3)"

    # A quiet run that cannot write its log does nothing at all.
    e2e_run /quiet /log 'C:\Pkg\linked.log'
    expect_log </dev/null
    expect_exit 1622
    [ "$(cat "$E2E_DIR/old.log")" = $'Saldrin setup log\r\n    0.000 exit 0\r' ] ||
        e2e_fail "a log with a second name was written: $(od -c "$E2E_DIR/old.log" | head -3)"
}

# A log of an earlier run is kept; this run follows it behind a separator,
# with its header.
scenario_log_header() {
    e2e_scenario log_header
    printf 'Saldrin setup log\r\nversion: 0.9.0.0\r\n' >"$E2E_PKG/setup.log"
    e2e_run /log 'C:\Pkg\setup.log'
    expect_exit 0
    local log=$E2E_DIR/setup.log
    tr -d '\r' <"$E2E_PKG/setup.log" >"$log"
    local want
    for want in '^Saldrin setup log$' '^version: 1\.0\.0\.0$' \
        '^started: 20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] [+-][01][0-9]:[0-5][0-9]$' \
        '^system: Windows NT 5\.1 build 2600 Service Pack 3$' '^elevated: .' \
        '^command line: .*Setup\.exe.* /log C:\\Pkg\\setup\.log$' \
        '^ +0\.[0-9]{3} argument 1: /log$' '^ +[0-9]+\.[0-9]{3} exit 0$'; do
        grep -qE -- "$want" "$log" || e2e_fail "no line like $want"
    done
    [ "$(head -n 17 "$log" | cut -d: -f1 | tr '\n' ,)" = \
        'Saldrin setup log,version,========================================,Saldrin setup log,version,started,system,elevated,computer,computer DNS name,account,account domain,session,current folder,code page,programs start in,command line,' ] ||
        e2e_fail "header lines out of order"
    [ "$E2E_FAILED" = 0 ] || sed 's/^/      | /' "$log"
}
