#!/usr/bin/env bash
# A Debian amd64 guest under full-system emulation, for machines whose kernel
# refuses i386 programs: there 32-bit Wine cannot start, so the shipped 32-bit
# Setup.exe runs only inside such a guest.
#
#   scripts/guest.sh image         builds the guest image, or finds it in the
#                                  cache; prints its folder
#   scripts/guest.sh run CMD...    boots the guest, runs CMD from a copy of
#                                  this clone's root, copies back the files CMD
#                                  wrote and ends with CMD's status
#
# The image is made from Debian's packages only, from the mirror this machine's
# apt is configured for, and kept outside the clone, once per machine and
# recipe. Needs root (debootstrap, chroot), and installs qemu-system-x86,
# debootstrap and e2fsprogs itself when they are missing.
#
# Settings (environment):
#   SALDRIN_GUEST_CACHE    the image cache (/var/cache/saldrin-guest); when it
#                          cannot be written and holds no image, the script says
#                          so and uses SALDRIN_GUEST_FALLBACK_CACHE
#                          (/var/tmp/saldrin-guest-UID)
#   SALDRIN_GUEST_TIMEOUT  seconds a run may take, boot included (3600)
#   SALDRIN_GUEST_ACCEL    kvm or tcg (kvm when /dev/kvm opens; a guest that
#                          does not boot under KVM within
#                          SALDRIN_GUEST_KVM_BOOT_LIMIT s (60) goes on under tcg,
#                          and the host is remembered in the cache)
#   SALDRIN_GUEST_CPU_MODEL  QEMU's CPU model (host under KVM, qemu64 under TCG)
#   SALDRIN_GUEST_CPUS, SALDRIN_GUEST_MEM   the guest's CPUs and memory in MiB
#   SALDRIN_GUEST_RESULTS  what comes back: "changed" (every file CMD wrote in
#                          the tree, the default), "none", or paths under the root
#   SALDRIN_GUEST_EXCLUDE  paths under the root not copied in (".git" always)
#   SALDRIN_GUEST_ENV      names of variables passed to CMD, beside E2E_* and
#                          SALDRIN_* (those of the guest script itself excepted)
#   SALDRIN_GUEST_KERNEL_ARGS  added to the guest kernel's command line
#   SALDRIN_GUEST_KEEP     keeps the run's folder (console, output) in TMPDIR
# Exit status: CMD's own, or 124 when the run took too long, 125 when the guest
# gave no result (did not boot, crashed), 126 when the image could not be made.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/tests/guest

suite=bookworm
# The guest's packages. mingw-w64 is not among them: builds happen on the host,
# the guest only runs what they made. Everything the scenarios use is named:
# the image is made without Recommends, and Wine's TrueType fonts are only
# one of Wine's (fonts-wine), the signing tools one of nothing.
packages=(linux-image-amd64 wine wine32:i386 wine64 fonts-wine xvfb xauth python3 tini
          procps util-linux gawk file diffutils psmisc osslsigncode openssl)
# The harness's work lives on this disk (the guest's /tmp is no tmpfs): a
# 64-bit prefix template takes about 1.3 GB.
disk_size=10G
cache=${SALDRIN_GUEST_CACHE:-/var/cache/saldrin-guest}
timeout_s=${SALDRIN_GUEST_TIMEOUT:-3600}

