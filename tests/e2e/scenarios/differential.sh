# Generated packages: saldrin-check's prediction against the real Setup.exe
# on the same system, for a seeded set and for every kept fixture (each a
# package that once differed).

source "$E2E_ROOT/tests/differential/lib.sh"

DIFF_SEED=2026
DIFF_COUNT=25

# The packages, one folder a line: the seeded set (generated into the work
# folder) and the fixtures; a generated package kept as a fixture runs once,
# as the fixture. The runner runs each as a part, on any session.
parts_differential() {
    local cases=$E2E_WORK/differential-cases case_dir name
    rm -rf "$cases"
    python3 "$DIFF_HERE/generate.py" "$DIFF_SEED" 0 "$DIFF_COUNT" "$cases" >/dev/null
    diff_prepare_systems
    local DIFF_FIXTURES=$DIFF_HERE/fixtures
    for case_dir in "$cases"/* "$DIFF_FIXTURES"/*; do
        [ -f "$case_dir/case.json" ] || continue
        name=${case_dir##*/}
        [ "$case_dir" != "$cases/$name" ] || [ ! -d "$DIFF_FIXTURES/$name" ] || continue
        echo "$case_dir"
    done
}

# One package, or with no argument all of them one after another.
scenario_differential() {
    local case_dir tried=0 failed=0
    local DIFF_FIXTURES=$DIFF_HERE/fixtures
    if [ $# -gt 0 ]; then
        diff_judge_case "$1" "$E2E_WORK/differential-out/${1##*/}" || E2E_FAILED=1
        return 0
    fi
    for case_dir in $(parts_differential); do
        tried=$((tried + 1))
        diff_judge_case "$case_dir" "$E2E_WORK/differential-out/${case_dir##*/}" ||
            failed=$((failed + 1))
    done
    echo "    $tried packages, $failed failed"
    [ "$failed" = 0 ] || E2E_FAILED=1
}
