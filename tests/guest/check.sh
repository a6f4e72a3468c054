#!/usr/bin/env bash
# Checks scripts/guest.sh against a real guest: statuses and results come
# back, 32-bit Wine runs in it, and a guest that hangs, never boots or is
# interrupted ends within its limit and leaves no QEMU behind. Builds the
# image first when the cache has none. Prints the time of each case.
#
#   tests/guest/check.sh [CASE...]    (all cases when none is named)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
guest=scripts/guest.sh
failed=0
work=$(mktemp -d)
# The runs' folders, and so their QEMUs' command lines, name this folder.
export TMPDIR=$work
trap 'rm -rf "$work"; [ -z "${ro:-}" ] || umount "$ro" 2>/dev/null' EXIT

fail() {
    echo "FAIL: $*"
    failed=1
}
# QEMU processes of this script's guest runs (other programs' QEMUs are not ours).
ours() { pgrep -f "qemu-system-x86_64 .*$work/saldrin-guest-job" || true; }
# Runs the guest script, keeps its output in $work/out and its status in $rc
# and its time in $took; checks that no QEMU outlives it.
run() {
    local start=$EPOCHREALTIME
    "$guest" "$@" >"$work/out" 2>&1
    rc=$?
    took=$(awk "BEGIN { printf \"%.0f\", $EPOCHREALTIME - $start }")
    [ -z "$(ours)" ] || fail "a QEMU process is left after: guest.sh $*"
    # Nor a lock on the image (QEMU locks the disk it opens, even read-only).
    local inode
    inode=$(stat -c %i "$image/disk.img")
    ! grep -qE ":$inode " /proc/locks || [ -n "$(pgrep -f "qemu-system-x86_64 .*$image/disk.img")" ] \
        || fail "a lock on the image is left after: guest.sh $*"
}
expect() {
    local what=$1 want=$2
    if [ "$rc" != "$want" ]; then
        fail "$what: status $rc, want $want"
        sed 's/^/    /' "$work/out"
    fi
}
has() {
    grep -qF -- "$2" "$work/out" || { fail "$1: no \"$2\" in the output"; sed 's/^/    /' "$work/out"; }
}

case_status() {
    # The command's own status, its output, and a file it writes (with a
    # non-ASCII name, which needs the guest's UTF-8 locale) come back.
    local name="tests/guest/résultat-$$.txt"
    run run bash -c "echo from-the-guest; printf '%s' \"\$LANG\" >'$name'; exit 7"
    expect "a command's status" 7
    has "a command's output" from-the-guest
    [ "$(cat "$name" 2>/dev/null)" = C.UTF-8 ] || fail "the file the command wrote did not come back"
    rm -f "$name"
}

case_wine32() {
    # 32-bit Wine, which the host may refuse, runs in the guest: a fresh
    # 32-bit prefix, then a 32-bit program's output.
    cat >"$work/w.sh" <<'EOF'
export WINEPREFIX=/tmp/pfx32 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$EPOCHREALTIME
timeout 600 wineboot -i || exit 10
echo "32-bit prefix made in $(awk "BEGIN { printf \"%.0f\", $EPOCHREALTIME - $start }") s"
[ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ] || exit 11
timeout 120 wine cmd /c echo hello-from-win32 | tr -d '\r'
EOF
    cp "$work/w.sh" "tests/guest/.wine32-$$.sh"
    run run bash "tests/guest/.wine32-$$.sh"
    rm -f "tests/guest/.wine32-$$.sh"
    expect "32-bit Wine" 0
    has "32-bit Wine" hello-from-win32
    grep -F 'prefix made' "$work/out"
}

case_wow64() {
    # A fresh 64-bit prefix, and a 32-bit program in it (WOW64).
    cat >"$work/w.sh" <<'EOF'
export WINEPREFIX=/tmp/pfx64 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$EPOCHREALTIME
timeout 900 wineboot -i || exit 10
echo "64-bit prefix made in $(awk "BEGIN { printf \"%.0f\", $EPOCHREALTIME - $start }") s"
timeout 120 wine 'C:\windows\syswow64\cmd.exe' /c 'echo hello-from-wow64 %PROCESSOR_ARCHITECTURE% %PROCESSOR_ARCHITEW6432%' | tr -d '\r'
EOF
    cp "$work/w.sh" "tests/guest/.wow64-$$.sh"
    run run bash "tests/guest/.wow64-$$.sh"
    rm -f "tests/guest/.wow64-$$.sh"
    expect "WOW64" 0
    has "WOW64" "hello-from-wow64 x86 AMD64"
    grep -F 'prefix made' "$work/out"
}

