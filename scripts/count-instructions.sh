#!/usr/bin/env bash
# Instructions per processed block, counted by callgrind (the same count on any load, unlike
# time), for each benchmark whose name matches a filter: what cost figures in the notes are.
#
#   bash scripts/count-instructions.sh [BENCH (default build/release/bench/dravik_bench)] [FILTER]
#
# e.g. FILTER='source/source:[01]/ch:1/block:512/engage:0$' for the pedal and the envelope in mono.
set -euo pipefail

bench=${1:-build/release/bench/dravik_bench}
filter=${2:-'^source/.*/engage:0$'}
command -v valgrind >/dev/null || { echo "valgrind is needed to count instructions" >&2; exit 1; }
[[ -x $bench ]] || { echo "no benchmark program at $bench (cmake --build … --target dravik_bench)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
block='ZelmarAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)'

"$bench" --benchmark_list_tests --benchmark_filter="$filter" | while read -r name; do
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect="$block" \
        "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.05 </dev/null >/dev/null 2>&1
    total=$(callgrind_annotate --inclusive=yes "$work/out" | awk '/PROGRAM TOTALS/ { gsub (",", "", $1); print $1 }')
    # The calls of the block: the callers listed above it in callgrind's caller tree.
    # awk reads to the end: leaving early would break callgrind_annotate's pipe, and the count with it.
    calls=$(callgrind_annotate --tree=caller --inclusive=yes "$work/out" | awk -v block="$block" '
        done { next }
        / < / { match ($0, /\(([0-9,]+)x\)/); n = substr ($0, RSTART + 1, RLENGTH - 3); gsub (",", "", n); sum += n; next }
        / \* / { if (index ($0, block)) { print sum; done = 1; next } sum = 0; next }
        { sum = 0 }')
    printf '%-50s %10d\n' "$name" $((total / calls))
done
