#!/usr/bin/env bash
# Builds Setup.exe into examples/package, prints the package check's view of
# the package (saldrin-check), runs Setup.exe there in a fresh Wine prefix
# on a headless display (where this machine runs no 32-bit programs, its
# 64-bit build beside it), answers its messages like a user pressing OK, and
# prints what it did.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source tests/e2e/lib.sh
# The display comes from a package the installer brings.
[ -n "${DISPLAY:-}" ] || scripts/install-deps.sh
e2e_headless "$0" "$@"
e2e_reaper "$0" "$@"
# The harness's choice of Wine picks the builds too.
e2e_pick_arch
scripts/build.sh win32 win64 host

pkg=$root/examples/package
cp build/win32/Setup.exe "$pkg/Setup.exe"
# The package ships the 64-bit build beside Setup.exe: on 64-bit Windows the
# 32-bit launcher has it remove the stale device entries. Where 32-bit
# programs cannot run here, it runs the whole example in the product's place.
cp build/win64/Setup.exe "$pkg/Setup64.exe"
run_exe=$pkg/Setup.exe
[ "$E2E_ARCH" != win64 ] || run_exe=$pkg/Setup64.exe
for v in XP_x86 XP_x64 Vista_x86 Vista_x64; do
    cp "$E2E_BUILD/testkit/TestProgram.exe" "$pkg/$v/SetupDrv.exe"
done
cp "$E2E_BUILD/testkit/TestProgram.exe" "$pkg/Tools/Tool.exe"

echo "What Setup.exe will do with the package on each system (saldrin-check examples/package):"
echo
build/host/saldrin-check "$pkg" || echo "(saldrin-check ended with status $?)"
echo

echo "Creating a fresh Wine prefix (Windows XP, ${E2E_ARCH#win}-bit) ..."
e2e_session run
e2e_scenario example
E2E_SETUP=$(e2e_winpath "$run_exe")
e2e_run

echo
echo "Saldrin example run"
echo "  package:      $pkg"
echo "  Setup.exe:    $(stat -c %s "$pkg/Setup.exe") bytes, 32-bit"
if [ "$E2E_ARCH" = win64 ]; then
    echo "  ran:          Setup64.exe, the 64-bit build of the same sources under 64-bit Wine"
    echo "                ($(e2e_arch_why))"
fi
variant=$(sed -n 's/^run .*\\\([A-Za-z]*_x[0-9]*\)\\[^\\]* | .*/\1/p' "$E2E_LOG" | head -n 1)
echo "  OS variant:   ${variant:-none (no driver setup program was started)}"
while IFS= read -r line; do
    case $line in
    run*)
        echo "  started:      ${line#run }" | sed 's/ | /\n                command line: /'
        ;;
    box*)
        rest=${line#box }
        caption=${rest%%|*}
        rest=${rest#*|}
        echo "  message:      [$caption] ${rest%|*}  -> answered button ${rest##*|}"
        ;;
    esac
done <"$E2E_LOG"
echo "  exit status:  $E2E_EXIT"
