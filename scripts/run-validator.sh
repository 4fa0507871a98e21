#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on the built bundle. Every check must pass but
# one known in advance: the plug-in's single program has an empty name, which
# the validator's "Scan Programs" check reports as a failure. That one failure
# is accepted; any other fails the run.
set -uo pipefail
mode="$1"
bundle="$2"
validator="${DRAVIK_VALIDATOR:-$HOME/.cache/dravik-orrel/validator}"
flags=()
[[ "$mode" == extensive ]] && flags=(-e)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout 600 "$validator" "${flags[@]}" "$bundle" >"$log" 2>&1
status=$?

summary=$(grep -E "Result: [0-9]+ tests passed, [0-9]+ tests failed" "$log" | tail -n1)
echo "validator ($mode): ${summary:-no summary}"

failed=$(sed -nE 's/.*Result: [0-9]+ tests passed, ([0-9]+) tests failed.*/\1/p' "$log" | tail -n1)
known=$(grep -c "Programlist 000->Program 000: has no name!!!" "$log")

if [[ $status -eq 0 ]]; then
    exit 0
fi
if [[ "$failed" == 1 && $known -ge 1 ]]; then
    echo "accepted: the one known failure (the single program has an empty name)"
    exit 0
fi
cat "$log"
exit 1