case_hang() {
    # A command that never ends: the run ends at its limit with the console.
    SALDRIN_GUEST_TIMEOUT=60 run run sleep 100000
    expect "a command that hangs" 124
    has "a command that hangs" "did not end within 60 s"
    has "a command that hangs" "the console's last lines"
    [ "$took" -lt 80 ] || fail "a command that hangs: the run took $took s, limit 60 s"
}

case_no_init() {
    # A guest whose first process is missing stops in the initramfs's shell:
    # the run ends at its limit, and the console tells why.
    SALDRIN_GUEST_KERNEL_ARGS=init=/nonexistent SALDRIN_GUEST_TIMEOUT=90 run run true
    expect "a guest without its first process" 124
    has "a guest without its first process" "did not end within 90 s"
    has "a guest without its first process" "requested /nonexistent"
}

case_panic() {
    # A kernel that panics (no initramfs program, no root) ends the run at once.
    SALDRIN_GUEST_KERNEL_ARGS=rdinit=/nonexistent SALDRIN_GUEST_TIMEOUT=300 run run true
    expect "a guest whose kernel panics" 125
    has "a guest whose kernel panics" "ended without a result"
    has "a guest whose kernel panics" "Kernel panic"
    [ "$took" -lt 120 ] || fail "a guest whose kernel panics: the run took $took s"
}

case_no_boot() {
    # A guest that cannot boot within its limit (too short for any boot).
    SALDRIN_GUEST_TIMEOUT=4 run run true
    expect "a guest that does not boot in time" 124
    has "a guest that does not boot in time" "did not end within 4 s"
    [ "$took" -lt 25 ] || fail "a guest that does not boot in time: the run took $took s"
}

case_interrupted() {
    # The guest script ended from outside takes its QEMU with it.
    "$guest" run sleep 100000 >"$work/out" 2>&1 &
    local pid=$!
    for _ in $(seq 60); do
        [ -z "$(ours)" ] || break
        sleep 1
    done
    [ -n "$(ours)" ] || fail "no QEMU started"
    sleep 2
    kill -TERM "$pid"
    wait "$pid"
    rc=$?
    [ -z "$(ours)" ] || fail "a QEMU process is left after the guest script was ended"
    [ "$rc" != 0 ] || fail "an ended guest script said 0"
}

case_readonly_cache() {
    # A cache folder that cannot be written is said, and the other used.
    ro=$work/ro
    mkdir -p "$ro"
    mount -t tmpfs -o ro tmpfs "$ro" || { fail "cannot mount a read-only folder"; return; }
    SALDRIN_GUEST_CACHE=$ro SALDRIN_GUEST_FALLBACK_CACHE=$(dirname "$image") run run true
    expect "a read-only cache" 0
    has "a read-only cache" "cannot be written"
    umount "$ro"
    ro=""
}

case_cache_in_clone() {
    # A cache inside the clone is refused: every run would copy the image in.
    SALDRIN_GUEST_CACHE=$root/build/guest-cache run image
    expect "a cache inside the clone" 126
    has "a cache inside the clone" "is inside the clone"
    [ ! -e "$root/build/guest-cache" ] || fail "a cache inside the clone was made"
}

all=(status wine32 wow64 hang no_init panic no_boot interrupted readonly_cache cache_in_clone)
[ $# -gt 0 ] || set -- "${all[@]}"
image=$("$guest" image) || { echo "FAIL: no guest image"; exit 1; }
for c in "$@"; do
    start=$EPOCHREALTIME
    "case_$c"
    printf '%-16s %5.0f s\n' "$c" "$(awk "BEGIN { print $EPOCHREALTIME - $start }")"
done
[ "$failed" = 0 ] && echo "all guest checks passed"
exit "$failed"
