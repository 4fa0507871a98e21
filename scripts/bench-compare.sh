#!/usr/bin/env bash
# Compares the benchmarks of two commits on the same machine in the same run: both
# benchmark programs are built, each in a work tree of its own, from the newer commit's
# bench/ sources (the older one against its own plug-in code), they run alternately, and
# the table gives the median of every repetition of each.
#
#   bash scripts/bench-compare.sh BASE_COMMIT [ROUNDS] [FILTER] [NEW_COMMIT (default HEAD)]
set -euo pipefail

base=${1:?usage: bench-compare.sh BASE_COMMIT [ROUNDS] [FILTER] [NEW_COMMIT]}
rounds=${2:-5}
filter=${3:-^chain}
new=${4:-HEAD}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/bench-compare
jobs=${JOBS:-2}

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/dravik-orrel/ccache}
export CCACHE_NOHASHDIR=1

configure_and_build() # source dir, build dir
{
    CCACHE_BASEDIR=$1 cmake -G Ninja -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=ON \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >"$2.log" 2>&1 \
        && CCACHE_BASEDIR=$1 cmake --build "$2" --target dravik_bench -j "$jobs" >>"$2.log" 2>&1 \
        || { tail -n 30 "$2.log" >&2; echo "could not build the benchmark in $2" >&2; exit 1; }
}

mkdir -p "$work"
git -C "$root" worktree prune
for side in base new; do
    rm -rf "$work/$side-src"
    git -C "$root" worktree add --detach --force "$work/$side-src" "${!side}" >/dev/null
done
trap 'for side in base new; do git -C "$root" worktree remove --force "$work/$side-src" >/dev/null 2>&1 || true; done' EXIT
# The benchmarks and the test helpers they share come from the newer commit.
for folder in bench tests/support; do
    rm -rf "${work:?}/base-src/$folder"
    cp -r "$work/new-src/$folder" "$work/base-src/$folder"
done

echo "building the benchmarks of $(git -C "$root" rev-parse --short "$base") and $(git -C "$root" rev-parse --short "$new")" >&2
configure_and_build "$work/base-src" "$work/base"
configure_and_build "$work/new-src" "$work/new"

for ((r = 0; r < rounds; ++r)); do
    for side in base new; do
        "$work/$side/bench/dravik_bench" --benchmark_filter="$filter" --benchmark_min_time=0.1 --benchmark_format=csv \
            2>/dev/null | sed -n '/^name,/,$p' | sed "s/^/$side,/" >>"$work/runs.$$"
    done
    echo "round $((r + 1)) of $rounds done" >&2
done

python3 - "$work/runs.$$" <<'EOF'
import csv, statistics, sys
from collections import defaultdict

runs = defaultdict(lambda: defaultdict(list))
lines = list(csv.reader(open(sys.argv[1])))
columns = []
for row in lines:
    side, name = row[0], row[1]
    if name == "name":  # each run's header names its columns
        columns = row[1:]
        continue
    # ns/chsample, an inverted rate, comes in seconds.
    runs[name][side].append(float(row[1 + columns.index("ns/chsample")]) * 1.0e9)

print("| benchmark | base ns/ch-sample | new ns/ch-sample | new / base |")
print("|---|---:|---:|---:|")
for name, sides in runs.items():
    b, n = statistics.median(sides["base"]), statistics.median(sides["new"])
    print(f"| {name} | {b:.1f} | {n:.1f} | {n / b:.2f} |")
EOF
rm -f "$work/runs.$$"
