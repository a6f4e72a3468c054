#!/usr/bin/env bash
# Generates N packages from SEED (default: from the clock, printed), checks
# each with saldrin-check and runs it with the real Setup.exe under Wine on
# the same system, and keeps each package whose prediction differs from the
# real run as a fixture under tests/differential/fixtures/<name>/ (or under
# $DIFF_FIXTURES/<name>/).
# With "plain", the packages leave out the spellings whose differences are
# known (see tests/differential/generate.py).
# Needs the host build and the end-to-end one (scripts/build.sh host win64, or
# win32 where 32-bit programs run: tests/e2e/lib.sh picks).
# Usage: scripts/differential.sh N [SEED [plain]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] && [ $# -le 3 ] || { echo "usage: $0 N [SEED [plain]]" >&2; exit 2; }
count=$1
seed=${2:-$(date +%s)}
mode=${3:-}

source "$root/tests/e2e/lib.sh"
e2e_headless "$0" "$@"
e2e_reaper "$0" "$@"
source "$root/tests/differential/lib.sh"
e2e_pick_arch
[ -x "$E2E_BUILD/Setup.exe" ] || { echo "no $E2E_BUILD/Setup.exe: build it first" >&2; exit 2; }
[ -x "$DIFF_CHECK" ] || { echo "no $DIFF_CHECK: scripts/build.sh host" >&2; exit 2; }
echo "differential: $count packages from seed $seed, $E2E_ARCH Wine"
e2e_session differential

cases=$E2E_WORK/cases
python3 "$DIFF_HERE/generate.py" "$seed" 0 "$count" "$cases" $mode >/dev/null
diff_prepare_systems
start=$EPOCHREALTIME
differed=0
for case_dir in "$cases"/*; do
    name=$(basename "$case_dir")
    out=$E2E_WORK/out/$name
    one=$EPOCHREALTIME
    if diff_run_case "$case_dir" "$out"; then
        printf 'ok    %-12s %5.1fs\n' "$name" "$(awk "BEGIN { print $EPOCHREALTIME - $one }")"
    else
        differed=$((differed + 1))
        diff_keep_fixture "$case_dir" "$out"
        printf 'DIFF  %-12s %5.1fs  kept in %s\n' "$name" \
            "$(awk "BEGIN { print $EPOCHREALTIME - $one }")" "$DIFF_FIXTURES/$name"
        sed 's/^/  /' "$out/difference.txt"
    fi
done
took=$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")
echo "$count packages, $differed differ, ${took}s"
[ "$differed" = 0 ]
