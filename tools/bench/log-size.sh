#!/usr/bin/env bash
# The size of the log of a one-hour auto-confirm wait at WaitTimer=10 (an
# installer dialog that ignores the click at every tick), from the launcher's
# core over the simulated machine. Needs the host build (scripts/build.sh host).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/build/host/saldrin_tests" --gtest_filter=LogRepeats.AnHourOfIgnoredClicksIsAFewLines |
    grep -E '^log of a one-hour|^\[  (PASSED|FAILED) '
