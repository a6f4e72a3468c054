# Differential runs: each generated package is checked with saldrin-check
# (the host build) and run with the real Setup.exe under Wine on the same
# system; tests/e2e/predict.py compares the two. Sourced after
# tests/e2e/lib.sh, inside an end-to-end session.

DIFF_HERE=$E2E_ROOT/tests/differential
DIFF_CHECK=$E2E_ROOT/build/host/saldrin-check
# Where scripts/differential.sh keeps differing packages (a long run may keep
# them elsewhere: DIFF_FIXTURES=folder); the scenario runs those of the tree.
DIFF_FIXTURES=${DIFF_FIXTURES:-$DIFF_HERE/fixtures}
DIFF_EXPECTED=$DIFF_HERE/expected-to-differ.txt
# A generated case that hangs either side is a failure, not a stuck test run.
# Under emulation on a loaded host a case that ends at once took more than 10 s.
DIFF_TIMEOUT=10
[ -z "${SALDRIN_IN_GUEST:-}" ] || DIFF_TIMEOUT=40

DIFF_SYSTEMS=(xp-x86 xp-x64 vista-x86 vista-x64 vista-sp1-x86 vista-sp1-x64 win7-sp1-x86 win7-sp1-x64)

# The registry lines of each system, written once a run: a case seeds them
# with its own in one import, in the Wine session it boots anyway.
diff_prepare_systems() {
    local system reg
    for system in "${DIFF_SYSTEMS[@]}"; do
        reg=$E2E_WORK/system-$system.reg
        [ -f "$reg" ] || python3 "$DIFF_HERE/package.py" system-registry "$system" >"$reg"
    done
}

# The cause recorded for a case expected to differ, empty when none is.
diff_expected_cause() {
    [ -f "$DIFF_EXPECTED" ] || return 0
    awk -v name="$1" '$1 == name { $1 = ""; sub(/^ +/, ""); print; exit }' "$DIFF_EXPECTED"
}

# Runs the case in folder $1 on both sides and leaves what each did in
# folder $2: predicted.json, real.log (the testkit's log), exit (the real
# exit status, empty when the run never ended) and difference.txt (empty when
# the two agree). Returns 0 when they agree.
diff_run_case() {
    local case_dir=$1 out=$2
    mkdir -p "$out"
    local system
    # case.json holds one field a line (generate.py writes it so).
    system=$(sed -n 's/^ *"system": "\([a-z0-9-]*\)",\{0,1\}$/\1/p' "$case_dir/case.json")
    diff_prepare_systems
    : >"$out/wine.txt"
    # A Wine that never started the launcher says nothing of it: e2e_run
    # runs it once more. Either, and a time-out of either kind, is told.
    # What the case needs of its prefix is in $out once this returns.
    local status=0
    diff_run_once "$case_dir" "$out" "$system" || status=$?
    [ "$status" != 0 ] || diff_read_case "$case_dir" "$out" || status=$?
    e2e_scenario_clear "$E2E_DIR"
    return "$status"
}

# Reads what the run of case $1 left and compares it with the prediction in
# folder $2; returns 0 when the two agree.
diff_read_case() {
    local case_dir=$1 out=$2
    sed -n -e "s/^ *\(.*: once more\)$/    ${case_dir##*/}: \1/p" \
        -e "s/^ *FAIL: \(time-out: .*\)$/    ${case_dir##*/}: \1/p" "$out/wine.txt"
    sed -n '/FAIL: time-out: the launcher/,$p' "$out/wine.txt" | tail -n +2
    cp "$E2E_LOG" "$out/real.log"
    echo "$E2E_EXIT" >"$out/exit"
    python3 "$E2E_ROOT/tests/e2e/predict.py" "$out/predicted.json" "$E2E_LOG" "$E2E_EXIT" \
        >"$out/difference.txt" && return 0
    [ -s "$out/difference.txt" ] || echo "    the comparison failed" >"$out/difference.txt"
    return 1
}

