#!/usr/bin/env bash
# The lane of the shipped image: the 32-bit Setup.exe of build/win32 run by
# the end-to-end scenarios, the conformance probe and the differential set in
# a 64-bit (WOW64) and a 32-bit Wine prefix (tests/shipped/inner.sh does the
# work). Where this machine runs 32-bit programs the steps run here; else in
# the emulated guest (scripts/guest.sh), with the same tree. The builds are
# made here first either way: mingw-w64 builds the 32-bit image anywhere.
# Ends within $SHIPPED_LIMIT seconds (default 3000) and the guest's own limit,
# non-zero when a step failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$EPOCHREALTIME
since() { awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"; }

echo "== build (win32 host)"
nice scripts/build.sh win32 host
echo "  $(since "$started") s"

source tests/e2e/lib.sh
status=0
if e2e_runs_win32; then
    echo "== the lane runs here: a 32-bit Wine prefix boots on this machine"
    limit=${SHIPPED_LIMIT:-3000}
    # The inner script keeps to the limit itself; this one ends it should it not.
    timeout -k 30 $((limit + 60)) tests/shipped/inner.sh || status=$?
else
    echo "== the lane runs in the guest: this machine runs no 32-bit Windows programs"
    scripts/guest.sh run tests/shipped/inner.sh || status=$?
fi
echo "== the shipped image's lane: status $status, $(since "$started") s in all"
exit "$status"
