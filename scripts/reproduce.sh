#!/usr/bin/env bash
# Builds Setup.exe a second time from the same sources, in a folder of its
# own, and compares it with the image built in this checkout (IMAGE, default
# build/win32/Setup.exe, made first when missing): two builds of one commit
# must be byte for byte alike, so an author can check that the Setup.exe
# shipped is the source read. Prints both SHA-256 sums; exits 1 when they
# differ. The sources are the checkout's files as they stand (tracked ones).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
image=${1:-$root/build/win32/Setup.exe}
[ -f "$image" ] || "$root/scripts/build.sh" win32:Setup
other=$(mktemp -d /tmp/saldrin-reproduce.XXXXXX)
trap 'rm -rf "$other"' EXIT
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$other" 2>/dev/null) ||
    true
start=$SECONDS
nice "$other/scripts/build.sh" win32:Setup
echo "reproduce: second build in $other: $((SECONDS - start)) s"
a=$(sha256sum "$image" | cut -d' ' -f1)
b=$(sha256sum "$other/build/win32/Setup.exe" | cut -d' ' -f1)
echo "SHA-256 $a  $image"
echo "SHA-256 $b  $other/build/win32/Setup.exe"
if ! cmp -s "$image" "$other/build/win32/Setup.exe"; then
    echo "FAIL: the two builds differ:"
    cmp -l "$image" "$other/build/win32/Setup.exe" | head -20 | sed 's/^/    /'
    exit 1
fi
echo "reproduce: the two builds are byte for byte alike"
