# Device maintenance: the EEPROM check through the virtual capture device of
# the testkit, and the removal of stale device entries.

DEV_CLSID='{5A1D0C3E-7B2F-4C8E-9D61-2E4F7A9B3C10}'
DEV_VIDEO_INPUT='{860BB310-5D01-11d0-BD3B-00A0C911CE86}'
DEV_SETUP_RUN='run C:\Pkg\XP_x86\SetupDrv.exe | "C:\Pkg\XP_x86\SetupDrv.exe"'
DEV_REPLUG='box SetupDrv|Please Re-Plugin the USB device on your computer.|1'

# Plugs in the virtual capture device under the friendly name, with an EEPROM
# of zeros but for the "offset=value" pairs given (see dev_eeprom).
dev_attach() {
    local name=$1
    shift
    e2e_reg <<EOF
[HKEY_CLASSES_ROOT\\CLSID\\$DEV_VIDEO_INPUT\\Instance\\VirtualCapture]
"CLSID"="$DEV_CLSID"
"FriendlyName"="$name"

[HKEY_CLASSES_ROOT\\CLSID\\$DEV_CLSID\\InprocServer32]
@="C:\\\\testkit\\\\VirtualCapture.dll"
"ThreadingModel"="Both"
EOF
    dev_eeprom "$@"
}

