#!/usr/bin/env bash
# Compares the whole-chain benchmark of this tree with that of an earlier commit on the
# same machine in the same run: both benchmark programs are built from today's bench/
# sources (the earlier one against the earlier plug-in code) and run alternately, and
# the table gives the median of every repetition of each.
#
#   bash scripts/bench-compare.sh BASE_COMMIT [ROUNDS] [FILTER]
set -euo pipefail

base=${1:?usage: bench-compare.sh BASE_COMMIT [ROUNDS] [FILTER]}
rounds=${2:-5}
filter=${3:-^chain}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/bench-compare
jobs=${JOBS:-2}

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/dravik-orrel/ccache}
export CCACHE_NOHASHDIR=1

configure_and_build() # source dir, build dir
{
    CCACHE_BASEDIR=$1 cmake -G Ninja -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=ON \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
    CCACHE_BASEDIR=$1 cmake --build "$2" --target dravik_bench -j "$jobs" >/dev/null
}

mkdir -p "$work"
rm -rf "$work/base-src"
git -C "$root" worktree prune
git -C "$root" worktree add --detach --force "$work/base-src" "$base" >/dev/null
trap 'git -C "$root" worktree remove --force "$work/base-src" >/dev/null 2>&1 || true' EXIT
rm -rf "$work/base-src/bench"
cp -r "$root/bench" "$work/base-src/bench"

echo "building the benchmark of $(git -C "$root" rev-parse --short "$base") and of this tree" >&2
configure_and_build "$work/base-src" "$work/base"
configure_and_build "$root" "$root/build/release"

for ((r = 0; r < rounds; ++r)); do
    for side in base new; do
        program=$work/base/bench/dravik_bench
        [[ $side == new ]] && program=$root/build/release/bench/dravik_bench
        "$program" --benchmark_filter="$filter" --benchmark_min_time=0.1 --benchmark_format=csv \
            2>/dev/null | sed -n '/^name,/,$p' | tail -n +2 | sed "s/^/$side,/" >>"$work/runs.$$"
    done
    echo "round $((r + 1)) of $rounds done" >&2
done

python3 - "$work/runs.$$" <<'EOF'
import csv, statistics, sys
from collections import defaultdict

runs = defaultdict(lambda: defaultdict(list))
header = None
for row in csv.reader(open(sys.argv[1])):
    side, name = row[0], row[1]
    # The user counter ns/chsample is the last column Google Benchmark writes.
    runs[name][side].append(float(row[-1]))

print("| benchmark | base ns/ch-sample | new ns/ch-sample | new / base |")
print("|---|---:|---:|---:|")
for name, sides in runs.items():
    b, n = statistics.median(sides["base"]), statistics.median(sides["new"])
    print(f"| {name} | {b:.1f} | {n:.1f} | {n / b:.2f} |")
EOF
rm -f "$work/runs.$$"
