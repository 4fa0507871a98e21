#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on the built bundle. Every check must pass but
# one known in advance: the plug-in's single program has an empty name, which
# the validator's "Scan Programs" check reports as a failure. That one failure
# is accepted only as the validator reports an ordinary failed check: its
# failure status (255), one failed test in the summary, that one error and no
# other, and no test that could not be set up or torn down. A crash (any other
# status) or anything more fails the run.
set -uo pipefail
mode="$1"
bundle="$2"
validator="${DRAVIK_VALIDATOR:-$HOME/.cache/dravik-orrel/validator}"
flags=()
[[ "$mode" == extensive ]] && flags=(-e)

known_error="ERROR: Programlist 000->Program 000: has no name!!!"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout 600 "$validator" "${flags[@]}" "$bundle" >"$log" 2>&1
status=$?

summary=$(grep -E "Result: [0-9]+ tests passed, [0-9]+ tests failed" "$log" | tail -n1)
echo "validator ($mode): ${summary:-no summary}, status $status"

failed=$(sed -nE 's/.*Result: [0-9]+ tests passed, ([0-9]+) tests failed.*/\1/p' "$log" | tail -n1)
failed_checks=$(grep -c "\[XXXXXXX Failed\]" "$log")
errors=$(grep -E "^ERROR:|Failed to setup test!|Failed to teardown test!" "$log" | sort -u)

if [[ $status -eq 0 && "$failed" == 0 && -z "$errors" ]]; then
    exit 0
fi
if [[ $status -eq 255 && "$failed" == 1 && $failed_checks -eq 1 && "$errors" == "$known_error" ]]; then
    echo "accepted: the one known failure (the single program has an empty name)"
    exit 0
fi
cat "$log"
exit 1
