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
#
# Where the lane runs in the guest, the guest's own check follows
# (tests/guest/check.sh). Where it runs here, a short smoke of the guest's
# path follows, so that the path a machine without 32-bit programs takes
# cannot rot unseen: the guest boots from its cached image (made once per
# machine) and runs a handful of scenarios under WOW64 (tests/shipped/smoke.sh).
#
# Settings (environment):
#   SALDRIN_SHIPPED_WHERE   auto (the default: here where a 32-bit prefix
#                           boots, else in the guest), here or guest
#   SALDRIN_GUEST_SMOKE     0 leaves the smoke out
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
where=${SALDRIN_SHIPPED_WHERE:-auto}
case $where in
    auto) if e2e_runs_win32; then where=here; else where=guest; fi ;;
    here | guest) ;;
    *) echo "SALDRIN_SHIPPED_WHERE is auto, here or guest, not \"$where\"" >&2; exit 2 ;;
esac
if [ "$where" = here ]; then
    echo "== the lane runs here${SALDRIN_SHIPPED_WHERE:+ (SALDRIN_SHIPPED_WHERE=here)}: a 32-bit Wine prefix boots on this machine"
    # The inner script keeps to the limit itself; this one ends it should it not.
    timeout -k 30 $((limit + 60)) tests/shipped/inner.sh || status=$?
    if [ "${SALDRIN_GUEST_SMOKE:-1}" != 0 ]; then
        smoke_start=$EPOCHREALTIME
        echo "== the guest's path, a smoke: the lane where this machine would run no 32-bit programs"
        SALDRIN_GUEST_TIMEOUT=${SALDRIN_GUEST_TIMEOUT:-1800} SALDRIN_GUEST_RESULTS=none \
            scripts/guest.sh run tests/shipped/smoke.sh || status=$?
        echo "  the smoke took $(since "$smoke_start") s, the image included"
    fi
else
    if [ -n "${SALDRIN_SHIPPED_WHERE:-}" ]; then
        echo "== the lane runs in the guest: SALDRIN_SHIPPED_WHERE=guest"
    else
        echo "== the lane runs in the guest: this machine runs no 32-bit Windows programs"
    fi
    # The clone's results stay here: the lane changes nothing in the tree.
    SALDRIN_GUEST_TIMEOUT=${SALDRIN_GUEST_TIMEOUT:-$((limit + 900))} SALDRIN_GUEST_RESULTS=none \
        scripts/guest.sh run tests/shipped/inner.sh || status=$?
    echo "== the guest's own check"
    tests/guest/check.sh || status=$?
fi
echo "== the shipped image's lane: status $status, $(since "$started") s in all"
exit "$status"
