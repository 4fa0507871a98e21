#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a bounded time, on a scratch copy of its
# committed corpus (tests/fuzz/corpus/<target>), so that the committed corpus is never
# touched. Prints each target's executions per second and coverage; the first broken rule,
# sanitizer report or failed assertion fails the run with its stack, and the input that
# did it is kept in BUILD/fuzz-findings (add it to the corpus as regression-<what>).
#
#   scripts/run-fuzzers.sh BUILD SECONDS [TARGET …]
#
# With targets named (state text vst3 clap lv2 lv2_window), only those run.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:?usage: run-fuzzers.sh BUILD SECONDS}"
seconds="${2:?usage: run-fuzzers.sh BUILD SECONDS}"
findings="$build/fuzz-findings"
mkdir -p "$findings"

# As in the Makefile's sanitizer stage: the leak check leaves thread-local blocks to the
# runtime's static scan, since clang 14's reading of them can put a bogus range in its way.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

targets=(state text vst3 clap lv2 lv2_window)
(($# > 2)) && targets=("${@:3}")

status=0
for target in "${targets[@]}"; do
    fuzzer="$build/tests/fuzz/dravik_${target}_fuzzer"
    scratch=$(mktemp -d)
    cp tests/fuzz/corpus/$target/* "$scratch/"
    log="$build/fuzz-$target.log"

    # Texts are short; states are as long as the longest seed allows.
    extra=()
    [[ $target == text ]] && extra=(-max_len=256)

    # The LV2's window opens a real X window, and draws with the system's fonts, whose caches
    # fontconfig keeps (tests/sanitizers/lsan.supp).
    runner=()
    [[ $target == lv2_window ]] && runner=(env "LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp" bash scripts/with-display.sh)

    echo "fuzzing $target for $seconds s"
    if "${runner[@]}" "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "${extra[@]}" "$scratch" >"$log" 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n1 | sed "s/^/  $target: /"
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" | sed "s/^/  $target: /"
    else
        echo "  $target: FAILED; the report, its stack and the input:" >&2
        grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)|^[[:space:]]+NEW_FUNC' "$log" | tail -n 80 >&2
        status=1
    fi

    rm -rf "$scratch"
done

exit $status
