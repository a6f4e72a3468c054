#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (build/fuzz) and runs
# each for a bounded time, one after the other. What a run finds new is
# merged with the kept corpus (tests/fuzz/corpus/<target>) into a fresh
# folder, keeping a small set of inputs that reaches every edge reached;
# that folder then replaces the kept one. Prints per target the executions per
# second and the coverage reached (libFuzzer's final cov: and ft: figures).
# Usage: fuzz.sh [SECONDS]   (per target, default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
targets=(settings devices desktop)

scripts/install-deps.sh
echo "== build (clang, libFuzzer, ASan, UBSan)"
CC=clang CXX=clang++ cmake -S "$root" -B build/fuzz -DSALDRIN_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The machine's two cores are shared.
cmake --build build/fuzz -j 2 --target "${targets[@]/#/fuzz_}" >/dev/null

status=0
summary=()
for t in "${targets[@]}"; do
    exe=build/fuzz/tests/fuzz/fuzz_$t
    kept=tests/fuzz/corpus/$t
    work=build/fuzz/work/$t
    rm -rf "$work"
    mkdir -p "$work/new" "$work/merged" "$work/artifacts" "$kept"
    options=(-max_len=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/artifacts/")
    [ -f "tests/fuzz/$t.dict" ] && options+=(-dict="tests/fuzz/$t.dict")

    echo "== $t: ${seconds} s"
    result=ok
    if ! "$exe" "${options[@]}" -max_total_time="$seconds" "$work/new" "$kept" >"$work/fuzz.log" 2>&1; then
        result="FAILED: $(ls "$work/artifacts" | head -1) (log: $work/fuzz.log)"
        grep -E "invariant broken|ERROR|runtime error" "$work/fuzz.log" | head -5 || true
        status=1
    fi
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/fuzz.log" | tail -1 || true)
    figure() { sed -nE "s|.*[[:space:]]$1: ([0-9]+).*|\1|p" <<<"$done_line"; }
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$work/fuzz.log")

    # Edges only, and a small set of inputs that covers them: every branch
    # reached stays reached, without one input per hit-count bucket.
    if "$exe" -set_cover_merge=1 -use_counters=0 -max_len=2048 "$work/merged" "$kept" "$work/new" \
        >"$work/merge.log" 2>&1; then
        # Inputs written by hand (seed-*) stay whatever they cover; libFuzzer
        # names the others by the SHA-1 of their content.
        find "$kept" -type f ! -name 'seed-*' -delete
        cp "$work/merged"/* "$kept"/ 2>/dev/null || true
        for seed in "$kept"/seed-*; do
            [ -f "$seed" ] && rm -f "$kept/$(sha1sum <"$seed" | cut -d' ' -f1)"
        done
    else
        result="$result; merge failed (log: $work/merge.log)"
        status=1
    fi
    files=$(find "$kept" -type f | wc -l)
    bytes=$(du -sb "$kept" | cut -f1)
    summary+=("$(printf '%-8s exec/s %-6s cov %-5s ft %-6s runs %-9s corpus %s files, %s bytes  %s' \
        "$t" "$(figure exec/s)" "$(figure cov)" "$(figure ft)" "${runs:-?}" "$files" "$bytes" \
        "$result")")
done

echo "== figures (${seconds} s per target)"
printf '%s\n' "${summary[@]}"
exit $status
