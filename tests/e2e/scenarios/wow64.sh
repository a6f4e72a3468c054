# Device removal by the 32-bit launcher on a 64-bit system (WOW64): it hands
# the removal to Setup64.exe, its 64-bit build beside it. Only a 32-bit
# Setup.exe in a 64-bit prefix is in that situation; in the other lanes these
# scenarios say why they do not apply and pass. Wine does not refuse the
# removal to a 32-bit process as Windows does, so what shows here is the
# hand-off (the transcript) and the device gone.

WOW64_PREFIX_ID='usb\vid_1d19&pid_6105'

# The IMAGE_FILE_MACHINE_* value of a program image, in hexadecimal (014c,
# 8664).
wow64_pe_machine() {
    local offset
    offset=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
    od -An -tx2 -j $((offset + 4)) -N 2 "$1" | tr -d ' '
}

# True where the launcher under test is the 32-bit product in a 64-bit
# prefix; otherwise prints why the scenario does not apply.
wow64_applies() {
    local machine
    machine=$(wow64_pe_machine "$E2E_BUILD/Setup.exe")
    if [ "$WINEARCH" != win64 ]; then
        echo "    skipped: a 32-bit prefix has no WOW64 (the launcher removes in its own process there: device_del_audio_reg_key)"
        return 1
    fi
    if [ "$machine" != 014c ]; then
        echo "    skipped: the launcher under test is the 64-bit build ($machine), a native process that removes by itself (device_del_audio_reg_key)"
        return 1
    fi
}

# The package of the stale-device scenario in a 64-bit prefix: the prefix, a
# 64-bit system to the launcher, the virtual capture device in the registry
# view of 32-bit programs too, and three device entries of which two match.
wow64_package() {
    e2e_scenario "$1"
    # Each scenario ships the helper it is about, or none.
    rm -f "$E2E_PKG/Setup64.exe"
    e2e_x64
    e2e_ini <<<"[Const]"$'\n'"DeviceIDNum=1"$'\n'"DevDrvID0=$WOW64_PREFIX_ID"$'\n'"DelAudioRegKey=1"
    dev_attach 'USB R390 Device' 08=D0
    # The 32-bit launcher reads the classes of the 32-bit view.
    local reg=$E2E_DIR/wow64-view.reg
    cat >"$reg" <<EOF
REGEDIT4

[HKEY_CLASSES_ROOT\\CLSID\\$DEV_VIDEO_INPUT\\Instance\\VirtualCapture]
"CLSID"="$DEV_CLSID"
"FriendlyName"="USB R390 Device"

[HKEY_CLASSES_ROOT\\CLSID\\$DEV_CLSID\\InprocServer32]
@="C:\\\\testkit\\\\VirtualCapture.dll"
"ThreadingModel"="Both"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]
"ProgramFilesDir (x86)"="C:\\\\Program Files (x86)"
EOF
    wine_ 'C:\windows\syswow64\regedit.exe' /S "$(e2e_winpath "$reg")" >/dev/null 2>&1
    local id
    for id in 'USB\VID_1D19&PID_6105&MI_00' 'USB\VID_1D19&PID_6105&MI_01' 'USB\VID_1D19&PID_6106'; do
        wine_ 'C:\testkit\DeviceTool.exe' add "$id" >/dev/null 2>&1 || e2e_fail "no device $id"
    done
}

# The device entries left, one a line, after the session has ended.
wow64_remaining() {
    wineserver -p
    wine_ 'C:\testkit\DeviceTool.exe' list 2>/dev/null | tr -d '\r' | grep -i 'VID_1D19' || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# The launcher's own transcript, without carriage returns or times.
wow64_transcript() {
    tr -d '\r' <"$E2E_PKG/setup.log" 2>/dev/null | sed 's/^ *[0-9]*\.[0-9]* //' >"$E2E_DIR/setup.log"
    WOW64_TRANSCRIPT=$E2E_DIR/setup.log
}

wow64_expect_transcript_line() {
    grep -qxF -- "$1" "$WOW64_TRANSCRIPT" ||
        { e2e_fail "no transcript line: $1"; sed 's/^/      | /' "$WOW64_TRANSCRIPT"; }
}

scenario_wow64_setup64_removes_stale_devices() {
    wow64_applies || return 0
    local helper=$E2E_ROOT/build/win64/Setup.exe
    [ -f "$helper" ] || { e2e_fail "no $helper: scripts/build.sh win64"; return 0; }
    wow64_package wow64_setup64_removes_stale_devices
    cp "$helper" "$E2E_PKG/Setup64.exe"
    e2e_run /log 'C:\Pkg\setup.log'
    expect_exit 0
    wow64_transcript
    wow64_expect_transcript_line 'notice: on 64-bit Windows only the 64-bit Setup64.exe can remove devices'
    wow64_expect_transcript_line "start \"C:\\Pkg\\Setup64.exe\" /removedevices \"$WOW64_PREFIX_ID\""
    # Each entry as the launcher saw it go.
    wow64_expect_transcript_line 'device entry removed: USB\VID_1D19&PID_6105&MI_00'
    wow64_expect_transcript_line 'device entry removed: USB\VID_1D19&PID_6105&MI_01'
    wow64_expect_transcript_line 'Setup64.exe: 2 device entries removed, 0 not'
    local remaining
    remaining=$(wow64_remaining)
    [ "$remaining" = 'USB\VID_1D19&PID_6106' ] || e2e_fail "entries left: ${remaining//$'\n'/, }"
    [ "$E2E_FAILED" = 0 ] || sed 's/^/      | /' "$WOW64_TRANSCRIPT"
    [ -z "${WOW64_SHOW_TRANSCRIPT:-}" ] || sed "s/^/      | /" "$WOW64_TRANSCRIPT"
}

# A package of Setup.exe alone still runs there: the removal is skipped, the
# transcript says why and what to ship, and the run ends with the failure.
scenario_wow64_without_setup64_skips_removal() {
    wow64_applies || return 0
    wow64_package wow64_without_setup64_skips_removal
    e2e_run /log 'C:\Pkg\setup.log'
    expect_exit 1627
    wow64_transcript
    wow64_expect_transcript_line 'failure: device removal: no Setup64.exe (the 64-bit build of Setup.exe) beside Setup.exe: removal skipped, status 1627'
    local remaining
    remaining=$(wow64_remaining)
    [ "$(wc -l <<<"$remaining")" = 3 ] || e2e_fail "entries left: ${remaining//$'\n'/, }"
}

# Another program under the helper's name is never started.
scenario_wow64_setup64_of_another_build_is_refused() {
    wow64_applies || return 0
    wow64_package wow64_setup64_of_another_build_is_refused
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Setup64.exe"
    e2e_run /log 'C:\Pkg\setup.log'
    expect_exit 1627
    expect_no_line 'Setup64.exe'
    wow64_transcript
    wow64_expect_transcript_line 'failure: Setup64.exe: not the same build as Setup.exe, status 1627'
    local remaining
    remaining=$(wow64_remaining)
    [ "$(wc -l <<<"$remaining")" = 3 ] || e2e_fail "entries left: ${remaining//$'\n'/, }"
}
