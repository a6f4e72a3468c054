# One install at a time, a restart status only when one is needed, and a
# log that never stops the install: as software-distribution systems start
# launchers, many at once.

# The pids of this scenario's Windows processes that run the program $1.
oneinstall_pids_of() {
    local pid
    for pid in $(pgrep -x -- "${1:0:15}"); do
        grep -qazxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
}

# Starts a quiet launcher that holds the install lock while its driver setup
# program runs $1 ms, with the further arguments; ONEINSTALL_HOLDER is its
# pid. Waits until that program runs, and fails (status 1) if it never does.
oneinstall_hold() {
    local tries
    SALDRIN_TESTKIT_SLEEP=$1 "$E2E_WINE" 'C:\testkit\Starter.exe' "$E2E_SETUP" /quiet "${@:2}" \
        >/dev/null 2>&1 &
    ONEINSTALL_HOLDER=$!
    for ((tries = 0; tries < 300; tries++)); do
        e2e_count_lines 'run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence'
        [ "$E2E_COUNT" = 0 ] || break
        e2e_nap 0.1
    done
    [ "$E2E_COUNT" = 1 ]
}

# Ten quiet launchers started together, all asked to log to one path: one
# driver setup program runs at a time, every launcher installs and ends 0,
# and every run is whole in a log: setup.log, its numbered names, and past
# them a name of the run's own. Prints how many installed, what each ended
# with, and how long the last one waited for the lock.
scenario_oneinstall_ten_launchers() {
    e2e_scenario oneinstall_ten_launchers
    export SALDRIN_TESTKIT_SLEEP=2000 SALDRIN_TESTKIT_LOG_END=1
    local i pid pids=() start=$EPOCHREALTIME deadline=$((SECONDS + 300))
    for ((i = 0; i < 10; i++)); do
        "$E2E_WINE" 'C:\testkit\Starter.exe' "$E2E_SETUP" /quiet /log 'C:\Pkg\setup.log' \
            >/dev/null 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do e2e_nap 0.2; done
    done
    local took
    took=$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")
    unset SALDRIN_TESTKIT_SLEEP SALDRIN_TESTKIT_LOG_END
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    local log=$E2E_DIR/log.txt
    tr -d '\r' <"$E2E_KIT/log.txt" >"$log"
    local installs exits
    installs=$(grep -c '^run C:\\Pkg\\XP_x86\\SetupDrv.exe' "$log" || true)
    exits=$(sed -n 's/^exit //p' "$log" | sort | uniq -c | awk '{ printf "%s%d x %s", sep, $1, $2; sep = ", " }')
    [ "$installs" = 10 ] || e2e_fail "$installs of 10 launchers installed"
    [ "$(grep -c '^exit 0$' "$log")" = 10 ] || e2e_fail "not every launcher ended 0: $exits"
    # A setup program's end comes before the next one's start.
    local most
    most=$(awk '/^run C:\\Pkg\\XP_x86\\SetupDrv.exe/ { if (++running > most) most = running }
                /^end C:\\Pkg\\XP_x86\\SetupDrv.exe/ { running-- }
                END { print most + 0 }' "$log")
    [ "$most" = 1 ] || e2e_fail "$most driver setup programs ran at once"
    local f names="" runs=0 waited=0 w
    for f in "$E2E_PKG"/setup*.log; do
        names+="${names:+, }${f##*/}"
        runs=$((runs + $(tr -d '\r' <"$f" | grep -cE '^ +[0-9]+\.[0-9]{3} exit 0$')))
        # The seconds from the run's start to its driver setup program's:
        # the wait for the lock, for the runs that waited.
        w=$(tr -d '\r' <"$f" | awk '$2 == "start" { print $1 }' | sort -n | tail -n 1)
        [ -z "$w" ] || waited=$(awk -v a="$waited" -v b="$w" 'BEGIN { print (b > a) ? b : a }')
    done
    [ "$runs" = 10 ] || e2e_fail "the logs hold $runs whole runs, not 10 ($names)"
    local waits
    waits=$(cat "$E2E_PKG"/setup*.log | tr -d '\r' | grep -c 'another installation is in progress: this run waits for its end' || true)
    echo "    ten launchers at once: $installs installed, at most $most setup program(s) at a time; exits: $exits; $waits waited for the lock, the longest ${waited} s; all done in $took s"
    echo "    their logs: $names"
}

# A launcher killed while it holds the lock (its driver setup program still
# running) while another waits for it: the waiting one takes the abandoned
# lock, says so, and installs. (With no launcher waiting, the lock goes with
# the last handle on it, and the next launcher makes it afresh.)
scenario_oneinstall_killed_holder() {
    e2e_scenario oneinstall_killed_holder
    local first tries pid
    oneinstall_hold 60000 /log 'C:\Pkg\first.log' ||
        { e2e_fail "the first launcher's setup program did not start"; return; }
    first=$ONEINSTALL_HOLDER
    # The holder goes once the second launcher waits for it.
    (
        for ((tries = 0; tries < 300; tries++)); do
            { tr -d '\r' <"$E2E_PKG/setup.log"; } 2>/dev/null | grep -q 'this run waits for its end' &&
                break
            e2e_nap 0.1
        done
        for pid in $(oneinstall_pids_of Setup.exe); do
            tr -d '\0' <"/proc/$pid/cmdline" | grep -q first.log && kill -KILL "$pid"
        done
        for pid in $(oneinstall_pids_of SetupDrv.exe); do kill -KILL "$pid"; done
    ) &
    local killer=$!
    e2e_run /quiet /log 'C:\Pkg\setup.log'
    wait "$killer" "$first" 2>/dev/null || true
    expect_exit 0
    local log
    log=$(tr -d '\r' <"$E2E_PKG/setup.log")
    grep -q 'notice: a launcher ended without letting the install lock go; this run takes it' \
        <<<"$log" && [ "$(grep -c ' start "C:\\Pkg\\XP_x86\\SetupDrv.exe" Silence$' <<<"$log")" = 1 ] ||
        { e2e_fail "the abandoned lock was not taken and the install not made"; sed 's/^/      | /' <<<"$log"; }
    echo "    the holder killed: the waiting launcher ended $E2E_EXIT after $(awk '$2 == "start" { print $1 }' <<<"$log") s"
}

# The README's own /log "%TEMP%\DriverSetup.log" for an account with a long
# name, whose %TEMP% is an 8.3 path: the log is written, the install runs.
scenario_fleetlog_8dot3_path() {
    e2e_scenario fleetlog_8dot3_path
    mkdir -p "$E2E_C/users/Administrator With A Long Name/Temp"
    local short
    printf '@for %%%%I in ("C:\\users\\Administrator With A Long Name\\Temp") do @echo %%%%~sI\r\n' \
        >"$E2E_C/short.bat"
    short=$(wine_ 'C:\windows\system32\cmd.exe' /c 'C:\short.bat' 2>/dev/null | tr -d '\r')
    [[ $short == *~* ]] || { e2e_fail "no 8.3 form of the folder: \"$short\""; return; }
    e2e_run /quiet /log "$short\\DriverSetup.log"
    expect_exit 0
    expect_line 'run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence'
    local written="$E2E_C/users/Administrator With A Long Name/Temp/DriverSetup.log"
    [ -f "$written" ] && tr -d '\r' <"$written" | grep -qE '^ +[0-9]+\.[0-9]{3} exit 0$' ||
        e2e_fail "no whole log in the long-named folder"
    echo "    /quiet /log $short\\DriverSetup.log: exit $E2E_EXIT, the log written"
}

# A log path through a link to another folder is refused (1622, nothing
# started) and leaves nothing behind: the file the run created there is
# deleted through its own handle; a file that was there stays as it was.
scenario_fleetlog_link_leaves_nothing() {
    e2e_scenario fleetlog_link_leaves_nothing
    mkdir -p "$E2E_C/elsewhere"
    ln -s "$E2E_C/elsewhere" "$E2E_PKG/logs"
    e2e_run /quiet /log 'C:\Pkg\logs\setup.log'
    expect_log </dev/null
    expect_exit 1622
    [ ! -e "$E2E_C/elsewhere/setup.log" ] || e2e_fail "a file was left at the link's target"
    printf 'Saldrin setup log\r\n    0.000 exit 0\r\n' >"$E2E_C/elsewhere/old.log"
    cp "$E2E_C/elsewhere/old.log" "$E2E_DIR/old.log"
    e2e_run /quiet /log 'C:\Pkg\logs\old.log'
    expect_log </dev/null
    expect_exit 1622
    cmp -s "$E2E_C/elsewhere/old.log" "$E2E_DIR/old.log" || e2e_fail "the existing file changed"
    echo "    through a link: exit 1622, $(ls "$E2E_C/elsewhere" | tr '\n' ' ')in the target folder"
}

# A quiet run with HotfixMustRebootMessage=1 whose hotfix installer answers
# "already installed" needs no restart: 0, and the log says why no question
# was asked.
scenario_fleet_hotfix_already_installed() {
    e2e_scenario fleet_hotfix_already_installed
    e2e_msu_installer
    e2e_msu fix.msu <<<'exit 2359302'
    e2e_ini <<<$'[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=fix.msu\nHotfixMustRebootMessage=1'
    e2e_await 'hotfix ended 2359302'
    e2e_run /quiet /log 'C:\Pkg\setup.log'
    expect_line 'hotfix C:\Pkg\fix.msu /quiet /norestart'
    expect_exit 0
    local log
    log=$(tr -d '\r' <"$E2E_PKG/setup.log")
    grep -qF 'no failure: fix.msu: the update is already installed' <<<"$log" ||
        e2e_fail "no line for the installer's answer"
    grep -qF 'HotfixMustRebootMessage asks nothing: no hotfix package was installed' <<<"$log" ||
        e2e_fail "no line for the question not asked"
    echo "    HotfixMustRebootMessage=1, installer answered 0x00240006: exit $E2E_EXIT"
}

# Someone at the screen while another launcher installs: the box offers to
# wait or cancel; cancelled, the run changes nothing and ends 1618.
scenario_oneinstall_interactive_cancel() {
    e2e_scenario oneinstall_interactive_cancel
    local first pid
    oneinstall_hold 30000 || true
    first=$ONEINSTALL_HOLDER
    e2e_answer 'Another installation is in progress. Choose OK to wait for it to end, or Cancel to end this setup.=2'
    e2e_run /log 'C:\Pkg\setup.log'
    for pid in $(oneinstall_pids_of Setup.exe) $(oneinstall_pids_of SetupDrv.exe); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    wait "$first" 2>/dev/null || true
    expect_line 'box SetupDrv|Another installation is in progress. Choose OK to wait for it to end, or Cancel to end this setup.|2'
    expect_exit 1618
    # The log of the run begins with it: the holder's program came before.
    expect_no_line 'run C:'
    echo "    another launcher installing: the box offered to wait, Cancel ended the run $E2E_EXIT"
}
