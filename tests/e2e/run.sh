#!/usr/bin/env bash
# Runs the end-to-end scenarios (all, or those named) against the build
# e2e_pick_arch picks (the 32-bit product, or its 64-bit build where this
# machine runs no 32-bit programs), in $E2E_JOBS Wine sessions side by side
# (default: two where the machine has two cores or more, else one), each on
# a headless X display of its own. Prints one line a scenario as each ends.
#
# A scenario that has parts (a function parts_<name> printing one a line)
# runs part by part on any session, scenario_<name> PART each, and ends as
# one line when its last part has ended.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

source "$here/lib.sh"
e2e_reaper "$0" "$@"
for f in "$here"/scenarios/*.sh; do source "$f"; done

e2e_pick_arch
[ -x "$E2E_BUILD/Setup.exe" ] || { echo "no $E2E_BUILD/Setup.exe: build it first" >&2; exit 2; }
jobs=${E2E_JOBS:-$([ "$(nproc)" -ge 2 ] && echo 2 || echo 1)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "E2E_JOBS is a count of sessions, not \"$jobs\"" >&2; exit 2; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    mapfile -t names < <(declare -F | awk '{print $3}' | sed -n 's/^scenario_//p')
fi
for name in "${names[@]}"; do
    declare -F "scenario_$name" >/dev/null || { echo "no scenario $name" >&2; exit 2; }
done
# More sessions than scenarios only where one has parts to share out.
shared=""
for name in "${names[@]}"; do ! declare -F "parts_$name" >/dev/null || shared=1; done
[ -n "$shared" ] || [ "${#names[@]}" -ge "$jobs" ] || jobs=${#names[@]}

echo "end-to-end: $E2E_ARCH Wine, Setup.exe from $E2E_BUILD ($(e2e_arch_why)), $jobs session(s) side by side"
e2e_work e2e
displays=()
for ((i = 0; i < jobs; i++)); do
    e2e_display || unset DISPLAY
    displays+=("$DISPLAY")
done
DISPLAY=${displays[0]} e2e_make_template

# The work: one item a scenario, or one a part, the scenarios with parts
# last, as their many small parts even out the sessions' ends. Their parts
# are made ready while the sessions run the others.
results=$E2E_WORK/results
mkdir -p "$results" "$E2E_WORK/claimed"
items=() parted=()
for name in "${names[@]}"; do
    if declare -F "parts_$name" >/dev/null; then
        parted+=("$name")
    else
        items+=("$name")
    fi
done
# On a display of its own: a session ends what runs on its display after
# each scenario, and must not end this.
[ ${#parted[@]} -eq 0 ] || (
    e2e_display || unset DISPLAY
    for name in "${parted[@]}"; do
        "parts_$name" >"$results/$name.list" 2>"$results/$name.err" || true
        if [ ! -s "$results/$name.list" ]; then
            (
                flock 9
                printf 'FAIL  %-40s (no parts)\n' "$name"
                sed 's/^/    /' "$results/$name.err"
                echo 1 >"$results/$name.status"
            ) 9>>"$E2E_WORK/print.lock"
        fi
        wc -l <"$results/$name.list" >"$results/$name.parts"
    done
) &
preparing=$!

# Prints the scenario's line and what it printed, under a lock: the
# sessions' lines never mix.
print_result() {
    local name=$1 status=$2 took=$3 output=$4
    if [ "$status" = 0 ]; then
        printf 'ok    %-40s %5.1fs\n' "$name" "$took"
    else
        printf 'FAIL  %-40s %5.1fs\n' "$name" "$took"
    fi
    cat "$output"
}

# Runs item $2 (a scenario, or a scenario's part after a tab) as number $1:
# in a shell of its own, so that a failing command ends only its scenario.
run_item() {
    local n=$1 name=${2%%$'\t'*} part="" start status
    [[ $2 != *$'\t'* ]] || part=${2#*$'\t'}
    local out=$results/$n
    start=$EPOCHREALTIME
    set +e
    (
        set -e
        E2E_FAILED=0
        export E2E_SCENARIO_DIRS=$out.dirs
        "scenario_$name" ${part:+"$part"}
        echo "$E2E_FAILED" >"$out.failed"
    ) >"$out.out" 2>&1 </dev/null
    set -e
    if [ ! -f "$out.failed" ]; then
        echo "    FAIL: a command of the scenario failed (its output is above)" >>"$out.out"
        echo 1 >"$out.failed"
    fi
    # What the scenario left running on this session's display ends here,
    # and its folders go: what it printed is all that is kept of it.
    e2e_kill_wine "$E2E_WORK" "$DISPLAY"
    if [ -f "$out.dirs" ]; then
        local dir
        while IFS= read -r dir; do e2e_scenario_clear "$dir"; done <"$out.dirs"
    fi
    awk "BEGIN { print $EPOCHREALTIME - $start }" >"$out.took"
    echo "$name" >"$out.name"
    (
        flock 9
        if [ -z "$part" ]; then
            status=$(cat "$out.failed")
            print_result "$name" "$status" "$(cat "$out.took")" "$out.out"
            echo "$status" >"$results/$name.status"
            exit 0
        fi
        echo "$n" >>"$results/$name.done"
        [ "$(wc -l <"$results/$name.done")" = "$(cat "$results/$name.parts")" ] || exit 0
        local total=0 failed=0 took=0 i
        : >"$results/$name.out"
        for i in $(sort -V "$results/$name.done"); do
            total=$((total + 1))
            [ "$(cat "$results/$i.failed")" = 0 ] || failed=$((failed + 1))
            took=$(awk "BEGIN { print $took + $(cat "$results/$i.took") }")
            cat "$results/$i.out" >>"$results/$name.out"
        done
        echo "    $total parts, $failed failed" >>"$results/$name.out"
        status=$([ "$failed" = 0 ] && echo 0 || echo 1)
        print_result "$name" "$status" "$took" "$results/$name.out"
        echo "$status" >"$results/$name.status"
    ) 9>>"$E2E_WORK/print.lock"
}

# A session takes the next item no other has claimed (mkdir claims it).
session() {
    export DISPLAY=$1
    local n name part
    for ((n = 0; n < ${#items[@]}; n++)); do
        mkdir "$E2E_WORK/claimed/$n" 2>/dev/null || continue
        run_item "$n" "${items[$n]}"
    done
    for name in "${parted[@]}"; do
        while [ ! -f "$results/$name.parts" ] && kill -0 "$preparing" 2>/dev/null; do e2e_nap 0.2; done
        [ -f "$results/$name.parts" ] || continue
        n=0
        while IFS= read -r part; do
            n=$((n + 1))
            mkdir "$E2E_WORK/claimed/$name.$n" 2>/dev/null || continue
            run_item "$name.$n" "$name"$'\t'"$part"
        done <"$results/$name.list"
    done
}

sessions=()
for display in "${displays[@]}"; do
    session "$display" &
    sessions+=($!)
done
for pid in "${sessions[@]}" "$preparing"; do wait "$pid" || true; done

passed=0 failed=0
for name in "${names[@]}"; do
    if [ "$(cat "$results/$name.status" 2>/dev/null)" = 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        [ -f "$results/$name.status" ] || printf 'FAIL  %-40s (did not end)\n' "$name"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
