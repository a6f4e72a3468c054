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
# No Mono or Gecko installers, and no desktop menus and file associations
# written for the host (winemenubuilder): none of it is the launcher's.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

source "$E2E_ROOT/tests/python.sh"

# Sleeps for $1 seconds without starting a process: the harness polls many
# times a second, and each sleep(1) would cost a fork and an exec, which
# add up to minutes of CPU on a virtual machine. A read that no one answers
# times out instead, on a pipe that this shell holds both ends of.
e2e_nap() {
    [ -n "${E2E_NAP_FD:-}" ] || exec {E2E_NAP_FD}<> <(:)
    read -rt "$1" -u "$E2E_NAP_FD" _ || true
}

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

# The Wine the end-to-end tests use, printed: win32 (the 32-bit build in a
# 32-bit prefix), wow64 (the 32-bit build in a 64-bit prefix, as most people
# run it: under WOW64) or win64 (the 64-bit build in a 64-bit prefix).
# $E2E_ARCH when set, else win32 where this machine runs 32-bit programs (the
# product itself is tested), else win64 (a 64-bit build of the same sources).
# The scripts that choose the builds ask here too, so the build made is the
# build run.
e2e_host_arch() {
    if [ -n "${E2E_ARCH:-}" ]; then
        case $E2E_ARCH in
        win32 | wow64 | win64) echo "$E2E_ARCH" ;;
        *) echo "E2E_ARCH is win32, wow64 or win64, not \"$E2E_ARCH\"" >&2; return 2 ;;
        esac
    elif e2e_runs_win32; then
        echo win32
    else
        echo win64
    fi
}

# Why the end-to-end tests use the Wine $E2E_ARCH, for the output.
e2e_arch_why() {
    if [ -n "${E2E_ARCH_WHY:-}" ]; then
        echo "$E2E_ARCH_WHY"
    elif [ "$E2E_ARCH" = win32 ]; then
        echo "a 32-bit Wine prefix boots here: the shipped 32-bit Setup.exe runs"
    elif [ "$E2E_ARCH" = wow64 ]; then
        echo "the shipped 32-bit Setup.exe runs under WOW64 in a 64-bit prefix"
    else
        echo "32-bit Windows programs do not run on this machine: the 64-bit build of the same sources runs"
    fi
}

