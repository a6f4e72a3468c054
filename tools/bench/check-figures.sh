#!/usr/bin/env bash
# Figures of the package check: the time of saldrin-check over the example
# package (every default system), over a package with 10 MB of settings and
# over Setting.ini files of 20,000 to 100,000 lines (every system, so the
# times show how they grow with the lines), the time and memory over 6,000
# nested folders and over 100,000 findings as text and as SARIF, and the size
# of the Windows build. Needs the host and win32 builds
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

# A Setting.ini of 100,000 lines: known keys, keys the launcher does not
# read, comments and other sections, as a generated file may hold them.
lines() {
    printf '[Const]\r\nSetup=Large\r\n'
    awk -v n="$1" 'BEGIN {
        for (i = 2; i < n; i++) {
            k = i % 6
            if (k == 0) printf "UnknownKey%d=%d\r\n", i, i
            else if (k == 1) printf "; comment %d\r\n", i
            else if (k == 2) printf "WaitTimer%d=%d\r\n", i, i
            else if (k == 3) printf "[Other%d]\r\n", i
            else if (k == 4) printf "Key=%d\r\n", i
            else printf "[Const]\r\n"
        }
    }'
}
for n in 20000 40000 100000; do
    mkdir -p "$work/lines$n/XP_x86"
    printf 'MZ' >"$work/lines$n/XP_x86/SetupDrv.exe"
    lines "$n" >"$work/lines$n/Setting.ini"
done
all_systems=(--os xp-x86 --os xp-x64 --os vista-x86 --os vista-x64 --os vista-sp1-x86 --os vista-sp1-x64)

# The best of five runs in milliseconds: the figure of the tool, not of a
# busy machine.
best() {
    local best=999999999 start end t
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$check" "$@" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        t=$(((end - start) / 1000000))
        [ "$t" -lt "$best" ] && best=$t
    done
    echo "$best"
}
echo "saldrin-check examples/package (5 systems):        $(best "$work/example") ms (goal 20 ms)"
echo "saldrin-check with 10 MB of Setting.ini:           $(best "$work/large") ms"
for n in 20000 40000; do
    echo "saldrin-check, $n lines of Setting.ini (6 systems): $(best "${all_systems[@]}" "$work/lines$n") ms"
done
echo "saldrin-check, 100000 lines of Setting.ini (6 systems): $(best "${all_systems[@]}" "$work/lines100000") ms (goal 1000 ms)"

# Time (seconds) and peak memory (KB) of one run, as /usr/bin/time measures
# them.
cost() {
    /usr/bin/time -f '%e s (%U s user, %S s system), %M KB peak' "$check" "$@" 2>&1 >/dev/null |
        tail -n 1
}

# 6,000 nested folders: the walk goes no deeper than a name the launcher's
# paths can hold.
mkdir -p "$work/deep/XP_x86"
printf 'MZ' >"$work/deep/XP_x86/SetupDrv.exe"
# One process makes them, each below the last by its handle: a path of
# 12,000 characters is past what the host's calls take by name.
python3 - "$work/deep" <<'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
for _ in range(6000):
    os.mkdir("d", dir_fd=fd)
    inner = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = inner
PY
echo "saldrin-check, 6000 nested folders (xp-x86):      $(cost --os xp-x86 "$work/deep")"
rm -rf "$work/deep"

# 100,000 findings, as text, as JSON and as SARIF: the JSON and SARIF
# writers stream the findings, so they need no more than twice the memory of
# the text.
mkdir -p "$work/results/XP_x86"
printf 'MZ' >"$work/results/XP_x86/SetupDrv.exe"
awk 'BEGIN { printf "[Const]\r\n"; for (i = 0; i < 100000; i++) printf "Unknown%d=1\r\n", i }' \
    >"$work/results/Setting.ini"
for format in text json sarif; do
    echo "saldrin-check, 100000 findings as $format (xp-x86): $(cost --os xp-x86 --format "$format" "$work/results")"
done
for exe in "$root/build/win32/saldrin-check.exe" "$root/build/win64/saldrin-check.exe"; do
    [ -f "$exe" ] && echo "$(basename "$(dirname "$exe")")/saldrin-check.exe:               $(stat -c %s "$exe") bytes"
done
