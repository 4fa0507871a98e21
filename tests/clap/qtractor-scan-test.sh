#!/usr/bin/env bash
# What Qtractor sees of the built CLAP: Debian 12's headless scanner (qtractor_plugin_scan, from
# the qtractor package the bootstrap unpacks) reads "CLAP:<file>" lines and prints one line a
# plug-in it can load, "CLAP|name|audio in:out|midi in:out|params in:out|flags|file|index|id", and
# nothing at all for a file it cannot load. The plug-in must be there, stereo in and out, with
# one MIDI input, every parameter, real time and its window.
# Usage: qtractor-scan-test.sh "<path to Dravik Orrel.clap>" <number of parameters>
set -uo pipefail
clap="$1"
parameters="$2"
cache="${DRAVIK_CACHE:-$HOME/.cache/dravik-orrel}"

scanner=$(compgen -G "$cache/qtractor-scanner/usr/lib/*/qtractor/qtractor_plugin_scan" | head -n1)
[[ -x $scanner ]] || { echo "FAIL: no qtractor_plugin_scan under $cache/qtractor-scanner: run scripts/bootstrap.sh"; exit 1; }

# The scanner runs without a display, as a package manager's hook would run it.
output=$(printf 'CLAP:%s\n' "$clap" | env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 120 "$scanner" 2>&1)
echo "$output"
line=$(grep -F "|$clap|" <<<"$output" | head -n1)
[[ -n $line ]] || { echo "FAIL: the scanner printed no line for $clap"; exit 1; }

IFS='|' read -r kind name audio midi controls flags file index id <<<"$line"
failures=0
expect() { if [[ $2 == "$3" ]]; then echo "ok: $1 $2"; else echo "FAIL: $1 is '$2', not '$3'"; failures=$((failures + 1)); fi; }
expect kind "$kind" CLAP
expect name "$name" "Dravik Orrel"
expect audio "$audio" 2:2
expect midi "$midi" 1:0
expect parameters "$controls" "$parameters:0"
for flag in GUI RT; do
    if [[ ,$flags, == *",$flag,"* ]]; then echo "ok: flag $flag"; else echo "FAIL: no $flag among '$flags'"; failures=$((failures + 1)); fi
done
exit $((failures > 0))
