# Start-up: settings, the OS variant and the driver setup program.

XP86='C:\Pkg\XP_x86\SetupDrv.exe'

scenario_default_xp_x86() {
    e2e_scenario default_xp_x86
    e2e_run
    expect_log <<<"run $XP86 | \"$XP86\""
    expect_exit 0
}

scenario_silent_from_the_command_line() {
    e2e_scenario silent_from_the_command_line
    e2e_ini <<<$'[Const]\nSilenceMode=0'
    e2e_run SILENCE
    expect_log <<<"run $XP86 | \"$XP86\" Silence"
}

scenario_silent_from_the_settings() {
    e2e_scenario silent_from_the_settings
    e2e_ini <<<$'[Const]\nSilenceMode=2'
    e2e_run
    expect_log <<<"run $XP86 | \"$XP86\" Silence"
}

scenario_no_setup_path() {
    e2e_scenario no_setup_path
    e2e_ini <<<$'[Const]\nSetupXPx86Path=\nSetup=Driver Setup'
    e2e_run
    expect_log <<<"box Driver Setup|The driver of this version does not support this operating system.|1"
    expect_exit 1633
}

scenario_create_process_failed() {
    e2e_scenario create_process_failed
    rm "$E2E_PKG/XP_x86/SetupDrv.exe"
    e2e_ini <<<$'[Const]\nSetup=Driver Setup'
    e2e_run
    expect_log <<<"box Driver Setup|CreateProcess failed.|1"
    expect_exit 1603
}

scenario_vista_x64_variant() {
    e2e_scenario vista_x64_variant
    e2e_os vista
    e2e_x64
    e2e_ini <<<$'[Const]\nSetupVistax64Exe=Setup64.exe'
    mv "$E2E_PKG/Vista_x64/SetupDrv.exe" "$E2E_PKG/Vista_x64/Setup64.exe"
    e2e_run
    expect_log <<<'run C:\Pkg\Vista_x64\Setup64.exe | "C:\Pkg\Vista_x64\Setup64.exe"'
}

scenario_finish_install_gate() {
    local value
    for value in 1 0; do
        e2e_scenario "finish_install_gate_$value"
        e2e_ini <<<$'[Const]\nCheckFinishInstall=1\nMustRePlugin=1'
        e2e_reg <<<$'[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"FinishInstall"=dword:0000000'"$value"
        e2e_run
        if [ "$value" = 1 ]; then
            expect_log <<<"run $XP86 | \"$XP86\""$'\n'"box SetupDrv|Please Re-Plugin the USB device on your computer.|1"
        else
            expect_log <<<"run $XP86 | \"$XP86\""
        fi
    done
}

# A blank in the package's folder must not let the system start a program
# named after the folder's first word.
scenario_blank_in_the_package_folder() {
    e2e_scenario blank_in_the_package_folder
    mv "$E2E_PKG" "$E2E_C/Driver Package"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_C/Driver.exe"
    E2E_SETUP='C:\Driver Package\Setup.exe'
    e2e_run silence
    expect_log <<<'run C:\Driver Package\XP_x86\SetupDrv.exe | "C:\Driver Package\XP_x86\SetupDrv.exe" Silence'
}

scenario_renamed_launcher_and_exit_code() {
    e2e_scenario renamed_launcher_and_exit_code
    mv "$E2E_PKG/Setup.exe" "$E2E_PKG/Install.exe"
    E2E_SETUP='C:\Pkg\Install.exe'
    export SALDRIN_TESTKIT_EXIT=3010
    e2e_run
    expect_log <<<"run $XP86 | \"$XP86\""
    expect_exit 3010
}

# A settings file of 10 MB of binary noise gives the defaults; one cut off in
# the middle of a value gives that value as far as it goes. Neither crashes
# the launcher or makes it hang.
scenario_bad_settings_files() {
    e2e_scenario bad_settings_files
    { printf 'x\r\n'; head -c 10485760 /dev/urandom | tr -d '[]=' ; } >"$E2E_PKG/Setting.ini"
    e2e_run
    expect_log <<<"run $XP86 | \"$XP86\""
    expect_exit 0

    e2e_scenario bad_settings_files_truncated
    printf '[Const]\r\nSetup=Cut Capti' >"$E2E_PKG/Setting.ini"
    rm "$E2E_PKG/XP_x86/SetupDrv.exe"
    e2e_run
    expect_log <<<"box Cut Capti|CreateProcess failed.|1"
}

# A program text that carries an argument starts the program with it.
scenario_setup_text_with_an_argument() {
    e2e_scenario setup_text_with_an_argument
    e2e_ini <<<$'[Const]\nSetupXPx86Exe=SetupDrv.exe /S'
    e2e_run silence
    expect_log <<<"run $XP86 | \"$XP86\" /S Silence"
    expect_exit 0
}

# The ARM64 keys name a program that only an ARM64 machine runs. Wine has
# IsWow64Process2 and answers a machine that is not ARM64: there the x64
# program runs, and the transcript reads as it would without the keys.
scenario_arm64_keys_without_arm64() {
    e2e_scenario arm64_keys_without_arm64
    e2e_os win7
    e2e_x64
    mkdir -p "$E2E_PKG/Vista_ARM64"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Vista_ARM64/SetupArm.exe"
    e2e_ini <<<$'[Const]\nSetupVistaARM64Path=Vista_ARM64\nSetupVistaARM64Exe=SetupArm.exe'
    e2e_run /log 'C:\Pkg\setup.log'
    expect_log <<<'run C:\Pkg\Vista_x64\SetupDrv.exe | "C:\Pkg\Vista_x64\SetupDrv.exe"'
    expect_exit 0
    local transcript
    transcript=$(tr -d '\r' <"$E2E_PKG/setup.log")
    grep -qF 'variant Vista_x64' <<<"$transcript" || e2e_fail "no variant line in the transcript"
    if grep -qF 'for ARM64' <<<"$transcript"; then
        e2e_fail "the transcript tells of an ARM64 machine"
    fi
}
