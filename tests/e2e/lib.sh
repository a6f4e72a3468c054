# The end-to-end harness: runs Setup.exe under Wine (the product, or its
# 64-bit build where 32-bit programs cannot run: see e2e_pick_arch), headless,
# in a copy of a fresh prefix per scenario, with the testkit's programs
# standing in for the package's child programs and for the person at the
# screen.
#
# A scenario is a shell function named scenario_<name> in scenarios/*.sh. It
# lays out its package with e2e_ini, e2e_reg and e2e_os, runs e2e_run, and
# checks the shared log and the exit status with the expect_* helpers.

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Whether this machine really runs 32-bit Windows programs: a throwaway win32
# prefix boots and runs a program within the time limits. A 32-bit loader that
# merely starts proves little: where i386 programs reach an emulator through
# binfmt, the loader can print Wine's version and still never boot a prefix.
# Where the kernel refuses i386 programs outright (ENOEXEC) the loader cannot
# even print its version, and the answer comes at once.
e2e_runs_win32() {
    local loader=/usr/lib/wine/wine
    "$loader" --version >/dev/null 2>&1 || return 1
    echo "end-to-end: booting a 32-bit Wine prefix to see whether 32-bit programs run here ..." >&2
    local prefix out="" status=1
    prefix=$(mktemp -d /tmp/saldrin-arch.XXXXXX)
    if env -u WINELOADER WINEPREFIX="$prefix" WINEARCH=win32 \
        timeout -k 5 180 "$loader" wineboot -i >/dev/null 2>&1; then
        out=$(env -u WINELOADER WINEPREFIX="$prefix" \
            timeout -k 5 60 "$loader" cmd /c echo saldrin-win32 2>/dev/null) || true
    fi
    [[ $out == *saldrin-win32* ]] && status=0
    WINEPREFIX=$prefix timeout 30 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    return $status
}

# The Wine the end-to-end tests use, win32 or win64, printed: $E2E_ARCH when
# set, else win32 where this machine runs 32-bit programs (the product itself
# is tested), else win64 (a 64-bit build of the same sources). The scripts that
# choose the builds ask here too, so the build made is the build run.
e2e_host_arch() {
    if [ -n "${E2E_ARCH:-}" ]; then
        case $E2E_ARCH in
        win32 | win64) echo "$E2E_ARCH" ;;
        *) echo "E2E_ARCH is win32 or win64, not \"$E2E_ARCH\"" >&2; return 2 ;;
        esac
    elif e2e_runs_win32; then
        echo win32
    else
        echo win64
    fi
}

# Runs the calling script again inside a headless X display when it has
# none: message boxes and dialogs need one. Call as e2e_headless "$0" "$@".
e2e_headless() {
    [ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
}

# A session of a script of its own: the Wine and the build picked, a work
# folder with a fresh prefix template, both gone when the script exits.
e2e_session() {
    e2e_pick_arch
    E2E_WORK=$(mktemp -d "/tmp/saldrin-$1.XXXXXX")
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$E2E_WORK"' EXIT
    e2e_make_template
}

# Sets the Wine and the build for e2e_host_arch's answer.
e2e_pick_arch() {
    E2E_ARCH=$(e2e_host_arch) || return
    if [ "$E2E_ARCH" = win32 ]; then
        E2E_WINE=/usr/lib/wine/wine
        E2E_BUILD=${E2E_BUILD:-$E2E_ROOT/build/win32}
        unset WINELOADER
    else
        E2E_WINE=/usr/lib/wine/wine64
        E2E_BUILD=${E2E_BUILD:-$E2E_ROOT/build/win64}
        export WINELOADER=$E2E_WINE
    fi
    export WINEARCH=$E2E_ARCH
}

wine_() { "$E2E_WINE" "$@"; }

# The Windows name of a host file, through Wine's Z: drive.
e2e_winpath() { echo "Z:${1//\//\\}"; }

# One fresh prefix per test run; scenarios get hard-linked copies of it, all
# but the registry files (see e2e_scenario).
e2e_make_template() {
    E2E_TEMPLATE=$E2E_WORK/template
    WINEPREFIX=$E2E_TEMPLATE wine_ wineboot -i >/dev/null 2>&1
    local reg=$E2E_WORK/template.reg
    cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine]
"Version"="winxp"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion]
"ProgramFilesDir (x86)"=-
REG
    WINEPREFIX=$E2E_TEMPLATE wine_ regedit /S "$(e2e_winpath "$reg")" >/dev/null 2>&1
    WINEPREFIX=$E2E_TEMPLATE wineserver -w
}

