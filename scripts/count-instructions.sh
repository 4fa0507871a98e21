#!/usr/bin/env bash
# Instructions per processed block, counted by callgrind (the same count on any load, unlike
# time), for each benchmark whose name matches a filter: what cost figures in the notes are.
#
#   bash scripts/count-instructions.sh [BENCH (default build/release/bench/dravik_bench)] [FILTER]
#
# e.g. FILTER='source/source:[01]/ch:1/block:512/engage:0$' for the pedal and the envelope in mono.
#
#   bash scripts/count-instructions.sh --per-block [BENCH] [FILTER (default ^lv2Pedalboard/)]
#
# counts each block of the LV2 as a pedalboard runs it on its own (the benchmark writes a count a
# block under callgrind), the whole of Lv2Instance::run: the mean a block, what that is a second
# at 48 kHz, the median block and the slowest, which a periodic burst makes slower than the rest.
set -euo pipefail

per_block=0
if [[ ${1:-} == --per-block ]]; then
    per_block=1
    shift
fi
bench=${1:-build/release/bench/dravik_bench}
default_filter='^source/.*/engage:0$'
((per_block)) && default_filter='^lv2Pedalboard/'
filter=${2:-$default_filter}
command -v valgrind >/dev/null || { echo "valgrind is needed to count instructions" >&2; exit 1; }
[[ -x $bench ]] || { echo "no benchmark program at $bench (cmake --build … --target dravik_bench)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
block='ZelmarAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)'

if ((per_block)); then
    printf '%-54s %10s %12s %10s %10s %8s\n' benchmark "mean/block" "per s 48kHz" median slowest ratio
    "$bench" --benchmark_list_tests --benchmark_filter="$filter" | while read -r name; do
        rm -f "$work"/out*
        valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect='dravik::Lv2Instance::run(unsigned int)' \
            "$bench" --benchmark_filter="^$name\$" </dev/null >/dev/null 2>&1
        frames=$(sed -n 's/.*block:\([0-9]*\).*/\1/p' <<<"$name")
        # Each block's dump says so in its description; its total is the block's count.
        for dump in "$work"/out.*; do
            grep -q '^desc: Trigger: Client Request: block$' "$dump" && awk '/^totals:/ { print $2 }' "$dump"
        done | sort -n | awk -v name="$name" -v frames="$frames" '
            { count[NR] = $1; sum += $1 }
            END {
                median = count[int ((NR + 1) / 2)]
                printf "%-54s %10d %12.0f %10d %10d %8.3f\n", name, sum / NR, sum / NR * 48000 / frames, median,
                       count[NR], count[NR] / median
            }'
    done | tee "$work/rows"
    # The mono plug-in against the stereo one, frame for frame, at the same block and stages.
    awk '$1 ~ /ch:[12]/ { key = $1; sub (/ch:[12]/, "ch:*", key); mean[key, $1 ~ /ch:1/ ? 1 : 2] = $2; keys[key] }
        END { for (key in keys) if (mean[key, 1] && mean[key, 2])
                  printf "mono / stereo %-42s %8.3f\n", key, mean[key, 1] / mean[key, 2] }' "$work/rows" | sort
    exit 0
fi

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
