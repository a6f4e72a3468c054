#!/usr/bin/env bash
# Prints the figures of the device-list passes (one collection pass and one
# removal pass over 10,000 and 100,000 simulated devices with ten prefixes)
# and of one auto-confirm tick over 1,000 top-level windows, from an
# optimised host build (build/bench). The CPU use of the launcher's waits
# under Wine comes from tools/bench/wait-cpu.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DSALDRIN_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target saldrin_bench -j "$(nproc)" >/dev/null
"$root/build/bench/saldrin_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
