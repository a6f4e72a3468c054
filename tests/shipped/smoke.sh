#!/usr/bin/env bash
# A short run of the guest's path, for machines that run 32-bit programs and
# so take the other: inside the guest, a 64-bit prefix made anew and a
# handful of scenarios under WOW64 that use what the guest must hold (Wine's
# fonts, the signing tools, the testkit's device and the 64-bit helper).
# scripts/test-shipped.sh runs it through scripts/guest.sh after the builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
[ -n "${SALDRIN_IN_GUEST:-}" ] || { echo "tests/shipped/smoke.sh runs inside the guest (scripts/guest.sh run)" >&2; exit 2; }
E2E_ARCH=wow64 tests/e2e/run.sh default_xp_x86 vista_x64_variant signed_image_runs \
    device_xp_rewrites_the_audio_class wow64_setup64_removes_stale_devices log_of_a_normal_run
