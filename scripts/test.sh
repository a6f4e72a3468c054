#!/usr/bin/env bash
# Every test: host unit tests and the replay of the fuzz corpus (plain and
# under AddressSanitizer and UndefinedBehaviorSanitizer), the product checks
# of Setup.exe, and the end-to-end scenarios under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
# The end-to-end harness's answer, made once: it picks the builds here, and
# run.sh finds it in the environment.
E2E_ARCH=$(source tests/e2e/lib.sh && e2e_host_arch)
export E2E_ARCH
echo "== build"
scripts/build.sh win32 $([ "$E2E_ARCH" = win64 ] && echo win64) host asan

echo "== host unit tests"
ctest --test-dir build/host --output-on-failure -j "$(nproc)" -LE fuzz-replay
echo "== host unit tests under ASan and UBSan"
ctest --test-dir build/asan --output-on-failure -j "$(nproc)" -LE fuzz-replay
# Every kept fuzz input once more, so a fault once found stays fixed.
echo "== fuzz corpus replay"
ctest --test-dir build/host --output-on-failure -L fuzz-replay
echo "== fuzz corpus replay under ASan and UBSan"
ctest --test-dir build/asan --output-on-failure -L fuzz-replay
echo "== Setup.exe"
tests/product/check-setup-exe.sh build/win32/Setup.exe
echo "== end-to-end under Wine"
tests/e2e/run.sh
