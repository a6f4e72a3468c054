#!/usr/bin/env bash
# The lane of the shipped image: the 32-bit Setup.exe of build/win32 run by
# the end-to-end scenarios, the conformance probe and the differential set in
# a 64-bit (WOW64) and a 32-bit Wine prefix (tests/shipped/inner.sh does the
# work). Where this machine runs 32-bit programs the steps run here; else in
# the emulated guest (scripts/guest.sh), with the same tree. The builds are
# made here first either way: mingw-w64 builds the 32-bit image anywhere.
# The steps end within $SALDRIN_SHIPPED_LIMIT seconds (default 3000), the
# guest with its boot within 900 s more (SALDRIN_GUEST_TIMEOUT); the status
# is non-zero when a step failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$EPOCHREALTIME
since() { awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"; }

# The 64-bit build ships beside the product as Setup64.exe, which removes the
# devices the 32-bit launcher may not remove under WOW64.
echo "== build (win32 win64:Setup host)"
nice scripts/build.sh win32 win64:Setup host
echo "  $(since "$started") s"

source tests/e2e/lib.sh
status=0
limit=${SALDRIN_SHIPPED_LIMIT:-3000}
[[ $limit =~ ^[1-9][0-9]*$ ]] || { echo "SALDRIN_SHIPPED_LIMIT is seconds, not \"$limit\"" >&2; exit 2; }
export SALDRIN_SHIPPED_LIMIT=$limit
if e2e_runs_win32; then
    echo "== the lane runs here: a 32-bit Wine prefix boots on this machine"
    # The inner script keeps to the limit itself; this one ends it should it not.
    timeout -k 30 $((limit + 60)) tests/shipped/inner.sh || status=$?
else
    echo "== the lane runs in the guest: this machine runs no 32-bit Windows programs"
    # The clone's results stay here: the lane changes nothing in the tree.
    SALDRIN_GUEST_TIMEOUT=${SALDRIN_GUEST_TIMEOUT:-$((limit + 900))} SALDRIN_GUEST_RESULTS=none \
        scripts/guest.sh run tests/shipped/inner.sh || status=$?
fi
echo "== the shipped image's lane: status $status, $(since "$started") s in all"
exit "$status"
