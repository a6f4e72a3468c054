#!/usr/bin/env bash
# Answers the conformance table (cases.tsv) through the real system calls
# under Wine and writes the answers to answers.ARCH.tsv (ARCH: the Wine the
# end-to-end tests use, win32, wow64 or win64; E2E_ARCH chooses), or to the
# file named. Build the probe first: scripts/build.sh win32 (win32 and wow64:
# the 32-bit probe) or win64. The host test Conformance holds the simulated
# machine to the win32 answers, those of the product on a 32-bit system; the
# end-to-end scenario "conformance" holds Wine to the answers of its kind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../e2e/lib.sh"
e2e_headless "$0" "$@"
source "$here/../e2e/scenarios/conformance.sh"
e2e_session conformance
e2e_scenario record
out=$(realpath -m "${1:-$here/answers.$E2E_ARCH.tsv}")
conformance_probe "$out"
echo "$(grep -vc '^#' "$out") answers in $out ($E2E_ARCH Wine)"
