# The package check's prediction held against the real Setup.exe: for each
# package and system, the programs started with their command lines, the
# messages shown, the EEPROM bytes written, the hotfix packages opened and
# the exit status must be what saldrin-check said they would be.

PREDICT_CHECK=$E2E_ROOT/build/host/saldrin-check

# Runs saldrin-check on the scenario's package for the system with the
# options given, then Setup.exe with the arguments after "--", and compares.
predict_and_run() {
    local system=$1
    shift
    local options=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    [ "${1:-}" = -- ] && shift
    local json=$E2E_DIR/predicted.json
    local status=0
    # Under 64-bit Wine the testkit's programs are x64 builds, which the
    # 32-bit systems Wine plays would not start.
    [ "$E2E_ARCH" != win64 ] || options+=(--any-machine)
    "$PREDICT_CHECK" --json --os "$system" --root 'C:\Pkg' "${options[@]}" "$E2E_PKG" >"$json" || status=$?
    [ "$status" -le 1 ] || { e2e_fail "saldrin-check ended with $status"; return; }
    e2e_run "$@"
    python3 "$E2E_ROOT/tests/e2e/predict.py" "$json" "$E2E_LOG" "$E2E_EXIT" || e2e_fail "prediction differs"
}

scenario_predicted_default_xp() {
    e2e_scenario predicted_default_xp
    predict_and_run xp-x86
}

scenario_predicted_silent_vista_x64() {
    e2e_scenario predicted_silent_vista_x64
    e2e_os vista
    e2e_x64
    e2e_ini <<<$'[Const]\nSetup=Driver Setup\nMustRePlugin=1\nSetupVistax64Exe=SetupDrv.exe /S'
    predict_and_run vista-x64 --silence -- silence
}

scenario_predicted_companions_and_hotfix() {
    e2e_scenario predicted_companions_and_hotfix
    e2e_os vista
    mkdir -p "$E2E_PKG/Tools"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tools/Tool.exe"
    e2e_msu_installer
    e2e_msu fix.msu <<<''
    e2e_ini <<'EOF_INI'
[Const]
AnotherAPNum=4
AnotherAPVistax86Exe0=Tools\Tool.exe
AnotherAPVistax86Exe1=fix.msu
AnotherAPVistax86Exe2=Tools\Tool /x
AnotherAPVistax86Exe3=Missing.exe
LaunchAnotherAPParam=7
HotfixSilenceMode=1
EnableTimer=1
WaitTimer=100
HotfixMustRebootMessage=1
EOF_INI
    e2e_answer 'Please Reboot your computer.=2'
    e2e_await 'hotfix C:\Pkg\fix.msu /quiet /norestart'
    predict_and_run vista-x86
}

# XP has no installer for .msu packages: opening one fails there, and the
# launcher goes on.
scenario_predicted_msu_on_xp() {
    e2e_scenario predicted_msu_on_xp
    e2e_no_msu_installer
    mkdir -p "$E2E_PKG/Tools"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tools/Tool.exe"
    e2e_msu fix.msu <<<''
    e2e_ini <<<$'[Const]\nAnotherAPNum=2\nAnotherAPXPx86Exe0=fix.msu\nAnotherAPXPx86Exe1=Tools\\Tool.exe'
    predict_and_run xp-x86
}

scenario_predicted_device_rewrite() {
    e2e_scenario predicted_device_rewrite
    e2e_ini <<<$'[Const]\nEnableXPAudioClass=1\nEnableAudioVol=1'
    dev_attach 'USB R390 Device' 08=D0 25=01 26=01
    predict_and_run xp-x86 --eeprom 0x08=0xD0,0x25=0x01,0x26=0x01
    expect_byte 08 50
}

scenario_predicted_no_setup_path() {
    e2e_scenario predicted_no_setup_path
    e2e_os vista-sp1
    e2e_ini <<<$'[Const]\nSetupVistax86Path=\nNoSetupPath=Not for this system.'
    predict_and_run vista-sp1-x86
    expect_exit 1633
}

# The Windows build of the check agrees with the host build.
scenario_check_exe_agrees() {
    e2e_scenario check_exe_agrees
    mkdir -p "$E2E_PKG/Tools"
    cp "$E2E_KIT/TestProgram.exe" "$E2E_PKG/Tools/Tool.exe"
    e2e_ini <<<$'[Const]\nSilenceMod=1\nAnotherAPNum=1\nAnotherAPXPx86Exe0=Tools\\Tool /x'
    local status=0
    "$PREDICT_CHECK" --json --root 'C:\Pkg' "$E2E_PKG" >"$E2E_DIR/host.json" || status=$?
    # From the prefix, as every program the harness runs (see conformance_probe).
    cp "$E2E_BUILD/saldrin-check.exe" "$E2E_KIT/"
    wine_ 'C:\testkit\saldrin-check.exe' --json --root 'C:\Pkg' 'C:\Pkg' 2>/dev/null |
        tr -d '\r' >"$E2E_DIR/windows.json" || true
    wineserver -k 2>/dev/null || true
    python3 - "$E2E_DIR/host.json" "$E2E_DIR/windows.json" <<'EOF_PY' || e2e_fail "the two builds disagree"
import json, sys
host, windows = (json.load(open(p)) for p in sys.argv[1:3])
for part in ('systems', 'findings', 'summary'):
    if host[part] != windows[part]:
        print('    %s differ' % part)
        sys.exit(1)
EOF_PY
    [ "$status" = 0 ] || e2e_fail "saldrin-check ended with $status"
}