say() { echo "guest.sh: $*" >&2; }
die() {
    say "$1"
    exit "${2:-126}"
}
since() { awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"; }
# Ended from outside, the script still runs its exit trap: QEMU's process
# group and the chroot's mounts go with it.
trap 'exit 130' INT TERM HUP

# Installs the host's own tools when one is missing; a second call does nothing.
host_tools() {
    local p missing=()
    for p in qemu-system-x86 debootstrap e2fsprogs; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" = 0 ] || die "needs ${missing[*]}: install them as root (apt-get install ${missing[*]})"
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The Debian archives this machine's apt uses for the suite, as deb822 stanzas
# for the guest's apt; the first archive's address is the one debootstrap uses.
mirror_sources() {
    python3 - "$suite" /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources <<'EOF'
import re, sys
suite = sys.argv[1]
entries = []  # (uri, suite, components)
for path in sys.argv[2:]:
    try:
        text = open(path).read()
    except OSError:
        continue
    if path.endswith(".sources"):
        for stanza in re.split(r"\n\s*\n", text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line or line[0].isspace():
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.split()
            if "deb" not in fields.get("types", []) or fields.get("enabled", ["yes"])[0] == "no":
                continue
            for uri in fields.get("uris", []):
                for s in fields.get("suites", []):
                    entries.append((uri, s, fields.get("components", [])))
    else:
        for line in text.splitlines():
            line = re.sub(r"\[[^]]*\]", " ", line.split("#", 1)[0]).split()
            if len(line) >= 3 and line[0] == "deb":
                entries.append((line[1], line[2], line[3:]))
# Only Debian's own suites for this release: other vendors' lists are no
# source for the guest.
keep = [e for e in entries if re.fullmatch(re.escape(suite) + r"(-updates|-security|/updates)?", e[1])
        and "main" in e[2]]
if not any(e[1] == suite for e in keep):
    sys.exit("no Debian mirror for %s in this machine's apt sources" % suite)
first = next(e[0] for e in keep if e[1] == suite)
print(first)
for uri, s, _ in keep:
    print("Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n"
          "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n" % (uri, s))
EOF
}

# Everything the image is made from; another recipe is another image.
recipe_hash() {
    {
        echo "$suite ${packages[*]} $disk_size"
        declare -f build_tree finish_image
        cat "$here/init"
        mirror_sources
    } | sha256sum | cut -c1-16
}

# Chooses a cache folder that can be written, or one that already holds the
# image; a folder that cannot be used is said, and a temporary one used.
choose_cache() {
    local h=$1 real
    # Inside the clone the image would be copied into every guest run.
    real=$(realpath -m "$cache")
    case $real/ in
        "$root"/*) die "the image cache $cache is inside the clone; choose one outside it (SALDRIN_GUEST_CACHE)" ;;
    esac
    if [ -f "$cache/image-$h/stamp" ] && [ -r "$cache/image-$h/disk.img" ]; then
        return 0
    fi
    if mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] && touch "$cache/.probe" 2>/dev/null; then
        rm -f "$cache/.probe"
        return 0
    fi
    local fallback=${SALDRIN_GUEST_FALLBACK_CACHE:-/var/tmp/saldrin-guest-$(id -u)}
    say "the image cache $cache cannot be written (read-only or not ours) and holds no image; using $fallback instead (set SALDRIN_GUEST_CACHE to choose)"
    cache=$fallback
    mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] && touch "$cache/.probe" 2>/dev/null \
        || die "the fallback cache $cache cannot be written either"
    rm -f "$cache/.probe"
}

chroot_mounts=()
unmount_chroot() {
    local i
    for ((i = ${#chroot_mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${chroot_mounts[i]}" 2>/dev/null || true
    done
    chroot_mounts=()
}
chroot_mount() {
    mkdir -p "$2"
    mount "${@:3}" "$1" "$2"
    chroot_mounts+=("$2")
}

# Makes the guest's file tree in $1: debootstrap, then i386 and the packages.
build_tree() {
    local tree=$1 mirror sources p
    sources=$(mirror_sources) || die "cannot tell this machine's Debian mirror from /etc/apt/sources.list*"
    mirror=$(head -n1 <<<"$sources")
    say "debootstrap $suite from $mirror"
    mkdir -p "$cache/debs/partial"
    debootstrap --arch amd64 --variant=minbase --cache-dir="$cache/debs" \
        "$suite" "$tree" "$mirror" >"$tree.log" 2>&1 \
        || { tail -n 20 "$tree.log" >&2; die "debootstrap failed (log: $tree.log)"; }
    rm -f "$tree/etc/apt/sources.list"
    tail -n +2 <<<"$sources" >"$tree/etc/apt/sources.list.d/debian.sources"
    # No service starts in the chroot.
    printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
    chmod 755 "$tree/usr/sbin/policy-rc.d"
    # A /dev of its own, so nothing in the chroot writes to the host's devices
    # and removing the tree cannot reach them.
    chroot_mount tmpfs "$tree/dev" -t tmpfs -o mode=755
    for p in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
        mknod -m 666 "$tree/dev/${p%%:*}" c "$(cut -d: -f2 <<<"$p")" "${p##*:}"
    done
    ln -s /proc/self/fd "$tree/dev/fd"
    chroot_mount proc "$tree/proc" -t proc
    # Downloaded packages are kept in the cache, beside debootstrap's.
    chroot_mount "$cache/debs" "$tree/var/cache/apt/archives" --bind
    local in=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 chroot "$tree")
    "${in[@]}" dpkg --add-architecture i386
    "${in[@]}" apt-get update -qq >>"$tree.log" 2>&1 || { tail -n 20 "$tree.log" >&2; die "apt-get update failed in the guest tree"; }
    say "installing ${#packages[@]} packages and their dependencies"
    if ! "${in[@]}" apt-get install -y --no-install-recommends "${packages[@]}" >>"$tree.log" 2>&1; then
        # Where the host refuses i386 programs, the post-install steps of i386
        # packages that run one fail here (libglib's); the image's first boot
        # finishes them. Anything not even unpacked is a real failure.
        for p in "${packages[@]}"; do
            "${in[@]}" dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^i[iUFHW]' \
                || { tail -n 30 "$tree.log" >&2; die "$p was not installed in the guest tree (log: $tree.log)"; }
        done
        say "some post-install steps failed in the chroot; the image's first boot finishes them"
    fi
    # The packages stay in the cache for the next build; only the tree's own
    # copy of the lists goes.
    unmount_chroot
    rm -rf --one-file-system "$tree/var/lib/apt/lists" "$tree/usr/share/doc" "$tree/usr/share/man"
    rm -f "$tree"/var/cache/apt/archives/*.deb
    rm -f "$tree/usr/sbin/policy-rc.d"
    install -m 755 "$here/init" "$tree/sbin/saldrin-init"
    echo saldrin-guest >"$tree/etc/hostname"
}

# Boots the new image once, writable, to finish what the chroot could not.
finish_image() {
    local dir=$1
    job_kind=finish-image
    boot "$dir" writable true
}

# Builds the image into the cache, or finds it there; sets image_dir.
image() {
    host_tools
    local h
    h=$(recipe_hash)
    choose_cache "$h"
    image_dir=$cache/image-$h
    [ -f "$image_dir/stamp" ] && return 0
    [ "$(id -u)" = 0 ] || die "building the guest image needs root (debootstrap and chroot)"
    mkdir -p "$cache"
    exec 9>"$cache/.lock"
    flock -n 9 || { say "waiting for another build of the image to end"; flock 9; }
    [ -f "$image_dir/stamp" ] && return 0
    local start=$EPOCHREALTIME tree=$cache/tree-$h
    say "building the guest image in $image_dir (anything there without a stamp is remade)"
    trap 'unmount_chroot' EXIT
    # What a build ended from outside left: its mounts, its tree, a half-made
    # image (of this recipe or another).
    local m old
    for old in "$cache"/tree-*; do
        [ -d "$old" ] || continue
        for m in $(awk -v t="$old/" 'index($2, t) == 1 { print $2 }' /proc/mounts | sort -r); do
            umount -l "$m" || true
        done
        rm -rf --one-file-system "$old" "$old.log"
    done
    for old in "$cache"/image-*; do
        [ -f "$old/stamp" ] || rm -rf --one-file-system "$old"
    done
    mkdir -p "$tree" "$image_dir"
    build_tree "$tree"
    cp "$(ls "$tree"/boot/vmlinuz-* | sort -V | tail -n1)" "$image_dir/vmlinuz"
    cp "$(ls "$tree"/boot/initrd.img-* | sort -V | tail -n1)" "$image_dir/initrd.img"
    say "making the disk ($disk_size)"
    mkfs.ext4 -q -F -L saldrin -d "$tree" "$image_dir/disk.img" "$disk_size" >/dev/null \
        || die "mkfs.ext4 failed"
    rm -rf --one-file-system "$tree"
    mv "$tree.log" "$image_dir/build.log"
    say "first boot of the image"
    finish_image "$image_dir" || die "the image's first boot failed; its console is above"
    echo "$h $(date -u +%FT%TZ)" >"$image_dir/stamp.tmp"
    mv "$image_dir/stamp.tmp" "$image_dir/stamp"
    # Of the other recipes' images the one used last stays (another clone on
    # this machine may be at another version); older ones go. A run still
    # using one keeps its open file.
    local keep="" used
    for used in "$cache"/image-*/used; do
        [ -e "$used" ] && [ "$used" != "$image_dir/used" ] || continue
        [ -n "$keep" ] && [ ! "$used" -nt "$keep" ] || keep=$used
    done
    for old in "$cache"/image-*; do
        [ "$old" = "$image_dir" ] || [ "$old/used" = "$keep" ] || rm -rf --one-file-system "$old"
    done
    say "image ready in $(since "$start") s: $(du -sh --apparent-size "$image_dir/disk.img" | cut -f1) disk, $(du -sh "$image_dir/disk.img" | cut -f1) used"
    trap - EXIT
    flock -u 9
}

# The accelerator to try first: KVM where /dev/kvm can be opened, else TCG.
accel_choice() {
    local want=${SALDRIN_GUEST_ACCEL:-}
    if [ -z "$want" ]; then
        if [ -r /dev/kvm ] && [ -w /dev/kvm ] && [ ! -e "$cache/kvm-refused-$(uname -r)" ]; then
            want=kvm
        else
            want=tcg
        fi
    fi
    case $want in
        kvm | tcg) echo "$want" ;;
        *) die "SALDRIN_GUEST_ACCEL must be kvm or tcg, not $want" 2 ;;
    esac
}

qemu_pid=""
tail_pid=""
job=""
# Ends QEMU's whole process group and the follower of its output.
stop_qemu() {
    if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
        kill -TERM -- "-$qemu_pid" 2>/dev/null || true
        local i
        for i in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$qemu_pid" 2>/dev/null || break
            sleep 0.5
        done
        kill -KILL -- "-$qemu_pid" 2>/dev/null || true
    fi
    [ -z "$qemu_pid" ] || wait "$qemu_pid" 2>/dev/null || true
    qemu_pid=""
    if [ -n "$tail_pid" ]; then
        kill "$tail_pid" 2>/dev/null || true
        wait "$tail_pid" 2>/dev/null || true
    fi
    tail_pid=""
}
# Keeps nothing of the run but what was copied back.
end_run() {
    stop_qemu
    [ -z "$job" ] || [ -n "${SALDRIN_GUEST_KEEP:-}" ] || rm -rf "$job"
    job=""
}

# Writes the job share: the job script, its settings and CMD.
write_job() {
    local kind=$1 v
    shift
    cp "$here/job.sh" "$job/job.sh"
    {
        printf 'guest_kind=%q\n' "$kind"
        printf 'guest_root=%q\n' "$root"
        printf 'guest_results=%q\n' "${SALDRIN_GUEST_RESULTS:-changed}"
        for v in $(compgen -e); do
            case $v in
                SALDRIN_GUEST_*) ;;
                E2E_* | SALDRIN_*) printf 'export %s=%q\n' "$v" "${!v}" ;;
            esac
        done
        for v in ${SALDRIN_GUEST_ENV:-}; do
            [ -z "${!v+set}" ] || printf 'export %s=%q\n' "$v" "${!v}"
        done
    } >"$job/env"
    printf '%q ' "$@" >"$job/cmd"
    echo >>"$job/cmd"
    [ "$kind" = finish-image ] && return 0
    # The tree goes in as one archive: one long read over 9p instead of a
    # small one per file, which under emulation costs seconds per thousand.
    local e excludes=(--exclude=./.git)
    for e in ${SALDRIN_GUEST_EXCLUDE:-}; do excludes+=("--exclude=./$e"); done
    tar -C "$root" -cf "$job/tree.tar" "${excludes[@]}" . \
        || die "cannot archive the clone for the guest (space in ${TMPDIR:-/tmp}?)" 125
}

