# Pictures of every kind of window the launcher shows, at 96 and at 144 DPI,
# in a Wine virtual desktop (so Wine draws the frames too), and the check that
# every control's text fits inside its control. The testkit's WindowShot
# measures and takes the pictures; with SALDRIN_PICTURES naming a folder the
# pictures are kept there as PNG files (scripts/pictures.sh: docs/pictures).
#
# One Wine session per DPI, the launcher run once per window kind in it: a
# session's start is the costly part.

# A picture's name for each window, by the text of the box (a prefix of it),
# or "dialog" for the completion dialog.
PIC_NAMES=(
    'usage=Setup.exe [silence] [/quiet]'
    'no-setup-path=The driver of this version does not support this operating system.'
    'create-process-failed=CreateProcess failed.'
    'log-not-created=The log file could not be created: '
    'device-not-ready=I2C device was powered down or not ready'
    'device-not-detected=I2C device not detected'
    'replug=Please Re-Plugin the USB device on your computer.'
    'restart=Please Reboot your computer.'
    'dialog='
)

# Runs the launcher with the arguments in the session, until it ends; not
# when the probe has ended (its self-test failed): no one would answer.
pic_run() {
    kill -0 "$PIC_PROBE" 2>/dev/null || { e2e_fail "the probe has ended"; return 0; }
    timeout 60 "$E2E_WINE" 'C:\testkit\Starter.exe' "$E2E_SETUP" "$@" >/dev/null 2>&1 ||
        e2e_fail "the launcher's run with \"$*\" did not end"
}

# Starts a session of its own at the DPI, with a virtual desktop, with Wine
# set to Windows 10 as people run it: the settings go into the prefix's files
# while no Wine runs, since the desktop is made with the session's first
# program.
pic_session() {
    local dpi=$1
    e2e_scenario "pictures_$dpi"
    wineserver -k 2>/dev/null || true
    wineserver -w
    cat >>"$WINEPREFIX/user.reg" <<EOF

[Software\\\\Wine] 0
"Version"="win10"

[Control Panel\\\\Desktop] 0
"LogPixels"=dword:$(printf '%08x' "$dpi")

[Software\\\\Wine\\\\Explorer] 0
"Desktop"="Default"

[Software\\\\Wine\\\\Explorer\\\\Desktops] 0
"Default"="900x1000"
EOF
    wineserver -p
}

pic_take() {
    local dpi=$1
    pic_session "$dpi"
    mkdir -p "$E2E_KIT/shots"
    rm -f "$E2E_KIT/stop" "$E2E_KIT/log.txt"
    wine_ 'C:\testkit\WindowShot.exe' 'C:\testkit\shots' "$E2E_SETUP" >/dev/null 2>&1 &
    PIC_PROBE=$!

    # Windows 10 takes the Vista family's variant (the XP one's keys are set
    # too, for a Wine that reports XP).
    pic_run '/?'
    e2e_ini <<<$'[Const]\nSetupXPx86Path=\nSetupVistax86Path=\nSetup=Driver Setup'
    pic_run
    e2e_ini <<<$'[Const]\nSetupXPx86Exe=Away.exe\nSetupVistax86Exe=Away.exe\nSetup=Driver Setup'
    pic_run
    # The log box, the device's box, the re-plug request and the restart
    # question in one run.
    e2e_ini <<<$'[Const]\nEnableAudioClass=1\nCheckFinishInstall=1\nMustRePlugin=1\nHotfixMustRebootMessage=1'
    e2e_reg <<<$'[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"FinishInstall"=dword:00000001'
    dev_attach 'USB R390 Device' 08=50
    dev_switches Ready=0
    pic_run /log 'C:\Missing\setup.log'
    # The other device box, then the dialog, which shows until the first tick
    # of its timer.
    dev_switches ProbeFails=1
    e2e_timed_hotfix 'exit 0' 60000 <<<$'AnotherAPVistax86Exe0=fix.msu\nEnableAudioClass=1'
    pic_run

    touch "$E2E_KIT/stop"
    wait "$PIC_PROBE" || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    E2E_LOG=$E2E_DIR/log.txt
    tr -d '\r' <"$E2E_KIT/log.txt" >"$E2E_LOG" 2>/dev/null || : >"$E2E_LOG"
}

# Each window kind was seen, each picture written, and every text fits.
pic_check() {
    local dpi=$1 entry name prefix n
    grep -q '^selftest ok:' "$E2E_LOG" || e2e_fail "the measure's self-test failed at $dpi DPI"
    ! grep -q '^misfit ' "$E2E_LOG" || e2e_fail "a text does not fit at $dpi DPI"
    # What the system's own message box layout clips is said, not failed:
    # the texts are the launcher's, fixed, and the box is not.
    sed -n 's/^clip /    note: at '"$dpi"' DPI, box /p' "$E2E_LOG"
    for entry in "${PIC_NAMES[@]}"; do
        name=${entry%%=*} prefix=${entry#*=}
        if [ "$name" = dialog ]; then
            n=$(awk '$1 == "shot" && $0 ~ / Saldrin\|$/ { print $2; exit }' "$E2E_LOG")
        else
            n=$(awk -v p="$prefix" '$1 == "shot" { t = $0; sub(/^[^|]*\|/, "", t)
                if (index(t, p) == 1) { print $2; exit } }' "$E2E_LOG")
        fi
        if [ -z "$n" ]; then
            e2e_fail "no $name window at $dpi DPI"
            continue
        fi
        grep -qx "fit $n ok" "$E2E_LOG" || e2e_fail "$name at $dpi DPI: not measured"
        local bmp=$E2E_KIT/shots/shot-$n.bmp
        [ -s "$bmp" ] || { e2e_fail "$name at $dpi DPI: no picture"; continue; }
        # Made every time, so that a window drawn off the screen fails here.
        local pictures=${SALDRIN_PICTURES:-$E2E_DIR/pictures}
        mkdir -p "$pictures"
        python3 "$E2E_ROOT/tests/e2e/bmp2png.py" "$bmp" "$pictures/$name-$dpi.png" 2>&1 |
            sed 's/^/    /' || true
        [ -s "$pictures/$name-$dpi.png" ] || e2e_fail "$name at $dpi DPI: no picture of the window"
    done
    [ "$E2E_FAILED" = 0 ] || sed 's/^/      | /' "$E2E_LOG"
}

scenario_pictures() {
    local dpi failed=0
    for dpi in 96 144; do
        pic_take "$dpi"
        pic_check "$dpi"
        [ "$E2E_FAILED" = 0 ] || failed=1
    done
    E2E_FAILED=$failed
}
