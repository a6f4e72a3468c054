#!/usr/bin/env bash
# Runs the end-to-end scenarios (all, or those named) against the build
# e2e_pick_arch picks (the 32-bit product, or its 64-bit build where this
# machine runs no 32-bit programs), inside one headless X display.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

source "$here/lib.sh"
e2e_headless "$0" "$@"
for f in "$here"/scenarios/*.sh; do source "$f"; done

e2e_pick_arch
[ -x "$E2E_BUILD/Setup.exe" ] || { echo "no $E2E_BUILD/Setup.exe: build it first" >&2; exit 2; }
echo "end-to-end: $E2E_ARCH Wine, Setup.exe from $E2E_BUILD"
e2e_session e2e

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    mapfile -t names < <(declare -F | awk '{print $3}' | sed -n 's/^scenario_//p')
fi

passed=0 failed=0
for name in "${names[@]}"; do
    start=$EPOCHREALTIME
    "scenario_$name"
    took=$(awk "BEGIN { print $EPOCHREALTIME - $start }")
    if [ "$E2E_FAILED" = 0 ]; then
        passed=$((passed + 1))
        printf 'ok    %-40s %5.1fs\n' "$name" "$took"
    else
        failed=$((failed + 1))
        printf 'FAIL  %-40s %5.1fs\n' "$name" "$took"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