# Runs the calling script again inside a headless X display when it has
# none: message boxes and dialogs need one. Call as e2e_headless "$0" "$@".
e2e_headless() {
    [ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1024x1280x24" "$@"
}

# Runs the calling script again under tini as a subreaper, unless it already
# runs under one. Call as e2e_reaper "$0" "$@". Wine's processes outlive their
# parents, and a process that has ended stays a zombie until the one that
# adopted it reaps it. The server ending a session waits until none of its
# processes is left, and counts a zombie as one: where the machine's first
# process reaps orphans late (this kind of virtual machine's does), every
# session's end waited out the server's half second, and every "wineserver
# -k" a quarter second more. The subreaper reaps them at once.
e2e_reaper() {
    [ -z "${E2E_REAPER:-}" ] || return 0
    if ! command -v tini >/dev/null; then
        echo "end-to-end: no tini (scripts/install-deps.sh installs it): each Wine session's end waits longer" >&2
        return 0
    fi
    export E2E_REAPER=$$
    exec tini -s -- "$BASH" "$@"
}

# A session of a script of its own: the Wine and the build picked, a work
# folder with a fresh prefix template, all gone when the script exits.
e2e_session() {
    e2e_pick_arch
    e2e_work "$1"
    e2e_make_template
}

# The work folder of this run ($E2E_WORK), with its owner recorded, so that
# a later run clears it should this one be killed; on exit every Wine
# process of its prefixes and every X server it started end, and it goes.
e2e_work() {
    e2e_clear_leftovers
    E2E_WORK=$(mktemp -d "/tmp/saldrin-$1.XXXXXX")
    echo "$$ $(e2e_start_time $$)" >"$E2E_WORK/owner"
    trap e2e_end EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
}

# Every process the harness started ends before its Wine processes and its
# folder go: a scenario's subshell whose session was ended would otherwise go
# on, and start Wine again in the removed folder, which makes a new prefix
# there and loads the machine for minutes.
e2e_end() {
    e2e_end_descendants
    e2e_kill_wine "$E2E_WORK"
    e2e_kill_displays "$E2E_WORK"
    rm -rf "$E2E_WORK"
}

# Ends (SIGKILL) every descendant of this harness but its X servers, which
# e2e_kill_displays ends so that their display locks go with them. Under the
# harness's own subreaper (e2e_reaper: the parent of this shell) the orphans
# of ended processes are its children, so the tree is taken from there. Each
# process found is stopped first, so that none starts another unseen; the
# tree is read again until nothing new is found.
e2e_end_descendants() {
    local root=$$ self=$BASHPID pid ppid p round found
    [ -z "${E2E_REAPER:-}" ] || [ "$PPID" != "$E2E_REAPER" ] || root=$E2E_REAPER
    local -A parent=() kept=() stopped=()
    if [ -n "${E2E_WORK:-}" ] && [ -f "$E2E_WORK/xvfb" ]; then
        while read -r pid _; do kept[$pid]=1; done <"$E2E_WORK/xvfb"
    fi
    for ((round = 0; round < 50; round++)); do
        parent=()
        while read -r pid ppid; do parent[$pid]=$ppid; done < <(ps -e -o pid=,ppid=)
        # This shell and those above it, up to the root, go on.
        kept[$self]=1
        for ((p = self; p > 1 && p != root; )); do
            kept[$p]=1
            p=${parent[$p]:-0}
        done
        found=""
        for pid in "${!parent[@]}"; do
            [ -z "${kept[$pid]:-}" ] && [ -z "${stopped[$pid]:-}" ] || continue
            # Below this shell, or else below the root and nothing kept.
            for ((p = ${parent[$pid]}; p > 1 && p != root && p != self; p = ${parent[$p]:-0})); do
                [ -z "${kept[$p]:-}" ] || break
            done
            [ "$p" = "$root" ] || [ "$p" = "$self" ] || continue
            kill -STOP "$pid" 2>/dev/null || true
            stopped[$pid]=1
            found=1
        done
        [ -n "$found" ] || break
    done
    for pid in "${!stopped[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}

# When the process $1 started (clock ticks since boot): a pid alone may be
# reused by then.
e2e_start_time() { awk '{ print $22 }' "/proc/$1/stat" 2>/dev/null || true; }

# Work folders whose run was killed (its owner no longer runs): their Wine
# processes and X servers end and the folders go, and the output says so.
# Folders without an owner file are not this harness's to clear.
e2e_clear_leftovers() {
    local dir pid started
    for dir in /tmp/saldrin-*.*/; do
        dir=${dir%/}
        [ -f "$dir/owner" ] || continue
        read -r pid started <"$dir/owner" || continue
        [ "$(e2e_start_time "$pid")" != "$started" ] || continue
        echo "end-to-end: clearing $dir, left by a run that was killed (pid $pid)" >&2
        e2e_kill_wine "$dir"
        e2e_kill_displays "$dir"
        rm -rf "$dir"
    done
}

# Ends (SIGKILL) every Wine process, its wineserver too, whose prefix lies in
# the folder $1; with a second argument, only those on the X display $2.
# They are found by what they inherited: WINEPREFIX (and DISPLAY).
e2e_kill_wine() {
    local folder=$1 display=${2:-} envs=() exes=() line
    mapfile -t envs < <(grep -lazE "^WINEPREFIX=${folder//./\\.}(/|$)" /proc/[0-9]*/environ 2>/dev/null)
    [ ${#envs[@]} -eq 0 ] || [ -z "$display" ] ||
        mapfile -t envs < <(grep -lazxF "DISPLAY=$display" "${envs[@]}" 2>/dev/null)
    [ ${#envs[@]} -gt 0 ] || return 0
    # One stat for all: "/proc/PID/exe -> program" a line, of those still there.
    mapfile -t exes < <(stat -c '%N' "${envs[@]/%environ/exe}" 2>/dev/null)
    for line in "${exes[@]}"; do
        [[ $line =~ ^.?/proc/([0-9]+)/exe.?\ -\>\ .?/usr/lib/wine/ ]] || continue
        kill -KILL "${BASH_REMATCH[1]}" 2>/dev/null || true
    done
}

# Starts a headless X server on a display that the server itself finds free
# (one taken, or locked by a run that was killed, is passed over), sets
# DISPLAY and records the server for e2e_kill_displays.
e2e_display() {
    local out=$E2E_WORK/display.$BASHPID.$RANDOM pid tries number=""
    Xvfb -displayfd 3 -screen 0 1024x1280x24 -nolisten tcp 3>"$out" >/dev/null 2>&1 &
    pid=$!
    echo "$pid $(e2e_start_time "$pid")" >>"$E2E_WORK/xvfb"
    for ((tries = 0; tries < 300; tries++)); do
        number=$(cat "$out" 2>/dev/null)
        [[ $number =~ ^[0-9]+$ ]] && break
        number=""
        kill -0 "$pid" 2>/dev/null || break
        e2e_nap 0.1
    done
    if [ -z "$number" ]; then
        echo "end-to-end: no X display: Xvfb did not start within 30 s" >&2
        kill -KILL "$pid" 2>/dev/null || true
        return 1
    fi
    export DISPLAY=:$number
}

# Ends the X servers recorded in the folder $1 (their display locks go with
# them).
e2e_kill_displays() {
    local pid started
    [ -f "$1/xvfb" ] || return 0
    while read -r pid started; do
        [ "$(e2e_start_time "$pid")" = "$started" ] || continue
        kill -TERM "$pid" 2>/dev/null || true
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$pid" 2>/dev/null || break
            e2e_nap 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done <"$1/xvfb"
}

# Sets the Wine and the build for e2e_host_arch's answer.
e2e_pick_arch() {
    [ -n "${E2E_ARCH_WHY:-}" ] || [ -z "${E2E_ARCH:-}" ] || export E2E_ARCH_WHY="E2E_ARCH=$E2E_ARCH"
    E2E_ARCH=$(e2e_host_arch) || return
    # The reason goes with the answer: a later call finds both.
    E2E_ARCH_WHY=$(e2e_arch_why)
    export E2E_ARCH_WHY
    case $E2E_ARCH in
    win32)
        E2E_WINE=/usr/lib/wine/wine
        E2E_BUILD=${E2E_BUILD:-$E2E_ROOT/build/win32}
        unset WINELOADER
        export WINEARCH=win32
        ;;
    *)
        # The 64-bit loader boots the prefix and runs its 64-bit tools; a
        # 32-bit program it is given it hands to the 32-bit loader.
        E2E_WINE=/usr/lib/wine/wine64
        E2E_BUILD=${E2E_BUILD:-$E2E_ROOT/build/$([ "$E2E_ARCH" = wow64 ] && echo win32 || echo win64)}
        export WINELOADER=$E2E_WINE WINEARCH=win64
        ;;
    esac
}

wine_() { "$E2E_WINE" "$@"; }

# The Windows name of a host file, through Wine's Z: drive.
e2e_winpath() { echo "Z:${1//\//\\}"; }

# One fresh prefix per test run; scenarios get hard-linked copies of it, all
# but the registry files (see e2e_scenario).
e2e_make_template() {
    E2E_TEMPLATE=$E2E_WORK/template
    WINEPREFIX=$E2E_TEMPLATE wine_ wineboot -i >/dev/null 2>&1
    e2e_wine_fonts "$E2E_TEMPLATE"
    # Without a 64-bit prefix the WOW64 lane would prove nothing of WOW64.
    if [ "$E2E_ARCH" = wow64 ] && [ ! -d "$E2E_TEMPLATE/drive_c/windows/syswow64" ]; then
        echo "end-to-end: the prefix has no SysWOW64: it is no 64-bit prefix (is wine64 installed?)" >&2
        return 1
    fi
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
    local regedit
    for regedit in $(e2e_regedits); do
        WINEPREFIX=$E2E_TEMPLATE wine_ "$regedit" /S "$(e2e_winpath "$reg")" >/dev/null 2>&1
    done
    WINEPREFIX=$E2E_TEMPLATE wineserver -w
}

# Puts Wine's own TrueType fonts into the prefix's font folder ($1). Debian's
# Wine serves its bitmap fonts from its data folder, but finds its TrueType
# ones (Marlett, Tahoma, ...) neither there nor through fontconfig: without
# Marlett every caption button is drawn as its letter in a text font (the
# close button an "r"), and without Tahoma boxes take another message font.
# The system's own font folder is where Windows keeps them too.
e2e_wine_fonts() {
    local dir font found=""
    for dir in /usr/share/wine/fonts /usr/local/share/wine/fonts; do
        for font in "$dir"/*.ttf; do
            [ -e "$font" ] || continue
            found=1
            [ -e "$1/drive_c/windows/Fonts/${font##*/}" ] || cp "$font" "$1/drive_c/windows/Fonts/"
        done
        [ -z "$found" ] || return 0
    done
    echo "end-to-end: no Wine TrueType fonts in /usr/share/wine/fonts (install fonts-wine): the pictures and the boxes' sizes would be wrong" >&2
    return 1
}

# The registry editors that write what the launcher reads, one a line: the
# system's own, and under WOW64 the 32-bit one first, whose registry view is
# the launcher's (HKLM\Software\Wow6432Node where it opens HKLM\Software).
# A system value that 64-bit Windows keeps in both views takes both.
e2e_regedits() {
    [ "$E2E_ARCH" != wow64 ] || echo 'C:\windows\syswow64\regedit.exe'
    echo 'C:\windows\regedit.exe'
}

# Starts a scenario: a prefix copy at $E2E_PREFIX with the package at
# C:\Pkg ($E2E_PKG): Setup.exe and a testkit program as every variant's
# SetupDrv.exe. The scenario's own wineserver keeps running until e2e_run.
e2e_scenario() {
    E2E_NAME=$1
    E2E_DIR=$E2E_WORK/$E2E_NAME
    [ ! -e "$E2E_DIR" ] || rm -rf "$E2E_DIR"
    mkdir -p "$E2E_DIR"
    [ -z "${E2E_SCENARIO_DIRS:-}" ] || echo "$E2E_DIR" >>"$E2E_SCENARIO_DIRS"
    cp -al "$E2E_TEMPLATE" "$E2E_DIR/prefix"
    # Wine writes its registry files in place: a link would carry one
    # scenario's registry into the template and every later scenario.
    cp --remove-destination "$E2E_TEMPLATE"/*.reg "$E2E_DIR/prefix/"
    export WINEPREFIX=$E2E_DIR/prefix
    E2E_C=$WINEPREFIX/drive_c
    E2E_PKG=$E2E_C/Pkg
    E2E_KIT=$E2E_C/testkit
    local v variants=(Vista_x64 Vista_x86 XP_x64 XP_x86)
    mkdir -p "$E2E_KIT" "${variants[@]/#/$E2E_PKG/}"
    cp "$E2E_BUILD/Setup.exe" "$E2E_PKG/"
    cp "$E2E_BUILD"/testkit/*.exe "$E2E_BUILD"/testkit/*.dll "$E2E_KIT/"
    for v in "${variants[@]}"; do
        cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/$v/SetupDrv.exe"
    done
    E2E_SETUP='C:\Pkg\Setup.exe'
    E2E_ANSWERS=()
    E2E_FAILED=0
    export SALDRIN_TESTKIT_LOG='C:\testkit\log.txt'
    export SALDRIN_TESTKIT_STOP='C:\testkit\stop'
    unset SALDRIN_TESTKIT_EXIT SALDRIN_TESTKIT_SLEEP SALDRIN_TESTKIT_LOG_END SALDRIN_TESTKIT_WINDOWS \
        SALDRIN_TESTKIT_LOG_CWD SALDRIN_TESTKIT_START_IN \
        SALDRIN_TESTKIT_CLOCK
    E2E_AWAIT=()
    E2E_AWAIT_PROGRAMS=()
    wineserver -p
}

# Removes the scenario folder $1 once its scenario has ended, its Wine
# processes first: a run keeps only its template, so that where the work
# folder's disk is small (the guest's) a long run does not fill it.
e2e_scenario_clear() {
    e2e_kill_wine "$1"
    rm -rf "$1"
}

# Writes Setting.ini from standard input, with CRLF line ends.
e2e_ini() { sed 's/$/\r/' >"$E2E_PKG/Setting.ini"; }

# Imports registry lines from standard input (REGEDIT4 syntax, no header)
# in the view of the launcher: under WOW64 the 32-bit view, where a 32-bit
# program's HKLM\Software is HKLM\Software\Wow6432Node; with --both-views,
# in the 64-bit view too, as 64-bit Windows keeps its own values in both.
# Wine runs a program named without its path through start.exe: one Wine
# process more, each of which costs a tenth of a CPU-second.
e2e_reg() {
    local reg=$E2E_DIR/seed-$RANDOM.reg regedit
    { echo REGEDIT4; echo; cat; } >"$reg"
    for regedit in $(e2e_regedits); do
        wine_ "$regedit" /S "$(e2e_winpath "$reg")" >/dev/null 2>&1
        [ "${1:-}" = --both-views ] || break
    done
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
        e2e_reg --both-views <<EOF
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
    e2e_reg --both-views <<<$'[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"ProgramFilesDir (x86)"="C:\\\\Program Files (x86)"'
}

# The testkit's hotfix installer stands in for the system's own, which the
# launcher starts by its full path (System32\wusa.exe; no file association
# is consulted): a copy over Wine's builtin, which Wine is told to leave
# alone. The prefix's files are links to the template's: the link goes
# first, never the file it shares.
e2e_msu_installer() {
    e2e_msu_installer_file
    e2e_reg <<<$'[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\n"wusa.exe"="native"'
}

# The file alone, for a scenario that seeds the override with its own lines.
# In a 64-bit prefix it goes in SysWOW64 too: the testkit's installer is a
# 32-bit program, which finds its own file (to hand off to a copy) through
# the redirection of System32; the system's own there is a 64-bit one.
e2e_msu_installer_file() {
    local folder
    for folder in system32 syswow64; do
        [ -d "$E2E_C/windows/$folder" ] || continue
        rm -f "$E2E_C/windows/$folder/wusa.exe"
        cp "$E2E_KIT/HotfixInstaller.exe" "$E2E_C/windows/$folder/wusa.exe"
    done
}

# A system without the installer of .msu packages, as XP is: none in either
# system folder of a 64-bit prefix.
e2e_no_msu_installer() { rm -f "$E2E_C/windows/system32/wusa.exe" "$E2E_C/windows/syswow64/wusa.exe"; }

# A hotfix package whose installer plays the script on standard input.
e2e_msu() { sed 's/$/\r/' >"$E2E_PKG/$1"; }

# The package C:\Pkg\fix.msu, whose installer plays the script $1, opened on
# XP x86 with the auto-confirm timer of period $2; more settings on standard
# input.
e2e_timed_hotfix() {
    e2e_msu_installer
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
    local program
    for program in "${E2E_AWAIT_PROGRAMS[@]}"; do
        ! e2e_prefix_runs -f -- "$program" || return 0
    done
    return 1
}

# Whether one of the processes that pgrep finds with the arguments given
# belongs to this scenario's prefix.
e2e_prefix_runs() {
    local pids=()
    mapfile -t pids < <(pgrep "$@")
    [ ${#pids[@]} -gt 0 ] || return 1
    pids=("${pids[@]/#//proc/}")
    grep -qazxF "WINEPREFIX=$WINEPREFIX" "${pids[@]/%//environ}" 2>/dev/null
}

# Sets $E2E_COUNT to how many lines of the testkit's log are $1, carriage
# returns aside (0 while there is no log).
e2e_count_lines() {
    local lines=() line
    E2E_COUNT=0
    mapfile -t lines 2>/dev/null <"$E2E_KIT/log.txt" || return 0
    for line in "${lines[@]}"; do
        [ "${line%$'\r'}" != "$1" ] || E2E_COUNT=$((E2E_COUNT + 1))
    done
}

# Runs the launcher with the given arguments while the answerer plays the
# user, then ends the scenario's Wine session. $E2E_EXIT is the launcher's
# exit code; $E2E_LOG names a copy of the shared log without carriage returns
# and without the starter's exit line.
#
# A run ends in a time-out of one of two kinds. Where Wine has not started
# the launcher within $E2E_START_LIMIT seconds (default 60, 240 in the
# emulated guest: no process of it seen, no line logged by it or its
# programs), the run says nothing of the launcher and is made once more.
# Where the launcher or a program of it still runs $E2E_TIMEOUT seconds
# (default 120, 360 in the guest) after the launcher started, the
# scenario fails with the backtrace of every thread of every Windows process
# of the session. A starter whose CreateProcess of the launcher failed (Wine
# sometimes fails to start a process) is run once more too.
e2e_run() {
    local attempt
    for attempt in 1 2; do
        e2e_run_once "$@"
        [ "$E2E_RUN_END" = not-started ] && [ "$attempt" = 1 ] || break
        echo "    $E2E_RUN_WHY: once more"
        e2e_kill_session
    done
    case $E2E_RUN_END in
    not-started) e2e_fail "time-out: $E2E_RUN_WHY, twice" ;;
    hang)
        e2e_fail "time-out: $E2E_RUN_WHY"
        sed 's/^/      /' "$E2E_DIR/threads.txt"
        ;;
    esac
    # A line awaited twice (a package opened twice) must be there twice.
    local line tries
    local -A awaited=()
    [ -z "$E2E_RUN_END" ] || E2E_AWAIT=() E2E_AWAIT_PROGRAMS=()
    for line in "${E2E_AWAIT[@]}"; do
        awaited[$line]=$((${awaited[$line]:-0} + 1))
        for ((tries = 0; tries < ${E2E_AWAIT_TRIES:-100}; tries++)); do
            e2e_count_lines "$line"
            [ "$E2E_COUNT" -lt "${awaited[$line]}" ] || break
            e2e_nap 0.1
        done
    done
    for ((tries = 0; tries < 50; tries++)); do
        e2e_programs_running || break
        e2e_nap 0.1
    done
    touch "$E2E_KIT/stop"
    wait "$E2E_ANSWERER" || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    E2E_LOG=$E2E_DIR/log.txt
    if [ -f "$E2E_KIT/log.txt" ]; then tr -d '\r' <"$E2E_KIT/log.txt" >"$E2E_LOG"; else : >"$E2E_LOG"; fi
    # The starter's record of the exit code is the last line; the checks see
    # it as $E2E_EXIT, the log without it.
    E2E_EXIT=$(sed -n 's/^exit //p' "$E2E_LOG" | tail -n 1)
    sed -i '/^exit /d' "$E2E_LOG"
}

# One run of the starter for e2e_run, which it leaves with the answerer
# running and $E2E_RUN_END saying how it ended: "" (the starter ended),
# not-started or hang ($E2E_RUN_WHY saying more; for a hang the threads
# are in $E2E_DIR/threads.txt).
e2e_run_once() {
    rm -f "$E2E_KIT/stop" "$E2E_KIT/log.txt"
    wine_ 'C:\testkit\BoxAnswerer.exe' "${E2E_ANSWERS[@]}" >/dev/null 2>&1 &
    E2E_ANSWERER=$!
    # Wine's own messages (a scenario may ask for a trace) go to wine.err.
    "$E2E_WINE" 'C:\testkit\Starter.exe' "$E2E_SETUP" "$@" >/dev/null 2>"$E2E_DIR/wine.err" &
    local starter=$! launcher=${E2E_SETUP##*\\} seen="" status=0 tick=0
    # Under emulation on a loaded host a start traced with +loaddll took more
    # than a minute.
    local limit=120 start_limit=60 begin=$SECONDS
    [ -z "${SALDRIN_IN_GUEST:-}" ] || { limit=360; start_limit=240; }
    limit=${E2E_TIMEOUT:-$limit} start_limit=${E2E_START_LIMIT:-$start_limit}
    E2E_RUN_END="" E2E_RUN_WHY=""
    # The limit counts from the launcher's start: on a loaded machine Wine
    # may take a while to start it, and that time is not the launcher's. The
    # starter's end is looked for five times a second, the launcher's start
    # once a second: the limits are whole seconds.
    while kill -0 "$starter" 2>/dev/null; do
        ((tick++ % 5)) || [ -n "$seen" ] || ! e2e_process_runs "$launcher" || seen=$SECONDS
        if { [ -n "$seen" ] && [ $((SECONDS - seen)) -ge "$limit" ]; } ||
            { [ -z "$seen" ] && [ $((SECONDS - begin)) -ge "$start_limit" ]; }; then
            E2E_RUN_END=time-out
            break
        fi
        e2e_nap 0.2
    done
    if [ -z "$E2E_RUN_END" ]; then
        wait "$starter" || status=$?
        [ "$status" = 0 ] || echo "    (Wine ended with status $status)"
        if grep -q '^exit not-started' "$E2E_KIT/log.txt" 2>/dev/null; then
            E2E_RUN_END=not-started
            E2E_RUN_WHY="Wine did not start the launcher (the starter's CreateProcess failed)"
        elif [ -z "$seen" ] && ! grep -q . "$E2E_KIT/log.txt" 2>/dev/null; then
            E2E_RUN_END=not-started
            E2E_RUN_WHY="Wine ended the starter (status $status) before it started the launcher"
        fi
        return 0
    fi
    # Any line in the log but the starter's comes from the launcher or a
    # program it started.
    [ -n "$seen" ] || ! e2e_process_runs "$launcher" || seen=$SECONDS
    [ -n "$seen" ] || ! grep -qv '^exit ' "$E2E_KIT/log.txt" 2>/dev/null || seen=$SECONDS
    if [ -z "$seen" ]; then
        E2E_RUN_END=not-started
        E2E_RUN_WHY="Wine never started the launcher in $((SECONDS - begin)) s (no $launcher process,"
        E2E_RUN_WHY+=" no line logged"
        e2e_process_runs Starter.exe || E2E_RUN_WHY+=", no starter process either"
        E2E_RUN_WHY+=")"
    else
        E2E_RUN_END=hang
        E2E_RUN_WHY="the launcher or a program it started still runs $((SECONDS - seen)) s after the"
        E2E_RUN_WHY+=" launcher started; the threads of every Windows process of the session follow"
        e2e_threads >"$E2E_DIR/threads.txt" 2>&1 || true
    fi
    kill -KILL "$starter" 2>/dev/null || true
    wait "$starter" 2>/dev/null || true
}

# Whether a process of this scenario's prefix runs the program $1 (its file
# name; Wine names a process after its program).
e2e_process_runs() { e2e_prefix_runs -x -- "${1:0:15}"; }

# Ends this scenario's Wine session for a run once more: the server, asked
# to end, saves the registry first, so what the scenario put there stays.
e2e_kill_session() {
    touch "$E2E_KIT/stop"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wait "$E2E_ANSWERER" 2>/dev/null || true
    wineserver -p
}

# The backtrace of every thread of every Windows process of this scenario's
# session, from Wine's debugger: the threads listed, then each process
# attached on its own (side by side, each within 90 s: a process that cannot
# be attached does not keep the others' backtraces from coming).
e2e_threads() {
    local list=$E2E_DIR/threads.list dir=$E2E_DIR/threads pid name debuggers=()
    mkdir -p "$dir"
    timeout -k 5 60 "$E2E_WINE" winedbg --command "info thread" 2>&1 | tr -d '\r' >"$list" || true
    # "pid name" lines, each followed by its threads' "tid prio [name]".
    awk '/^[0-9a-f]+ / { pid = $1; name = $2 }
         /^\t[0-9a-f]+/ && name != "winedbg.exe" && name != "start.exe" { print pid, $1, name }' \
        "$list" >"$dir/threads"
    if [ ! -s "$dir/threads" ]; then
        echo "(winedbg listed no threads)"
        sed 's/^/  /' "$list"
        return 0
    fi
    for pid in $(awk '{ print $1 }' "$dir/threads" | uniq); do
        {
            echo "attach 0x$pid"
            awk -v pid="$pid" '$1 == pid { print "bt 0x" $2 }' "$dir/threads"
            echo detach
            echo quit
        } >"$dir/$pid.cmd"
        timeout -k 5 90 "$E2E_WINE" winedbg --file "$(e2e_winpath "$dir/$pid.cmd")" \
            >"$dir/$pid.out" 2>&1 </dev/null &
        debuggers+=($!)
    done
    wait "${debuggers[@]}" || true
    for pid in $(awk '{ print $1 }' "$dir/threads" | uniq); do
        name=$(awk -v pid="$pid" '$1 == pid { print $3; exit }' "$dir/threads")
        echo "process $pid $name"
        # Each "Backtrace:" answers the next "bt" in the order asked.
        tr -d '\r' <"$dir/$pid.out" | awk -v tids="$(awk -v pid="$pid" '$1 == pid { printf "%s ", $2 }' \
            "$dir/threads")" 'BEGIN { n = split(tids, tid, " ") }
            /^Backtrace:/ { print "  thread " tid[++i] ":"; next }
            i > 0 && /^ *=?>?[0-9]+ 0x/ { print "    " $0 }'
        grep -c '^Backtrace:' "$dir/$pid.out" >/dev/null || echo "  (no backtrace within 90 s)"
    done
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
