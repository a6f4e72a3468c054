# Runs as deployment tools start them on many machines: an exit status that
# tells a failure from success, and a restart the driver setup program
# started that nothing interrupts.

# The launcher's own log of the run, without carriage returns.
fleet_setup_log() {
    tr -d '\r' <"$E2E_PKG/setup.log"
}

fleet_expect_setup_log_line() {
    fleet_setup_log | grep -qF -- "$1" || {
        e2e_fail "no line in setup.log: $1"
        fleet_setup_log | sed 's/^/      | /'
    }
}

# A companion program that is not there fails the run.
scenario_fleet_missing_companion_ends_nonzero() {
    e2e_scenario fleet_missing_companion_ends_nonzero
    e2e_ini <<<$'[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Missing.exe'
    e2e_run /quiet /log 'C:\Pkg\setup.log'
    expect_log <<<'run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence'
    expect_exit 1619
    fleet_expect_setup_log_line 'failure: Tools\Missing.exe: a companion program was not started, status 1619'
}

# After the driver setup program's 1641 the system is shutting down: no
# EEPROM byte is written, no companion started, no box or dialog shown.
scenario_fleet_setup_restart_is_not_interrupted() {
    e2e_scenario fleet_setup_restart_is_not_interrupted
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tool.exe"
    e2e_ini <<<$'[Const]\nMustRePlugin=1\nHotfixMustRebootMessage=1\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tool.exe'
    dev_attach 'USB R390 Device' 08=50 25=01 26=00
    export SALDRIN_TESTKIT_EXIT=1641
    e2e_run /log 'C:\Pkg\setup.log'
    expect_log <<<'run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"'
    expect_exit 1641
    expect_byte 08 50
    fleet_expect_setup_log_line 'notice: the driver setup program started a restart (1641), so nothing more is done'
    fleet_setup_log | grep -q 'eeprom\|completion dialog' && e2e_fail "the run went on after 1641"
    true
}