# Starts QEMU with the accelerator $1 on the image in $2, "writable" or
# "snapshot" ($3), in a process group of its own.
# shellcheck disable=SC2054 # QEMU's options take commas
start_qemu() {
    local accel=$1 dir=$2 mode=$3 accel_arg=(-accel tcg,thread=multi) model=qemu64
    # TCG's "max" model breaks 32-bit programs on the guest's kernel: the
    # return from a 32-bit Wine thread's first exception faults as a
    # supervisor access in user mode, and the kernel kills the program.
    [ "$accel" = tcg ] || { accel_arg=(-accel kvm); model=host; }
    model=${SALDRIN_GUEST_CPU_MODEL:-$model}
    local security=none
    [ "$(id -u)" != 0 ] || security=passthrough
    local args=(-nodefaults -no-user-config -nographic -monitor none
        -machine q35 "${accel_arg[@]}" -cpu "$model" -smp "$cpus" -m "$mem"
        -kernel "$dir/vmlinuz" -initrd "$dir/initrd.img"
        -append "console=ttyS0 root=/dev/vda rw rootfstype=ext4 init=/sbin/saldrin-init panic=1 loglevel=4 ${SALDRIN_GUEST_KERNEL_ARGS:-}"
        -drive "file=$dir/disk.img,if=virtio,format=raw,cache=unsafe"
        -fsdev "local,id=job,path=$job,security_model=$security" -device virtio-9p-pci,fsdev=job,mount_tag=job
        -device virtio-rng-pci -nic none -no-reboot
        -serial "file:$job/console.log" -serial "file:$job/out.log")
    [ "$mode" = writable ] || args+=(-snapshot)
    [ "${job_kind:-run}" = finish-image ] \
        || args+=(-fsdev "local,id=clone,path=$root,security_model=$security" -device virtio-9p-pci,fsdev=clone,mount_tag=clone)
    : >"$job/out.log"
    : >"$job/console.log"
    say "booting ($accel, CPU $model, $cpus CPUs, $mem MiB, limit ${timeout_s} s)"
    setsid qemu-system-x86_64 "${args[@]}" </dev/null >"$job/qemu.log" 2>&1 &
    qemu_pid=$!
    tail -n +1 -f --pid="$qemu_pid" "$job/out.log" &
    tail_pid=$!
}

