# Generated packages: saldrin-check's prediction against the real Setup.exe
# on the same system, for a seeded set and for every kept fixture (each a
# package that once differed).

source "$E2E_ROOT/tests/differential/lib.sh"

DIFF_SEED=2026
DIFF_COUNT=25

scenario_differential() {
    local cases=$E2E_WORK/differential-cases case_dir name tried=0 failed=0
    rm -rf "$cases"
    python3 "$DIFF_HERE/generate.py" "$DIFF_SEED" 0 "$DIFF_COUNT" "$cases" >/dev/null
    local DIFF_FIXTURES=$DIFF_HERE/fixtures
    for case_dir in "$cases"/* "$DIFF_FIXTURES"/*; do
        [ -f "$case_dir/case.json" ] || continue
        name=$(basename "$case_dir")
        # A generated case kept as a fixture runs once, as the fixture.
        [ "$case_dir" != "$cases/$name" ] || [ ! -d "$DIFF_FIXTURES/$name" ] || continue
        tried=$((tried + 1))
        diff_judge_case "$case_dir" "$E2E_WORK/differential-out/$name" || failed=$((failed + 1))
    done
    echo "    $tried packages, $failed failed"
    [ "$failed" = 0 ] || E2E_FAILED=1
}