# Starts a scenario: a prefix copy at $E2E_PREFIX with the package at
# C:\Pkg ($E2E_PKG): Setup.exe and a testkit program as every variant's
# SetupDrv.exe. The scenario's own wineserver keeps running until e2e_run.
e2e_scenario() {
    E2E_NAME=$1
    E2E_DIR=$E2E_WORK/$E2E_NAME
    rm -rf "$E2E_DIR"
    mkdir -p "$E2E_DIR"
    cp -al "$E2E_TEMPLATE" "$E2E_DIR/prefix"
    # Wine writes its registry files in place: a link would carry one
    # scenario's registry into the template and every later scenario.
    local reg
    for reg in "$E2E_TEMPLATE"/*.reg; do
        rm "$E2E_DIR/prefix/${reg##*/}"
        cp "$reg" "$E2E_DIR/prefix/"
    done
    export WINEPREFIX=$E2E_DIR/prefix
    E2E_C=$WINEPREFIX/drive_c
    E2E_PKG=$E2E_C/Pkg
    E2E_KIT=$E2E_C/testkit
    mkdir -p "$E2E_PKG" "$E2E_KIT"
    cp "$E2E_BUILD/Setup.exe" "$E2E_PKG/"
    cp "$E2E_BUILD"/testkit/*.exe "$E2E_KIT/"
    cp "$E2E_BUILD"/testkit/*.dll "$E2E_KIT/" 2>/dev/null || true
    local v
    for v in Vista_x64 Vista_x86 XP_x64 XP_x86; do
        mkdir -p "$E2E_PKG/$v"
        cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/$v/SetupDrv.exe"
    done
    E2E_SETUP='C:\Pkg\Setup.exe'
    E2E_ANSWERS=()
    E2E_FAILED=0
    export SALDRIN_TESTKIT_LOG='C:\testkit\log.txt'
    export SALDRIN_TESTKIT_STOP='C:\testkit\stop'
    unset SALDRIN_TESTKIT_EXIT SALDRIN_TESTKIT_SLEEP SALDRIN_TESTKIT_LOG_END SALDRIN_TESTKIT_WINDOWS \
        SALDRIN_TESTKIT_CLOCK
    E2E_AWAIT=()
    E2E_AWAIT_PROGRAMS=()
    wineserver -p
}

# Writes Setting.ini from standard input, with CRLF line ends.
e2e_ini() { sed 's/$/\r/' >"$E2E_PKG/Setting.ini"; }

# Imports registry lines from standard input (REGEDIT4 syntax, no header).
e2e_reg() {
    local reg=$E2E_DIR/seed-$RANDOM.reg
    { echo REGEDIT4; echo; cat; } >"$reg"
    wine_ regedit /S "$(e2e_winpath "$reg")" >/dev/null 2>&1
}

# The version the system reports: xp, vista (SP2), vista-sp0, vista-sp1, win7.
e2e_os() {
    local nt='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion'
    local ctl='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Windows'
    case $1 in
    xp) e2e_reg <<<$'[HKEY_CURRENT_USER\\Software\\Wine]\n"Version"="winxp"' ;;
    vista) e2e_reg <<<$'[HKEY_CURRENT_USER\\Software\\Wine]\n"Version"="vista"' ;;
    win7) e2e_reg <<<$'[HKEY_CURRENT_USER\\Software\\Wine]\n"Version"=-' ;;
    vista-sp0 | vista-sp1)
        local build=6000 csd="" csdnum=0
        if [ "$1" = vista-sp1 ]; then build=6001 csd="Service Pack 1" csdnum=100; fi
        e2e_reg <<EOF
[HKEY_CURRENT_USER\\Software\\Wine]
"Version"=-

[$nt]
"CurrentVersion"="6.0"
"CurrentBuildNumber"="$build"
"CSDVersion"="$csd"

[$ctl]
"CSDVersion"=dword:00000$csdnum
EOF
        ;;
    esac
}

# Makes the system look 64-bit to the launcher.
e2e_x64() {
    e2e_reg <<<$'[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"ProgramFilesDir (x86)"="C:\\\\Program Files (x86)"'
}

# A ".msu" opens with the testkit's hotfix installer, as the system's own
# association would start its installer: the package, then the parameters.
e2e_msu_association() {
    e2e_reg <<'EOF_REG'
[HKEY_CLASSES_ROOT\.msu]
@="Saldrin.TestHotfix"

[HKEY_CLASSES_ROOT\Saldrin.TestHotfix\shell\open\command]
@="\"C:\\testkit\\HotfixInstaller.exe\" \"%1\" %*"
EOF_REG
}

# A hotfix package whose installer plays the script on standard input.
e2e_msu() { sed 's/$/\r/' >"$E2E_PKG/$1"; }

# The package C:\Pkg\fix.msu, whose installer plays the script $1, opened on
# XP x86 with the auto-confirm timer of period $2; more settings on standard
# input.
e2e_timed_hotfix() {
    e2e_msu_association
    e2e_msu fix.msu <<<"$1"
    { printf '[Const]\nAnotherAPNum=1\nAnotherAPXPx86Exe0=fix.msu\nEnableTimer=1\nWaitTimer=%s\n' "$2"; cat; } | e2e_ini
}

# Answers for the message boxes: "text=button id" (default: OK).
e2e_answer() { E2E_ANSWERS+=("$1"); }

# A line that a program the launcher left running (a hotfix installer) must
# have logged before the scenario's Wine session ends; e2e_run waits up to
# 10 s for each ($E2E_AWAIT_TRIES tenths of a second, default 100).
e2e_await() { E2E_AWAIT+=("$1"); }

# A program (its file name) that the launcher may have left running, whose
# every process of this scenario's prefix e2e_run waits up to 5 s to end: what
# it logs is then in the log even when no one knew to await it.
e2e_await_program() { E2E_AWAIT_PROGRAMS+=("$1"); }

# Whether a process of this scenario's prefix runs one of $E2E_AWAIT_PROGRAMS.
e2e_programs_running() {
    local pid program
    for program in "${E2E_AWAIT_PROGRAMS[@]}"; do
        for pid in $(pgrep -f -- "$program" || true); do
            tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
                return 0
        done
    done
    return 1
}

# Runs the launcher with the given arguments while the answerer plays the
# user, then ends the scenario's Wine session; a run still going after
# $E2E_TIMEOUT seconds (default 120) is ended. $E2E_EXIT is the launcher's
# exit code; $E2E_LOG names a copy of the shared log without carriage returns
# and without the starter's exit line.
e2e_run() {
    rm -f "$E2E_KIT/stop" "$E2E_KIT/log.txt"
    wine_ 'C:\testkit\BoxAnswerer.exe' "${E2E_ANSWERS[@]}" >/dev/null 2>&1 &
    local answerer=$!
    set +e
    timeout "${E2E_TIMEOUT:-120}" "$E2E_WINE" 'C:\testkit\Starter.exe' "$E2E_SETUP" "$@" >/dev/null 2>&1
    local status=$?
    set -e
    [ "$status" = 0 ] || echo "    (Wine ended with status $status)"
    # A line awaited twice (a package opened twice) must be there twice.
    local line tries
    local -A awaited=()
    for line in "${E2E_AWAIT[@]}"; do
        awaited[$line]=$((${awaited[$line]:-0} + 1))
        for ((tries = 0; tries < ${E2E_AWAIT_TRIES:-100}; tries++)); do
            [ "$(tr -d '\r' <"$E2E_KIT/log.txt" 2>/dev/null | grep -cxF -- "$line")" -lt \
                "${awaited[$line]}" ] || break
            sleep 0.1
        done
    done
    for ((tries = 0; tries < 50; tries++)); do
        e2e_programs_running || break
        sleep 0.1
    done
    touch "$E2E_KIT/stop"
    wait "$answerer" || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    E2E_LOG=$E2E_DIR/log.txt
    if [ -f "$E2E_KIT/log.txt" ]; then tr -d '\r' <"$E2E_KIT/log.txt" >"$E2E_LOG"; else : >"$E2E_LOG"; fi
    # The starter's record of the exit code is the last line; the checks see
    # it as $E2E_EXIT, the log without it.
    E2E_EXIT=$(sed -n 's/^exit //p' "$E2E_LOG" | tail -n 1)
    sed -i '/^exit /d' "$E2E_LOG"
}

e2e_fail() {
    echo "    FAIL: $*"
    E2E_FAILED=1
}

# The whole log equals standard input.
expect_log() {
    local want
    want=$(cat)
    if [ "$(cat "$E2E_LOG")" != "$want" ]; then
        e2e_fail "log differs"
        diff <(echo "$want") "$E2E_LOG" | sed 's/^/      /' || true
    fi
}

# A line of the log equals the text.
expect_line() { grep -qxF -- "$1" "$E2E_LOG" || { e2e_fail "no line: $1"; sed 's/^/      | /' "$E2E_LOG"; }; }
expect_no_line() { ! grep -qF -- "$1" "$E2E_LOG" || e2e_fail "unexpected: $1"; }
expect_exit() { [ "$E2E_EXIT" = "$1" ] || e2e_fail "exit status $E2E_EXIT, expected $1"; }
