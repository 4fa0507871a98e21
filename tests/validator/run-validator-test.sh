#!/usr/bin/env bash
# The validator wrapper accepts the one known failure only as an ordinary failed check:
# each case runs the wrapper against a stand-in validator that prints a report and exits
# with a given status. The stand-in also keeps the command line it was given, so a wrapper
# that checked another bundle, or the normal mode when the extensive one was asked for,
# fails here too.
set -uo pipefail
wrapper="${DRAVIK_WRAPPER:-$(dirname "$0")/../../scripts/run-validator.sh}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

known="ERROR: Programlist 000->Program 000: has no name!!!"

bundle="$work/Some Plug-in.vst3"

# case name, expected wrapper result (0 accept, 1 refuse), validator status, report lines...
# The wrapper runs in $mode (normal unless a case sets it).
mode=normal
check()
{
    local name="$1" expected="$2" status="$3"
    shift 3
    printf '%s\n' "$@" >"$work/report"
    rm -f "$work/arguments"
    printf '#!/usr/bin/env bash\nprintf "[%%s]\\n" "$@" >"%s"\ncat "%s"\nexit %d\n' \
        "$work/arguments" "$work/report" "$status" >"$work/validator"
    chmod +x "$work/validator"

    DRAVIK_VALIDATOR="$work/validator" bash "$wrapper" "$mode" "$bundle" >/dev/null 2>&1
    local result=$?
    local given wanted="[$bundle]"
    given=$(cat "$work/arguments" 2>/dev/null | paste -sd ' ')
    [[ $mode == extensive ]] && wanted="[-e] [$bundle]"
    if [[ $result -ne $expected ]]; then
        echo "FAIL: $name, $mode (wrapper gave $result, expected $expected)"
        failures=$((failures + 1))
    elif [[ "$given" != "$wanted" ]]; then
        echo "FAIL: $name, $mode (the validator was run with ${given:-nothing}, not $wanted)"
        failures=$((failures + 1))
    else
        echo "ok: $name, $mode"
    fi
}

failures=0
all_passed="Result: 47 tests passed, 0 tests failed"
known_only=("$known" "[XXXXXXX Failed]" "Result: 46 tests passed, 1 tests failed")

check "everything passes" 0 0 "$all_passed"
check "the known failure" 0 255 "${known_only[@]}"
check "the known failure, then an abort" 1 134 "${known_only[@]}"
check "the known failure, then a segmentation fault" 1 139 "${known_only[@]}"
check "a test that could not be set up" 1 255 "${known_only[@]}" "Failed to setup test!"
check "a test that could not be torn down" 1 255 "${known_only[@]}" "Failed to teardown test!"
check "another error beside the known one" 1 255 "$known" "ERROR: Parameter 3: bad range" "[XXXXXXX Failed]" \
    "Result: 46 tests passed, 1 tests failed"
check "two failed tests" 1 255 "$known" "[XXXXXXX Failed]" "[XXXXXXX Failed]" "Result: 45 tests passed, 2 tests failed"
check "a failure that is not the known one" 1 255 "ERROR: Bus 0: wrong name" "[XXXXXXX Failed]" \
    "Result: 46 tests passed, 1 tests failed"
check "no summary at all" 1 255 "$known"
check "passed, but a test could not be set up" 1 0 "Failed to setup test!" "$all_passed"

mode=extensive
check "everything passes" 0 0 "$all_passed"
check "the known failure" 0 255 "${known_only[@]}"
check "the known failure, then an abort" 1 134 "${known_only[@]}"

exit $((failures > 0))