# Prints the last lines of the guest's console.
console_tail() {
    say "the console's last lines:"
    tail -n 40 "$job/console.log" | tr -d '\r' | sed 's/^/  /' >&2
}

# Boots the image in $1 ("writable" or "snapshot", $2) and runs CMD; returns
# its status, 124 on time out, 125 when the guest gave no result.
boot() {
    local dir=$1 mode=$2 cores accel
    shift 2
    cores=$(nproc)
    cpus=${SALDRIN_GUEST_CPUS:-$((cores / 2 < 2 ? 2 : (cores / 2 > 8 ? 8 : cores / 2)))}
    mem=${SALDRIN_GUEST_MEM:-4096}
    job=$(mktemp -d "${TMPDIR:-/tmp}/saldrin-guest-job.XXXXXX")
    trap 'end_run; unmount_chroot' EXIT
    write_job "${job_kind:-run}" "$@"
    accel=$(accel_choice)
    touch "$dir/used" 2>/dev/null || true
    local start=$EPOCHREALTIME deadline=$((EPOCHSECONDS + timeout_s))
    start_qemu "$accel" "$dir" "$mode"
    # Some hosts open /dev/kvm but cannot run a stock kernel under it (a
    # paravirtual KVM of a host that is itself a guest): the kernel then hangs
    # without a word. A KVM guest boots in seconds, so one that has not
    # started its job within a minute goes on under TCG, and the host is
    # remembered.
    local kvm_limit=$((EPOCHSECONDS + ${SALDRIN_GUEST_KVM_BOOT_LIMIT:-60}))
    while kill -0 "$qemu_pid" 2>/dev/null && [ "$EPOCHSECONDS" -lt "$deadline" ]; do
        if [ "$accel" = kvm ] && [ "$EPOCHSECONDS" -ge "$kvm_limit" ] && ! grep -q '^guest: booted' "$job/out.log"; then
            say "the guest did not boot under KVM within ${SALDRIN_GUEST_KVM_BOOT_LIMIT:-60} s; going on under TCG"
            stop_qemu
            touch "$cache/kvm-refused-$(uname -r)" 2>/dev/null || true
            accel=tcg
            start_qemu "$accel" "$dir" "$mode"
        fi
        sleep 1
    done
    if kill -0 "$qemu_pid" 2>/dev/null; then
        say "the guest did not end within ${timeout_s} s"
        stop_qemu
        console_tail
        end_run
        return 124
    fi
    stop_qemu
    if [ ! -f "$job/status" ]; then
        say "the guest ended without a result after $(since "$start") s; QEMU said:"
        sed 's/^/  /' "$job/qemu.log" >&2
        console_tail
        end_run
        return 125
    fi
    local status
    status=$(cat "$job/status")
    say "the guest's run took $(since "$start") s ($accel), status $status"
    end_run
    return "$status"
}

case ${1:-} in
    image)
        image
        echo "$image_dir"
        ;;
    run)
        shift
        [ $# -gt 0 ] || die "usage: scripts/guest.sh run CMD..." 2
        image
        status=0
        boot "$image_dir" snapshot "$@" || status=$?
        exit "$status"
        ;;
    *)
        die "usage: scripts/guest.sh image | run CMD..." 2
        ;;
esac
