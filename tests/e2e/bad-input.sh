#!/usr/bin/env bash
# What the end-to-end harness does when things go wrong: a launcher that
# hangs for good, a Wine that never starts the launcher, an X display already
# taken, a work folder left by a run that was killed. Each must end within its
# limit and say which it was, and leave no process or display behind. Prints
# each case's output (the hang's with its backtraces) and a verdict a case.
# Takes E2E_ARCH as run.sh does, and needs the build its Wine runs:
# scripts/build.sh win32 for win32 and wow64, win64 for win64 (the default
# where 32-bit programs do not run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

source "$here/lib.sh"
e2e_reaper "$0" "$@"
e2e_pick_arch
# The runs of run.sh below take this answer, not boot a prefix to find it again.
export E2E_ARCH
[ -x "$E2E_BUILD/Setup.exe" ] || { echo "no $E2E_BUILD/Setup.exe: build it first" >&2; exit 2; }
e2e_work bad-input
e2e_display
e2e_make_template

failed=0
verdict() {
    if [ "$1" = 0 ]; then echo "ok    $2"; else echo "FAIL  $2"; failed=$((failed + 1)); fi
}
# Whether any process still runs with a WINEPREFIX under the folder $1.
wine_left() { grep -lazE "^WINEPREFIX=${1//./\\.}(/|$)" /proc/[0-9]*/environ >/dev/null 2>&1; }

echo "== a setup program that sleeps for an hour (limit 20 s)"
e2e_scenario hangs
export SALDRIN_TESTKIT_SLEEP=3600000
start=$SECONDS
E2E_TIMEOUT=20 e2e_run >"$E2E_WORK/hang.txt"
took=$((SECONDS - start))
cat "$E2E_WORK/hang.txt"
ok=0
[ "$E2E_FAILED" = 1 ] && grep -q "still runs .* after the launcher started" "$E2E_WORK/hang.txt" &&
    grep -q "process .* SetupDrv.exe" "$E2E_WORK/hang.txt" && grep -q "Sleep" "$E2E_WORK/hang.txt" &&
    ! wine_left "$WINEPREFIX" || ok=1
verdict "$ok" "a hang fails after ${took} s with the backtraces of the session's threads"

echo "== a starter that Wine never runs (its Wine stopped before it starts; 45 s to start, then 30 s)"
e2e_scenario never_starts
# The first starter's Wine stops before it runs; the run made once more goes
# on. The starter cannot be stopped as it appears: Wine names its process
# after the program only once its loader has run, a tenth of a second or less
# before the starter creates the launcher, and a watcher polling for the name
# often finds the launcher started already.
wine=$E2E_WINE stopped=$E2E_WORK/starter-stopped
{
    echo '#!/bin/bash'
    printf 'if [ "$1" = %q ] && mkdir %q 2>/dev/null; then\n' 'C:\testkit\Starter.exe' "$stopped"
    printf '    echo $$ >%q/pid\n' "$stopped"
    echo '    kill -STOP $$'
    echo 'fi'
    printf 'exec %q "$@"\n' "$wine"
} >"$E2E_WORK/stopping-wine"
chmod +x "$E2E_WORK/stopping-wine"
start=$SECONDS
E2E_WINE=$E2E_WORK/stopping-wine E2E_TIMEOUT=30 E2E_START_LIMIT=45 e2e_run >"$E2E_WORK/never.txt"
took=$((SECONDS - start))
[ ! -f "$stopped/pid" ] || echo "    (the Wine of starter $(cat "$stopped/pid") stopped before it ran)"
cat "$E2E_WORK/never.txt"
ok=0
[ -s "$stopped/pid" ] && [ "$E2E_FAILED" = 0 ] &&
    grep -q "never started the launcher.*: once more" "$E2E_WORK/never.txt" && [ "$E2E_EXIT" = 0 ] &&
    ! wine_left "$WINEPREFIX" || ok=1
verdict "$ok" "a launcher never started is run once more, and passes (${took} s)"

echo "== an X display already taken (another X server on the next free display)"
held=""
for ((n = ${DISPLAY#:} + 1; n < ${DISPLAY#:} + 50; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { held=$n; break; }
done
Xvfb ":$held" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
holder=$!
for ((i = 0; i < 100; i++)); do
    [ -e "/tmp/.X11-unix/X$held" ] && break
    sleep 0.1
done
first=$DISPLAY
e2e_display
echo "first display $first, display :$held taken by X server $holder, next display $DISPLAY"
ok=0
[ "$DISPLAY" != "$first" ] && [ "$DISPLAY" != ":$held" ] && kill -0 "$holder" || ok=1
kill "$holder"
verdict "$ok" "a display taken is passed over"

echo "== a run killed (SIGKILL to its process group) while its scenarios run"
setsid "$here/run.sh" default_xp_x86 silent_from_the_settings >"$E2E_WORK/killed.txt" 2>&1 &
group=$!
killed=""
for ((i = 0; i < 1200; i++)); do
    for dir in /tmp/saldrin-e2e.*; do
        [ -f "$dir/owner" ] && [ "$(cut -d' ' -f1 "$dir/owner")" = "$group" ] && [ -d "$dir/default_xp_x86" ] &&
            killed=$dir
    done
    [ -z "$killed" ] || break
    sleep 0.1
done
kill -KILL -- -"$group" 2>/dev/null || true
wait "$group" 2>/dev/null || true
echo "killed run $group; its work folder $killed"
start=$SECONDS
"$here/run.sh" default_xp_x86 >"$E2E_WORK/after.txt" 2>&1 || true
took=$((SECONDS - start))
cat "$E2E_WORK/after.txt"
ok=0
[ -n "$killed" ] && [ ! -e "$killed" ] && ! wine_left "$killed" && grep -q "left by a run that was killed" \
    "$E2E_WORK/after.txt" && grep -q "^1 passed, 0 failed" "$E2E_WORK/after.txt" || ok=1
verdict "$ok" "the next run clears what the killed run left, and passes (${took} s)"

[ "$failed" = 0 ]
