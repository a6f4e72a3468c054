# Companion programs, hotfix packages opened through the shell, the
# completion dialog's auto-confirm and its restart question.

scenario_companions_one_after_another() {
    e2e_scenario companions_one_after_another
    mkdir -p "$E2E_PKG/AP"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/AP/Tool.exe"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Second.exe"
    e2e_ini <<'EOF_INI'
[Const]
AnotherAPNum=3
AnotherAPXPx86Exe0=AP\Tool.exe
AnotherAPXPx86Exe2=Second.exe
AnotherAPXPx64Exe1=Other.exe
LaunchAnotherAPParam=7 x
EOF_INI
    export SALDRIN_TESTKIT_SLEEP=300 SALDRIN_TESTKIT_LOG_END=1
    e2e_run silence
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe" Silence
end C:\Pkg\XP_x86\SetupDrv.exe
run C:\Pkg\AP\Tool.exe | "C:\Pkg\AP\Tool.exe" 7 x Silence
end C:\Pkg\AP\Tool.exe
run C:\Pkg\Second.exe | "C:\Pkg\Second.exe" 7 x Silence
end C:\Pkg\Second.exe
EOF_LOG
    expect_exit 0
}

# With HotfixSilenceMode the installer raises no dialog; the launcher's
# hidden wait ends when the installer has ended.
scenario_hotfix_quiet_through_the_shell() {
    e2e_scenario hotfix_quiet_through_the_shell
    e2e_timed_hotfix 'layout2 1' 100 <<<'HotfixSilenceMode=1'
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
hotfix C:\Pkg\fix.msu /quiet /norestart
EOF_LOG
    expect_exit 0
}

# On Vista SP1 packages are skipped; programs of the same list still run.
scenario_vista_sp1_skips_packages() {
    e2e_scenario vista_sp1_skips_packages
    e2e_os vista-sp1
    e2e_msu_installer
    e2e_msu fix.msu <<<''
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tool.exe"
    e2e_ini <<'EOF_INI'
[Const]
AnotherAPNum=2
AnotherAPVistax86Exe0=fix.msu
AnotherAPVistax86Exe1=Tool.exe
EnableTimer=1
EOF_INI
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\Vista_x86\SetupDrv.exe | "C:\Pkg\Vista_x86\SetupDrv.exe"
run C:\Pkg\Tool.exe | "C:\Pkg\Tool.exe" 0
EOF_LOG
    expect_exit 0
}

# The first dialog has button 1 before button 2: only 1 is clicked and the
# wait goes on; the second dialog's inner button 1 ends it.
scenario_auto_confirm_both_layouts() {
    e2e_scenario auto_confirm_both_layouts
    e2e_timed_hotfix $'layout1 1,2\nlayout2 2,1' 200 </dev/null
    e2e_await 'clicked layout2 1'
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
hotfix C:\Pkg\fix.msu
clicked layout1 1
clicked layout2 1
EOF_LOG
    expect_exit 0
}

# Button 2 before button 1: both are clicked at the shortest period the
# system gives (WaitTimer 0), and the click on 2 ends the wait.
scenario_auto_confirm_ending_click() {
    e2e_scenario auto_confirm_ending_click
    e2e_timed_hotfix 'layout1 2,1' 0 </dev/null
    e2e_await 'clicked layout1 1'
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
hotfix C:\Pkg\fix.msu
clicked layout1 2
clicked layout1 1
EOF_LOG
    expect_exit 0
}

# The confirmation that ends the wait brings the restart question, answered
# Cancel: no test machine is ever asked to restart.
scenario_restart_question_after_auto_confirm() {
    e2e_scenario restart_question_after_auto_confirm
    e2e_timed_hotfix 'layout2 1' 100 <<<'HotfixMustRebootMessage=1'
    e2e_answer 'Please Reboot your computer.=2'
    e2e_await 'clicked layout2 1'
    e2e_run
    expect_line 'hotfix C:\Pkg\fix.msu'
    expect_line 'clicked layout2 1'
    expect_line 'box SetupDrv|Please Reboot your computer.|2'
    expect_exit 3010
}

# A companion text without an extension starts the ".exe" of that name.
scenario_companion_text_without_an_extension() {
    e2e_scenario companion_text_without_an_extension
    mkdir -p "$E2E_PKG/Tools"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tools/Tool.exe"
    e2e_ini <<<$'[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool /x'
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
run C:\Pkg\Tools\Tool.exe | "C:\Pkg\Tools\Tool.exe" /x 0
EOF_LOG
    expect_exit 0
}

# The installer hands its work to a copy of itself and ends at once; after
# its first dialog the copy hands off again, to a grandchild of the
# installer. Every dialog is confirmed, and the restart question comes only
# after the last process of the tree has ended. Prints how long after that
# end the question came.
scenario_hotfix_hand_off() {
    e2e_scenario hotfix_hand_off
    e2e_timed_hotfix $'handoff\nlayout1 1,2\nsleep 500\nhandoff\nsleep 300\nlayout1 1,2\nsleep 1000' \
        100 <<<'HotfixMustRebootMessage=1'
    e2e_answer 'Please Reboot your computer.=2'
    e2e_await 'hotfix copy 2 ended'
    export SALDRIN_TESTKIT_CLOCK='C:\testkit\clock.txt'
    e2e_run
    unset SALDRIN_TESTKIT_CLOCK
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
hotfix C:\Pkg\fix.msu
hotfix hands off to copy 1
clicked layout1 1
hotfix hands off to copy 2
hotfix copy 1 ended
clicked layout1 1
hotfix copy 2 ended
box SetupDrv|Please Reboot your computer.|2
EOF_LOG
    expect_exit 3010
    tr -d '\r' <"$E2E_KIT/clock.txt" | awk '
        / hotfix copy 2 ended$/ { ended = $1 }
        / box SetupDrv\|Please Reboot your computer\.\|2$/ { asked = $1 }
        END { if (ended && asked) printf "    restart question %d ms after the last installer process ended\n", asked - ended }'
}
