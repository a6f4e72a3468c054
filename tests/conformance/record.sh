#!/usr/bin/env bash
# Answers the conformance table (cases.tsv) through the real system calls
# under Wine and writes the answers to answers.tsv, or to the file named.
# Build the probe first: scripts/build.sh win64 (or win32 where 32-bit
# programs run). The host test Conformance then holds the simulated machine
# to these answers, and the end-to-end scenario "conformance" to the table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-$here/answers.tsv}")

source "$here/../e2e/lib.sh"
e2e_headless "$0" "$@"
source "$here/../e2e/scenarios/conformance.sh"
e2e_session conformance
e2e_scenario record
conformance_probe "$out"
echo "$(grep -vc '^#' "$out") answers in $out ($E2E_ARCH Wine)"