# One run of diff_run_case's case $1 on system $3, for folder $2; false when
# saldrin-check itself fails (difference.txt says how).
diff_run_once() {
    local case_dir=$1 out=$2 system=$3 name
    name=${case_dir##*/}
    local setup_exit check_options arguments answers line registry registry64 status=0
    local system_registry
    e2e_scenario "diff-$name"
    find "$E2E_PKG" -mindepth 1 -maxdepth 1 ! -name Setup.exe -exec rm -rf {} +
    eval "$(python3 "$DIFF_HERE/package.py" shell "$case_dir" "$E2E_PKG" "$E2E_KIT")"
    system_registry=$(<"$E2E_WORK/system-$system.reg")
    e2e_reg <<<"$system_registry${registry:+$'\n\n'$registry}"
    # An x64 setup program's writes: the 64-bit registry editor's.
    if [ -n "$registry64" ]; then
        printf 'REGEDIT4\n\n%s\n' "$registry64" >"$E2E_DIR/case64.reg"
        wine_ 'C:\windows\regedit.exe' /S "$(e2e_winpath "$E2E_DIR/case64.reg")" >/dev/null 2>&1
    fi
    if [[ $system == xp-* ]]; then e2e_no_msu_installer; else e2e_msu_installer_file; fi
    [ "$setup_exit" = 0 ] || export SALDRIN_TESTKIT_EXIT=$setup_exit
    for line in "${answers[@]}"; do e2e_answer "$line"; done

    # Under 64-bit Wine the testkit's programs are x64 builds, which the
    # 32-bit systems Wine plays would not start.
    [ "$E2E_ARCH" != win64 ] || check_options+=(--any-machine)
    timeout "$DIFF_TIMEOUT" "$DIFF_CHECK" --json --os "$system" --root 'C:\Pkg' "${check_options[@]}" \
        "$E2E_PKG" >"$out/predicted.json" 2>"$out/check.err" || status=$?
    if [ "$status" -gt 1 ]; then
        echo "saldrin-check ended with $status: $(head -c 300 "$out/check.err")" >"$out/difference.txt"
        wineserver -k 2>/dev/null || true
        : >"$out/real.log" >"$out/exit"
        return 1
    fi
    # The installers of the hotfix packages opened run on after the launcher:
    # those predicted are awaited by their lines, any other by its end.
    while IFS= read -r line; do e2e_await "$line"; done < <(python3 "$E2E_ROOT/tests/e2e/predict.py" \
        --hotfixes "$out/predicted.json")
    e2e_await_program HotfixInstaller.exe
    e2e_await_program wusa.exe
    E2E_TIMEOUT=$DIFF_TIMEOUT E2E_AWAIT_TRIES=30 e2e_run "${arguments[@]}" >>"$out/wine.txt"
}

# Keeps a differing case as a fixture: the package (case.json, Setting.ini)
# with what each side did.
diff_keep_fixture() {
    local case_dir=$1 out=$2 name
    name=${case_dir##*/}
    mkdir -p "$DIFF_FIXTURES/$name"
    [ "$case_dir" -ef "$DIFF_FIXTURES/$name" ] ||
        cp "$case_dir/case.json" "$case_dir/Setting.ini" "$DIFF_FIXTURES/$name/"
    cp "$out/predicted.json" "$out/real.log" "$out/exit" "$out/difference.txt" \
        "$DIFF_FIXTURES/$name/"
}

# Runs one case and judges it: agreement passes; a difference passes only for
# a case listed in expected-to-differ.txt whose difference is still the one
# recorded in its fixture. A listed case that agrees now fails too, so the
# list is cleared when the fix lands. Prints one line; returns 0 on a pass.
diff_judge_case() {
    local case_dir=$1 out=$2 name cause
    name=${case_dir##*/}
    cause=$(diff_expected_cause "$name")
    if diff_run_case "$case_dir" "$out"; then
        if [ -n "$cause" ]; then
            echo "    $name: agrees now, but is listed in expected-to-differ.txt ($cause): clear it"
            return 1
        fi
        return 0
    fi
    if [ -n "$cause" ] && [ -f "$DIFF_FIXTURES/$name/difference.txt" ] &&
        cmp -s "$out/difference.txt" "$DIFF_FIXTURES/$name/difference.txt"; then
        echo "    $name: differs as expected ($cause)"
        return 0
    fi
    echo "    $name: prediction differs from the real run"
    sed 's/^/  /' "$out/difference.txt"
    [ -z "$cause" ] || echo "      (listed as expected to differ, but the difference has changed)"
    return 1
}
