#!/usr/bin/env bash
# Runs the README's commands as a new user would, in one fresh clone of this
# repository's current commit (what is not committed is not in it): the run
# command, then the test command in the same checkout, then the run command
# once more. Each must pass wherever the other ran before. Prints the time of
# each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d /tmp/saldrin-both.XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/saldrin"
cd "$work/saldrin"
echo "== fresh clone of $(git log -1 --format='%h %s' | cut -c1-72) in $work/saldrin"

times=()
run() {
    local start=$EPOCHREALTIME
    echo "== $*"
    "$@"
    times+=("$(printf '  %-28s %7.1fs' "$*" "$(awk "BEGIN { print $EPOCHREALTIME - $start }")")")
}
run scripts/run-example.sh
run scripts/test.sh
run scripts/run-example.sh
echo "== both commands passed in one clone, in either order"
printf '%s\n' "${times[@]}"
