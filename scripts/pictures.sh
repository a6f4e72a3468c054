#!/usr/bin/env bash
# Takes the pictures of every window the launcher shows, at 96 and at 144 DPI,
# under Wine on a headless display, into docs/pictures (the README shows
# them); the end-to-end scenario "pictures" checks on the way that every
# control's text fits. Builds what it runs first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
E2E_ARCH=$(source tests/e2e/lib.sh && e2e_host_arch)
export E2E_ARCH
scripts/build.sh "$E2E_ARCH"
rm -rf docs/pictures
SALDRIN_PICTURES=$root/docs/pictures tests/e2e/run.sh pictures
ls -l docs/pictures
