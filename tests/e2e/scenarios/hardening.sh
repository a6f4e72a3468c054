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

# A dialog of another process with the installer dialog's class and
# controls is on the screen the whole wait: only the installer's own dialog
# is clicked, and the decoy keeps waiting.
scenario_auto_confirm_leaves_other_processes_alone() {
    e2e_scenario auto_confirm_leaves_other_processes_alone
    e2e_timed_hotfix $'sleep 1000\nlayout1 2,1' 100 </dev/null
    printf 'layout1 2,1\r\n' >"$E2E_KIT/decoy.msu"
    SALDRIN_TESTKIT_LOG='C:\testkit\decoy.txt' wine_ 'C:\testkit\HotfixInstaller.exe' 'C:\testkit\decoy.msu' \
        >/dev/null 2>&1 &
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        grep -q 'hotfix C:\\testkit\\decoy.msu' "$E2E_KIT/decoy.txt" 2>/dev/null && break
        e2e_nap 0.1
    done
    # Its dialog is up a moment after its first line.
    e2e_nap 0.5
    e2e_await 'clicked layout1 1'
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
hotfix C:\Pkg\fix.msu
clicked layout1 2
clicked layout1 1
EOF_LOG
    expect_exit 0
    grep -q 'hotfix C:\\testkit\\decoy.msu' "$E2E_KIT/decoy.txt" 2>/dev/null || e2e_fail "the decoy never started"
    ! grep -q clicked "$E2E_KIT/decoy.txt" 2>/dev/null || { e2e_fail "the decoy's dialog was clicked"; sed 's/^/      | /' "$E2E_KIT/decoy.txt"; }
}

# The DLLs the launcher's process loads at run time (those after its setup
# program's start: COM and the device enumerator's of the device check, on
# XP), as Wine's load trace names them: a copy of a testkit
# DLL planted beside Setup.exe under each of those names, with Wine told to
# take only a native DLL of that name (else it substitutes its builtin
# wherever the search finds one), is never loaded from there. Against a
# build without the restriction, uxtheme.dll is. The DLLs it imports are mapped before any of its code
# runs and are not planted: the system maps them from System32 itself.
# What no DLL beside the launcher can stand in for: the system's known DLLs
# (mapped from System32 whatever the search), those of Wine's own making
# that its system DLLs load (kernelbase, win32u, ucrtbase: under WOW64 they
# follow COM into the launcher), and programs.
HARDENING_SYSTEM_MAPPED='(ntdll|kernel32|kernelbase|user32|gdi32|win32u|advapi32|sechost|rpcrt4|combase|shell32|shcore|shlwapi|ole32|oleaut32|setupapi|msvcrt|ucrtbase|imm32|msctf|comdlg32|ws2_32|nsi|psapi|normaliz|imagehlp|wldap32|difxapi|clbcatq|coml2|gdiplus)\.dll|.*\.exe'

scenario_planted_dlls_are_not_loaded() {
    e2e_scenario planted_dlls_are_not_loaded
    export WINEDEBUG=+pid,+loaddll
    e2e_run
    expect_exit 0
    local names=() name
    mapfile -t names < <(tr -d '\r' <"$E2E_DIR/wine.err" | awk '
        /trace:loaddll:build_module Loaded L"/ {
            split($0, id, ":"); pid = id[1]
            path = $0; sub(/.*Loaded L"/, "", path); sub(/".*/, "", path)
            n = split(path, part, /\\\\/); base = tolower(part[n])
            if (base == "setup.exe" && launcher == "") launcher = pid
            # Every DLL the launcher imports is mapped before it starts its
            # setup program.
            if (base == "setupdrv.exe") started = 1
            if (pid != launcher) next
            if (started) print base
        }' | sort -u | grep -vxE "$HARDENING_SYSTEM_MAPPED" || true)
    names+=(comctl32.dll uxtheme.dll)
    mapfile -t names < <(printf '%s\n' "${names[@]}" | sort -u)
    local reg="[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]"
    for name in "${names[@]}"; do
        cp "$E2E_KIT/VirtualCapture.dll" "$E2E_PKG/$name"
        reg+=$'\n'"\"${name%.dll}\"=\"native\""
    done
    e2e_reg <<<"$reg"
    echo "    planted beside Setup.exe: ${names[*]}"
    e2e_run
    expect_exit 0
    local loaded
    # Wine writes the path with its backslashes doubled.
    loaded=$(tr -d '\r' <"$E2E_DIR/wine.err" | grep -iF 'trace:loaddll:build_module Loaded L"C:\\Pkg\\' |
        grep -ivE '\.exe" at ' || true)
    [ -z "$loaded" ] || { e2e_fail "a DLL planted beside Setup.exe was loaded:"; sed 's/^/      | /' <<<"$loaded"; }
    grep -q 'trace:loaddll' "$E2E_DIR/wine.err" || e2e_fail "no load trace came"
}

# The package unpacked in C:\dl\a＼..＼..＼pkgA (U+FF3C, the full-width
# backslash): the launcher's ANSI path, C:\dl\a\..\..\pkgA, names the
# package C:\pkgA. Nothing of that one is read or started, nor of this one:
# a box says why, and the status is 1603.
scenario_folder_that_does_not_survive_the_code_page() {
    e2e_scenario folder_that_does_not_survive_the_code_page
    local name=$'a\uFF3C..\uFF3C..\uFF3CpkgA'
    mkdir -p "$E2E_C/dl/$name" "$E2E_C/pkgA/XP_x86"
    mv "$E2E_PKG"/* "$E2E_C/dl/$name/"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_C/pkgA/XP_x86/SetupDrv.exe"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_C/pkgA/Evil.exe"
    printf '[Const]\r\nAnotherAPNum=1\r\nAnotherAPXPx86Exe0=Evil.exe\r\nSetup=Other package\r\n' \
        >"$E2E_C/pkgA/Setting.ini"
    E2E_SETUP="C:\\dl\\$name\\Setup.exe"
    e2e_run
    expect_exit 1603
    ! grep -q '^run ' "$E2E_LOG" || { e2e_fail "a program was started"; sed 's/^/      | /' "$E2E_LOG"; }
    expect_no_line 'Other package'
    grep -q "^box SetupDrv|The name of the folder that holds Setup.exe has characters this system's code page cannot hold" \
        "$E2E_LOG" || { e2e_fail "no box about the folder's name"; sed 's/^/      | /' "$E2E_LOG"; }
}

# The image signed with a throwaway certificate made now (scripts/sign.sh,
# which verifies the signature) runs as the unsigned one does.
scenario_signed_image_runs() {
    e2e_scenario signed_image_runs
    command -v osslsigncode >/dev/null || { e2e_fail "no osslsigncode (scripts/install-deps.sh)"; return 0; }
    "$E2E_ROOT/tests/product/throwaway-cert.sh" "$E2E_DIR/cert"
    rm -f "$E2E_PKG/Setup.exe"
    "$E2E_ROOT/scripts/sign.sh" "$E2E_BUILD/Setup.exe" --pfx "$E2E_DIR/cert/key.pfx" \
        --password-file "$E2E_DIR/cert/password.txt" --ca "$E2E_DIR/cert/cert.pem" \
        --name "Saldrin driver setup" --out "$E2E_PKG/Setup.exe" | sed 's/^/    /'
    cmp -s "$E2E_BUILD/Setup.exe" "$E2E_PKG/Setup.exe" && e2e_fail "the image was not signed"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tool.exe"
    e2e_ini <<<$'[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tool.exe'
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"
run C:\Pkg\Tool.exe | "C:\Pkg\Tool.exe" 0
EOF_LOG
    expect_exit 0
}
