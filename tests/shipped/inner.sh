#!/usr/bin/env bash
# The shipped image where people run it: the 32-bit Setup.exe and testkit of
# build/win32 under 64-bit Wine (WOW64, as on most machines) with every
# end-to-end scenario, the conformance probe and the differential set among
# them; under 32-bit Wine with a subset (each system variant, the device check
# and removal, companions and hotfixes, quiet runs with a log, the usage box,
# the conformance probe); and a generated differential set in the 32-bit
# prefix. Prints each step's scenarios and times, then the steps; ends non-zero
# when a step failed, and within $SALDRIN_SHIPPED_LIMIT seconds (default 3000)
# in all.
#
# Runs from the clone's root, on a machine that runs 32-bit programs or inside
# the guest (scripts/test-shipped.sh chooses); the builds are made before
# (scripts/build.sh win32 host), where they are made the same either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

limit=${SALDRIN_SHIPPED_LIMIT:-3000}
[[ $limit =~ ^[1-9][0-9]*$ ]] || { echo "SALDRIN_SHIPPED_LIMIT is seconds, not \"$limit\"" >&2; exit 2; }
deadline=$((SECONDS + limit))
for file in build/win32/Setup.exe build/win32/tests/conformance/ConformanceProbe.exe \
    build/win32/testkit/Starter.exe build/host/saldrin-check; do
    [ -x "$file" ] || { echo "no $file: scripts/build.sh win32 host" >&2; exit 2; }
done

# The 32-bit prefix's subset: each variant (XP x86 and x64, Vista x86 and x64,
# Vista SP1), the device check and the removal of stale entries, companions
# and hotfixes, quiet runs with a log, the usage box and the conformance probe.
win32_subset=(
    default_xp_x86 vista_x64_variant vista_sp1_skips_packages companions_one_after_another
    arm64_keys_without_arm64 predicted_silent_vista_x64
    device_xp_rewrites_the_audio_class device_vista_with_enable_audio_class device_absent
    device_del_audio_reg_key
    hotfix_quiet_through_the_shell hotfix_hand_off quiet_hotfix_waited_for
    quiet_run_shows_nothing log_of_a_normal_run fleetlog_two_runs_one_log
    usage conformance
)
diff_count=${SALDRIN_SHIPPED_DIFF_COUNT:-20}
diff_seed=${SALDRIN_SHIPPED_DIFF_SEED:-24}

summary=()
failed=0
since() { awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"; }
# Runs a step under its heading within the time left; its output follows
# indented, its line goes to the summary.
step() {
    local name=$1 start=$EPOCHREALTIME status=0 left=$((deadline - SECONDS))
    shift
    echo "== $name"
    if [ "$left" -le 0 ]; then
        status=124
        echo "  no time left of the lane's $limit s"
    else
        timeout -k 30 "$left" "$@" 2>&1 | sed -u 's/^/  /' || status=${PIPESTATUS[0]}
        [ "$status" != 124 ] || echo "  ended: the lane's $limit s were up"
    fi
    local verdict=ok
    [ "$status" = 0 ] || { verdict=FAIL; failed=$((failed + 1)); }
    summary+=("$(printf '%-4s  %-68s %7ss' "$verdict" "$name" "$(since "$start")")")
}

started=$EPOCHREALTIME
fixtures=$(mktemp -d /tmp/saldrin-shipped-fixtures.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT
step "end-to-end: 32-bit Setup.exe, 64-bit prefix (WOW64), every scenario" \
    env E2E_ARCH=wow64 tests/e2e/run.sh
step "end-to-end: 32-bit Setup.exe, 32-bit prefix, the subset" \
    env E2E_ARCH=win32 tests/e2e/run.sh "${win32_subset[@]}"
# A package that differs is kept outside the clone: the lane changes nothing
# in it. The seed is fixed, so a difference found shows again.
step "differential: $diff_count packages from seed $diff_seed, 32-bit prefix" \
    env E2E_ARCH=win32 DIFF_FIXTURES="$fixtures" scripts/differential.sh "$diff_count" "$diff_seed"
[ -z "$(ls -A "$fixtures")" ] || echo "  the packages that differed: $fixtures (kept until the lane ends)"

echo "== the shipped image's lane"
printf '  %s\n' "${summary[@]}"
printf '  %-74s %7ss\n' total "$(since "$started")"
[ "$failed" = 0 ]
