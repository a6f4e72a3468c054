#!/bin/bash
# One run in the guest, started by its first process: copies the clone onto
# the guest's own disk, runs the command there, copies what it wrote back to
# the clone and leaves the command's status on the job share.
#
# The command runs from a copy because programs started straight from the 9p
# share crash at their first instruction. The copy lives at the clone's own
# path, so paths a host build wrote into its files still hold.
set -u
job=/mnt/job
out=/dev/ttyS1
stty -F "$out" raw -echo 2>/dev/null
exec >"$out" 2>&1 </dev/null
say() { echo "guest: $*"; }

# The job's settings: guest_kind, guest_root, guest_results and the variables
# passed to the command.
guest_kind="" guest_root="" guest_results=""
# shellcheck source=/dev/null
. "$job/env"
say "booted in $(cut -d' ' -f1 /proc/uptime) s ($(nproc) CPUs, $(awk '/MemTotal/ { printf "%d MiB", $2 / 1024 }' /proc/meminfo), $(dmesg | grep -o 'Hypervisor detected: .*' || echo 'no hypervisor seen'))"

finish() {
    echo "$1" >"$job/status.tmp" && mv "$job/status.tmp" "$job/status"
    sync
}

if [ "$guest_kind" = finish-image ]; then
    # The image's own first boot: what the chroot could not finish (post-install
    # steps of i386 packages on a host that refuses i386 programs) runs here,
    # once, and is kept in the image.
    status=0
    dpkg --configure -a || status=$?
    audit=$(dpkg --audit)
    [ -z "$audit" ] || { echo "$audit"; status=1; }
    wine --version || status=1
    [ -x /usr/lib/wine/wine ] && [ -x /usr/lib/wine/wine64 ] || { say "a Wine loader is missing"; status=1; }
    finish "$status"
    exit 0
fi

mkdir -p /mnt/clone
if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 clone /mnt/clone; then
    say "the clone's share did not mount"
    finish 125
    exit 0
fi
start=$EPOCHREALTIME
if ! mkdir -p "$guest_root" || ! tar -C "$guest_root" -xf "$job/tree.tar"; then
    say "copying the clone onto the guest's disk failed"
    finish 125
    exit 0
fi
say "copied the clone in $(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }") s ($(du -sh "$guest_root" | cut -f1))"
# Files the command writes are newer than this mark; the copy keeps the
# clone's own times.
touch /run/copied

export LANG=C.UTF-8 HOME=/root USER=root SALDRIN_IN_GUEST=1
export PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin
cd "$guest_root" || exit 0
start=$EPOCHREALTIME
bash "$job/cmd"
status=$?
say "the command ended with status $status after $(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }") s"

# Back to the clone: what the command wrote, or the paths the host named.
cd "$guest_root" || { finish 125; exit 0; }
if [ "$guest_results" = changed ]; then
    find . -path ./.git -prune -o -newer /run/copied \( -type f -o -type l \) -print0 >/run/results
elif [ "$guest_results" != none ]; then
    for p in $guest_results; do [ -e "$p" ] && printf '%s\0' "$p"; done >/run/results
else
    : >/run/results
fi
count=$(tr -cd '\0' </run/results | wc -c)
if [ "$count" -gt 0 ]; then
    tar --null -T /run/results -cf - | tar -C /mnt/clone -xf - \
        || { say "copying results back failed"; [ "$status" != 0 ] || status=125; }
fi
say "copied $count result file(s) back"
umount /mnt/clone
finish "$status"
