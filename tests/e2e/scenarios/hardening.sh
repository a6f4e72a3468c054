# An elevated launcher that trusts only its own package: program texts that
# lead out of it, the folder its children start in.

# Every program text leaves the package (a '..' above it, a drive, a
# server, a device path, a stream, the \\?\ form): nothing is started, each
# gets the box of a program that cannot be started, and the log says why.
scenario_program_texts_leaving_the_package() {
    e2e_scenario program_texts_leaving_the_package
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tool.exe"
    e2e_ini <<'EOF_INI'
[Const]
SetupXPx86Path=..\windows\system32
SetupXPx86Exe=cmd.exe /c echo x>C:\pwned.txt
AnotherAPNum=5
AnotherAPXPx86Exe0=C:\windows\system32\cmd.exe /c echo x>C:\pwned.txt
AnotherAPXPx86Exe1=\\localhost\C$\Pkg\Tool.exe
AnotherAPXPx86Exe2=\\.\C:\Pkg\Tool.exe
AnotherAPXPx86Exe3=Tool.exe:stream
AnotherAPXPx86Exe4=\\?\C:\Pkg\Tool.exe
EOF_INI
    e2e_run /log 'C:\Pkg\setup.log'
    expect_exit 1603
    [ ! -e "$E2E_C/pwned.txt" ] || e2e_fail "C:\\pwned.txt was written"
    expect_no_line 'run '
    local boxes
    boxes=$(grep -cxF 'box SetupDrv|CreateProcess failed.|1' "$E2E_LOG" || true)
    [ "$boxes" = 6 ] || e2e_fail "$boxes boxes \"CreateProcess failed.\", expected 6"
    local refused
    refused=$(tr -d '\r' <"$E2E_PKG/setup.log" | grep -c 'not started: .*: it leads out of the package folder' || true)
    [ "$refused" = 6 ] || { e2e_fail "$refused programs refused as outside the package, expected 6"; tr -d '\r' <"$E2E_PKG/setup.log" | sed 's/^/      | /'; }
}

# Started from C:\windows\system32, as a script or a service starts it, the
# launcher starts its programs in the package folder, and its log says so.
scenario_programs_start_in_the_package_folder() {
    e2e_scenario programs_start_in_the_package_folder
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tool.exe"
    e2e_ini <<<$'[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tool.exe'
    export SALDRIN_TESTKIT_START_IN='C:\windows\system32' SALDRIN_TESTKIT_LOG_CWD=1
    e2e_run /log 'C:\Pkg\setup.log'
    expect_exit 0
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
cwd C:\Pkg
run C:\Pkg\Tool.exe | "C:\Pkg\Tool.exe" 0
cwd C:\Pkg
EOF_LOG
    local header
    header=$(tr -d '\r' <"$E2E_PKG/setup.log")
    grep -qixF 'current folder: C:\windows\system32' <<<"$header" || e2e_fail "no line: current folder: C:\\windows\\system32"
    grep -qxF 'programs start in: C:\Pkg' <<<"$header" || e2e_fail "no line: programs start in: C:\\Pkg"
}
