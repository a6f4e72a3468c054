# Unattended runs: the transcript of /log, /quiet and the quiet switches of
# habit, the hotfix installers of a quiet run, the restart switches and exit
# codes, and the usage of /?.

UN_SETUP_RUN='run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"'
UN_REPLUG='box SetupDrv|Please Re-Plugin the USB device on your computer.|1'

# A line of the launcher's own log file, without its time.
expect_logged() {
    tr -d '\r' <"$E2E_PKG/setup.log" 2>/dev/null | cut -c11- | grep -qxF -- "$1" ||
        { e2e_fail "not logged: $1"; sed 's/^/      | /' "$E2E_PKG/setup.log" 2>/dev/null; }
}

# With nobody at the screen: the EEPROM rewrite, a hotfix installer opened
# quiet (so it shows no dialog) behind a hidden completion dialog, the
# restart question declined; no box and no window of the launcher appears.
scenario_quiet_run_shows_nothing() {
    e2e_scenario quiet_run_shows_nothing
    dev_attach 'USB R390 Device' 08=50
    e2e_timed_hotfix 'layout2 1' 1000 <<<'HotfixMustRebootMessage=1'
    export SALDRIN_TESTKIT_WINDOWS=1
    e2e_run /quiet /log 'C:\Pkg\setup.log'
    expect_line 'run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence'
    expect_line 'hotfix C:\Pkg\fix.msu /quiet /norestart'
    expect_no_line 'clicked'
    expect_no_line 'box '
    expect_no_line 'window Saldrin'
    expect_byte 08 d0
    expect_exit 3010
    expect_logged 'eeprom write 08: D0'
    expect_logged 'message [SetupDrv] Please Re-Plugin the USB device on your computer.: OK (not shown: quiet mode)'
    expect_logged 'message [SetupDrv] Please Reboot your computer.: Cancel (not shown: quiet mode)'
    expect_logged 'exit 3010'
}

# The same run as without /log, its boxes in the log too; the restart
# question answered Cancel ends with 3010.
scenario_log_of_a_normal_run() {
    e2e_scenario log_of_a_normal_run
    e2e_ini <<<$'[Const]\nMustRePlugin=1\nHotfixMustRebootMessage=1'
    dev_attach 'USB R390 Device' 08=50
    e2e_answer 'Please Reboot your computer.=2'
    e2e_run /log 'C:\Pkg\setup.log'
    expect_log <<EOF_LOG
$UN_SETUP_RUN
eeprom write 08=D0
$UN_REPLUG
$UN_REPLUG
box SetupDrv|Please Reboot your computer.|2
EOF_LOG
    expect_exit 3010
    expect_logged 'argument 1: /log'
    expect_logged 'start "C:\Pkg\XP_x86\SetupDrv.exe"'
    expect_logged 'end C:\Pkg\XP_x86\SetupDrv.exe: exit code 0'
    expect_logged 'eeprom write 08: D0'
    expect_logged 'message [SetupDrv] Please Re-Plugin the USB device on your computer.: OK'
    expect_logged 'message [SetupDrv] Please Reboot your computer.: Cancel'
    expect_logged 'exit 3010'
}

# A log that cannot be created is said once; the run goes on as always.
scenario_log_cannot_be_created() {
    e2e_scenario log_cannot_be_created
    e2e_run /log 'C:\Missing\setup.log'
    expect_log <<EOF_LOG
box SetupDrv|The log file could not be created: C:\Missing\setup.log|1
$UN_SETUP_RUN
EOF_LOG
    expect_exit 0
    [ ! -e "$E2E_C/Missing" ] || e2e_fail "a folder was made for the log"
}

# /? shows the usage and does nothing else.
scenario_usage() {
    e2e_scenario usage
    e2e_run '/?'
    expect_line 'box SetupDrv|Setup.exe [silence] [/quiet] [/log FILE] [/?]'
    expect_no_line 'run C:'
    expect_exit 0
}

# A quiet run of a package that does not ask for quiet hotfixes nor for the
# auto-confirm timer: the installer still gets the quiet parameters, the
# launcher waits for its end, and the installer's 3010 is the run's status.
# Prints how long after the installer's end the launcher ended.
scenario_quiet_hotfix_waited_for() {
    e2e_scenario quiet_hotfix_waited_for
    e2e_msu_installer
    e2e_msu fix.msu <<<$'layout1 1,2\nsleep 1500\nexit 3010'
    e2e_ini <<<$'[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=fix.msu'
    export SALDRIN_TESTKIT_CLOCK='C:\testkit\clock.txt'
    e2e_run /quiet /log 'C:\Pkg\setup.log'
    unset SALDRIN_TESTKIT_CLOCK
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence
hotfix C:\Pkg\fix.msu /quiet /norestart
hotfix ended 3010
EOF_LOG
    expect_exit 3010
    expect_logged 'hotfix installer of fix.msu ended: exit code 3010'
    expect_logged 'hidden wait ended: the hotfix installers have ended'
    expect_logged 'exit 3010'
    local gap
    gap=$(tr -d '\r' <"$E2E_KIT/clock.txt" | awk '
        / hotfix ended 3010$/ { ended = $1 }
        / exit 3010$/ { exited = $1 }
        END { if (ended && exited) print exited - ended; else print "none" }')
    case $gap in
    none | -*) e2e_fail "the launcher did not end after the installer ($gap)" ;;
    *) echo "    launcher ended $gap ms after the hotfix installer" ;;
    esac
}

# /norestart: the restart question the package asks for is not asked, and
# the restart is left to do.
scenario_norestart() {
    e2e_scenario norestart
    e2e_msu_installer
    e2e_msu fix.msu <<<''
    e2e_ini <<<$'[Const]\nHotfixMustRebootMessage=1\nAnotherAPNum=1\nAnotherAPXPx86Exe0=fix.msu'
    e2e_await 'hotfix C:\Pkg\fix.msu'
    e2e_run /norestart /log 'C:\Pkg\setup.log'
    expect_log <<EOF_LOG
$UN_SETUP_RUN
hotfix C:\Pkg\fix.msu
EOF_LOG
    expect_exit 3010
    expect_logged 'switch /norestart: no restart question, no restart'
    expect_logged 'exit 3010'
    # Without a hotfix installed there is no restart to do.
    E2E_AWAIT=()
    e2e_ini <<<$'[Const]\nHotfixMustRebootMessage=1'
    e2e_run /norestart /log 'C:\Pkg\setup.log'
    expect_exit 0
}

# /S, as administrators type it for other installers, is /quiet; a switch of
# no meaning here is named in the log and changes nothing.
scenario_habit_quiet_switch() {
    e2e_scenario habit_quiet_switch
    e2e_ini <<<$'[Const]\nMustRePlugin=1'
    e2e_run /S /x -Log 'C:\Pkg\setup.log'
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence
EOF_LOG
    expect_exit 0
    expect_logged 'quiet mode: no message box is shown'
    expect_logged 'switch /x: ignored: not a switch of this launcher'
    expect_logged 'message [SetupDrv] Please Re-Plugin the USB device on your computer.: OK (not shown: quiet mode)'
}
