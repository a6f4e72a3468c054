#!/usr/bin/env bash
# Figures of the package check: the time of saldrin-check over the example
# package (every default system) and over a package with 10 MB of settings,
# and the size of the Windows build. Needs the host and win32 builds
# (scripts/build.sh host win32).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/build/host/saldrin-check
work=$(mktemp -d /tmp/saldrin-check-figures.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The example package with its programs in place, as the run command has it.
cp -r "$root/examples/package" "$work/example"
for p in XP_x86 XP_x64 Vista_x86 Vista_x64; do printf 'MZ' >"$work/example/$p/SetupDrv.exe"; done
printf 'MZ' >"$work/example/Tools/Tool.exe"

mkdir -p "$work/large/XP_x86"
printf 'MZ' >"$work/large/XP_x86/SetupDrv.exe"
{
    printf '[Const]\r\nSetup=Large\r\n'
    yes '; a comment line of the kind a long settings file is full of' | head -c 10485760 || true
} >"$work/large/Setting.ini"

# The best of five runs: the figure of the tool, not of a busy machine.
best() {
    local best=999999 t
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f '%e' -o "$work/time" "$check" "$@" >/dev/null 2>&1 || true
        t=$(tail -n 1 "$work/time")
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
    done
    echo "$best"
}
echo "saldrin-check examples/package (5 systems):   $(best "$work/example") s"
echo "saldrin-check with 10 MB of Setting.ini:      $(best "$work/large") s"
for exe in "$root/build/win32/saldrin-check.exe" "$root/build/win64/saldrin-check.exe"; do
    [ -f "$exe" ] && echo "$(basename "$(dirname "$exe")")/saldrin-check.exe:               $(stat -c %s "$exe") bytes"
done
