# The conformance table answered by the real system calls under Wine must
# give the answers checked in for this Wine (tests/conformance/answers.win32.tsv,
# which the host tests hold the simulated machine to, answers.wow64.tsv or
# answers.win64.tsv).

CONFORMANCE_DIR=$E2E_ROOT/tests/conformance

# Answers the table with the probe of the build into the file $1, in the
# prefix of the current scenario; ends the scenario's Wine session.
conformance_probe() {
    local probe=$E2E_BUILD/tests/conformance/ConformanceProbe.exe
    [ -x "$probe" ] || { e2e_fail "no $probe: build it first"; return 1; }
    # Run from the prefix, as the launcher and the testkit are: Wine loads a
    # program whose sections are not page-aligned in the file with one read
    # a section, and on a file system that answers a read in parts (a 9p
    # share, as a guest sees the clone) the rest of the program stays zeros.
    cp "$probe" "$E2E_KIT/ConformanceProbe.exe"
    local status=0
    timeout 300 "$E2E_WINE" 'C:\testkit\ConformanceProbe.exe' "$(e2e_winpath "$CONFORMANCE_DIR/cases.tsv")" \
        "$(e2e_winpath "$1")" >/dev/null 2>"$E2E_DIR/probe.err" || status=$?
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    [ "$status" = 0 ] || { e2e_fail "the probe ended with $status"; sed 's/^/      /' "$E2E_DIR/probe.err"; }
    return "$status"
}

scenario_conformance() {
    e2e_scenario conformance
    local answers=$E2E_DIR/answers.tsv
    conformance_probe "$answers" || return 0
    local recorded=$CONFORMANCE_DIR/answers.$E2E_ARCH.tsv
    # An answer Wine is known to give now and then in place of the recorded
    # one (unsettled.tsv) stands for the recorded one; any other still fails.
    local settled=$E2E_DIR/answers.settled.tsv
    awk -F'\t' -v arch="$E2E_ARCH" '
        FILENAME == ARGV[1] { if ($0 !~ /^#/ && $2 == arch) other[$1 "\t" $3] = 1; next }
        FILENAME == ARGV[2] { recorded[$1] = $2; next }
        (($1 "\t" $2) in other || ($1 "\t*") in other) && ($1 in recorded) { print $1 "\t" recorded[$1]; next }
        { print }' "$CONFORMANCE_DIR/unsettled.tsv" "$recorded" "$answers" >"$settled"
    if ! diff -u "$recorded" "$settled" >"$E2E_DIR/answers.diff"; then
        e2e_fail "answers differ from ${recorded#"$E2E_ROOT"/} (tests/conformance/record.sh re-records them)"
        sed 's/^/      /' "$E2E_DIR/answers.diff"
    fi
}
