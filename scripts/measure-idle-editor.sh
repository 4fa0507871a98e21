#!/usr/bin/env bash
# Measures what the open editor costs its host while nothing moves: the shot tool loads
# the built bundle through JUCE's VST3 hosting and opens its editor in a real window on
# a private Xvfb; the host process's CPU time is read over a stretch of idle seconds.
#
#   scripts/measure-idle-editor.sh [SECONDS]      (default 10)
#
# BUILD_DIR (default build/test) names a built tree, as for scripts/screenshot.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
build_dir="${BUILD_DIR:-build/test}"
warmup=3
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

SKIP_BUILD=1 BUILD_DIR="$build_dir" SHOT_SETTLE_MS=$(((seconds + warmup + 2) * 1000)) \
    bash scripts/screenshot.sh "$shot" >/dev/null &
runner=$!

host=""
for _ in $(seq 1 100); do
    host=$(pgrep -n -f dravik_editor_shot || true)
    [[ -n "$host" ]] && break
    sleep 0.1
done
[[ -n "$host" ]] || { echo "the host did not start" >&2; exit 1; }

sleep "$warmup"
before=$(cpu_ticks "$host")
sleep "$seconds"
after=$(cpu_ticks "$host")
wait "$runner"

hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "host process: %.2f %% of a core over %d s with the editor open and idle\n", 100 * t / hz / s, s }'
