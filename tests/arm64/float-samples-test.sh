#!/usr/bin/env bash
# The arm64 comparison's own judge (float-samples.pl compare), on files made for each case: the
# same samples pass, a difference within 2^-20 of full scale passes, and a larger one, a sample
# that is not a number or infinite on either side, or another length fails.
set -uo pipefail
judge="$(dirname "$0")/float-samples.pl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

floats() { perl -e 'print pack ("f<*", @ARGV)' -- "$@"; }

failures=0
check()
{
    local what="$1" expected="$2"
    shift 2
    floats "$@" >"$work/b"
    perl "$judge" compare "$work/a" "$work/b" >"$work/said" 2>&1
    local status=$?
    if [[ $status -eq $expected ]]; then
        echo "ok: $what ($(cat "$work/said"))"
    else
        echo "FAIL: $what: exit $status, not $expected ($(cat "$work/said"))"
        failures=$((failures + 1))
    fi
}

floats 0.5 -0.25 0.125 0.0 >"$work/a"
check "the same samples" 0 0.5 -0.25 0.125 0.0
check "within 2^-20" 0 0.5 -0.25 0.1250001 0.0
check "beyond 2^-20" 1 0.5 -0.25 0.13 0.0
check "not a number on one side" 1 0.5 NaN 0.125 0.0
check "infinite on one side" 1 0.5 -0.25 Inf 0.0
check "another length" 1 0.5 -0.25 0.125
floats 0.5 NaN 0.125 0.0 >"$work/a"
check "not a number on both sides" 1 0.5 NaN 0.125 0.0

((failures == 0))