# An EEPROM file of zeros but for the "offset=value" pairs, offset and value
# two hexadecimal digits each, as the virtual device logs its writes: what
# "26=01" seeds is what "eeprom write 26=01" writes. A pair of another form
# ends the scenario rather than seed another byte.
dev_eeprom() {
    head -c 256 /dev/zero >"$E2E_KIT/eeprom.bin"
    local pair
    for pair in "$@"; do
        if [[ ! $pair =~ ^[0-9A-Fa-f]{2}=[0-9A-Fa-f]{2}$ ]]; then
            echo "dev_eeprom: \"$pair\" is not OFFSET=VALUE in two hexadecimal digits each" >&2
            return 1
        fi
        printf "\\x${pair#*=}" |
            dd of="$E2E_KIT/eeprom.bin" bs=1 seek=$((16#${pair%%=*})) conv=notrunc status=none
    done
}

# Switches of the virtual device, one "Key=value" per argument.
dev_switches() {
    printf '[Device]\r\n' >"$E2E_KIT/device.ini"
    printf '%s\r\n' "$@" >>"$E2E_KIT/device.ini"
}

# The EEPROM byte at offset $1 is $2, both hexadecimal as dev_eeprom takes them.
expect_byte() {
    local got
    got=$(od -An -tx1 -j $((16#$1)) -N 1 "$E2E_KIT/eeprom.bin" | tr -d ' ')
    [ "$got" = "${2,,}" ] || e2e_fail "EEPROM byte $1 is $got, expected $2"
}

# The virtual device's own count of the references the launcher still holds.
expect_no_references() {
    local got
    got=$(tr -d '\r' <"$E2E_KIT/refs.txt" 2>/dev/null || echo "device never opened")
    [ "$got" = "references 0 objects 0" ] || e2e_fail "after the run: $got"
}

scenario_device_xp_rewrites_the_audio_class() {
    e2e_scenario device_xp_rewrites_the_audio_class
    dev_attach 'USB R390 Device' 08=50 25=01 26=00
    e2e_run
    expect_log <<EOF_LOG
$DEV_SETUP_RUN
eeprom write 08=D0
$DEV_REPLUG
EOF_LOG
    expect_byte 08 d0
    expect_byte 25 01
    expect_byte 26 00
    expect_no_references
}

scenario_device_vista_with_enable_audio_class() {
    e2e_scenario device_vista_with_enable_audio_class
    e2e_os vista
    e2e_ini <<<$'[Const]\nEnableAudioClass=1\nRePlugin=Replug now'
    dev_attach 'USB R311 Device' 08=D0
    e2e_run
    expect_log <<'EOF_LOG'
run C:\Pkg\Vista_x86\SetupDrv.exe | "C:\Pkg\Vista_x86\SetupDrv.exe"
eeprom write 08=50
box SetupDrv|Replug now|1
EOF_LOG
    expect_byte 08 50
    expect_no_references
}

# XP with the audio class asked for (byte 08 holds it already) and the volume
# pair at 25 and 26, which is to be 00, 01.
dev_volume_pair() {
    e2e_scenario "$1"
    shift
    e2e_ini <<<$'[Const]\nEnableXPAudioClass=1\nEnableAudioVol=1'
    dev_attach 'USB R390 Device' "$@"
    e2e_run
}

# The second byte of the pair is written first.
scenario_device_audio_volume_pair() {
    dev_volume_pair device_audio_volume_pair 08=50 25=01 26=01
    expect_log <<EOF_LOG
$DEV_SETUP_RUN
eeprom write 26=01
eeprom write 25=00
$DEV_REPLUG
EOF_LOG
    expect_byte 08 50
    expect_byte 25 00
    expect_byte 26 01
    expect_no_references
}

# A pair that is already 00, 01 is left alone, and no one is asked to re-plug.
scenario_device_audio_volume_pair_as_wanted() {
    dev_volume_pair device_audio_volume_pair_as_wanted 08=50 25=00 26=01
    expect_log <<<"$DEV_SETUP_RUN"
    expect_byte 08 50
    expect_byte 25 00
    expect_byte 26 01
    expect_no_references
}

scenario_device_not_ready() {
    e2e_scenario device_not_ready
    dev_attach 'USB R390 Device' 08=50
    dev_switches Ready=0
    e2e_run
    expect_log <<EOF_LOG
$DEV_SETUP_RUN
box KR310 Custom Property Demo|I2C device was powered down or not ready|1
EOF_LOG
    expect_byte 08 50
    expect_no_references
}

scenario_device_probe_fails_and_writes_fail() {
    e2e_scenario device_probe_fails_and_writes_fail
    dev_attach 'USB R390 Device' 08=50
    dev_switches ProbeFails=1 FailWrites=0x08
    e2e_run
    expect_log <<EOF_LOG
$DEV_SETUP_RUN
box KR310 Custom Property Demo|I2C device not detected|1
EOF_LOG
    expect_byte 08 50
    expect_no_references
}

# Without byte 26 (the second of the volume pair) nothing is written,
# whatever bytes 08 and 25 hold.
scenario_device_read_fails() {
    e2e_scenario device_read_fails
    dev_attach 'USB R390 Device' 08=50
    dev_switches FailReads=0x26
    e2e_run
    expect_log <<<"$DEV_SETUP_RUN"
    expect_byte 08 50
    expect_no_references
}

scenario_device_without_vendor_interface() {
    e2e_scenario device_without_vendor_interface
    dev_attach 'USB R390 Device' 08=50
    dev_switches VendorInterface=0
    e2e_run
    expect_log <<<"$DEV_SETUP_RUN"
    expect_byte 08 50
    expect_no_references
}

scenario_device_absent() {
    e2e_scenario device_absent
    e2e_ini <<<$'[Const]\nDelAudioRegKey=1\nDelAudioRegKeyMessage=1\nEnableXPAudioClass=1'
    dev_eeprom 08=D0
    cp "$E2E_KIT/eeprom.bin" "$E2E_DIR/eeprom.before"
    e2e_run
    expect_log <<<"$DEV_SETUP_RUN"
    expect_byte 08 d0
    cmp -s "$E2E_KIT/eeprom.bin" "$E2E_DIR/eeprom.before" || e2e_fail "EEPROM file changed"
    [ ! -e "$E2E_KIT/refs.txt" ] || e2e_fail "the virtual device was loaded"
}

scenario_device_del_audio_reg_key() {
    e2e_scenario device_del_audio_reg_key
    e2e_ini <<<$'[Const]\nDeviceIDNum=2\nDevDrvID0=usb\\vid_1d19&pid_6105\nDevDrvID1=USB\\VID_0BDA\nDelAudioRegKey=1\nDelAudioRegKeyMessage=1'
    dev_attach 'USB R390 Device' 08=D0
    # As the package ships it: a 32-bit launcher on a 64-bit system has its
    # 64-bit build remove the entries.
    [ ! -f "$E2E_ROOT/build/win64/Setup.exe" ] || cp "$E2E_ROOT/build/win64/Setup.exe" "$E2E_PKG/Setup64.exe"
    local id
    for id in 'USB\VID_1D19&PID_6105&MI_00' 'USB\VID_1D19&PID_6105&MI_01' 'USB\VID_1D19&PID_6106'; do
        wine_ 'C:\testkit\DeviceTool.exe' add "$id" 'USB\VID_1D19' >/dev/null 2>&1 || e2e_fail "no device $id"
    done
    e2e_run
    expect_log <<EOF_LOG
$DEV_SETUP_RUN
$DEV_REPLUG
EOF_LOG
    expect_byte 08 d0
    expect_no_references
    local remaining
    remaining=$(wine_ 'C:\testkit\DeviceTool.exe' list 2>/dev/null | tr -d '\r' | grep -i 'VID_1D19' || true)
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    [ "$remaining" = 'USB\VID_1D19&PID_6106' ] || e2e_fail "entries left: ${remaining//$'\n'/, }"
}
