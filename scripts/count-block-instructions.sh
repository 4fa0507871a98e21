#!/usr/bin/env bash
# The instructions of each block of a steady run, counted by callgrind one block at a time (the
# "blocks" benchmarks dump the count after every block): the median block, the most expensive one
# and their ratio, which is what makes a pedalboard crackle at a low average load.
#
#   bash scripts/count-block-instructions.sh [BENCH (default build/release/bench/dravik_bench)] [FILTER] [KEEP]
#
# With KEEP naming a folder, the dumps of each benchmark's median and most expensive blocks are
# kept there (callgrind_annotate reads them: which functions the extra instructions went to).
set -euo pipefail

bench=${1:-build/release/bench/dravik_bench}
filter=${2:-'^blocks/'}
keep=${3:-}
command -v valgrind >/dev/null || { echo "valgrind is needed to count instructions" >&2; exit 1; }
[[ -x $bench ]] || { echo "no benchmark program at $bench (cmake --build … --target dravik_bench)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
block='ZelmarAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)'
[[ -n $keep ]] && mkdir -p "$keep"

printf '%-45s %10s %10s %8s\n' benchmark median max max/median
"$bench" --benchmark_list_tests --benchmark_filter="$filter" | while read -r name; do
    rm -f "$work"/out*
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect="$block" \
        "$bench" --benchmark_filter="^$name\$" </dev/null >/dev/null 2>&1
    # One dump a block, numbered from 1; the last one, at the exit, holds no block.
    for dump in "$work"/out.*; do
        printf '%s %s\n' "${dump##*.}" "$(awk '/^(summary|totals):/ { print $2; exit }' "$dump")"
    done | sort -n | awk 'NF == 2' >"$work/counts"
    read -r median maxBlock max ratio < <(python3 - "$work/counts" <<'EOF'
import statistics, sys
counts = [(int (n), int (c)) for n, c in (line.split() for line in open (sys.argv[1]))]
blocks = [c for c in counts if c[1] > 0]
worst = max (blocks, key=lambda c: c[1])
median = statistics.median_low ([c for _, c in blocks])
print (median, worst[0], worst[1], f"{worst[1] / median:.2f}")
EOF
    )
    printf '%-45s %10d %10d %8s\n' "${name%/iterations:*}" "$median" "$max" "$ratio"
    if [[ -n $keep ]]; then
        safe=${name//[:\/]/_}
        cp "$work/out.$maxBlock" "$keep/$safe.max"
        medianBlock=$(awk -v m="$median" '$2 == m { print $1; exit }' "$work/counts")
        cp "$work/out.$medianBlock" "$keep/$safe.median"
    fi
done
