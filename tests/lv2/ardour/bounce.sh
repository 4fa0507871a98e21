#!/usr/bin/env bash
# Bounces a WAV through the LV2 in headless Ardour 7 (Debian 12's ardour 7.3): bounce.lua builds
# the session, ardour7-export renders its range from the master bus as 32-bit float, without
# dither, aligned with the input (Ardour compensates the plug-in's reported latency).
#   bounce.sh <folder holding "Dravik Orrel.lv2"> <input.wav> <output.wav> [position|step]
# Ardour 7.3 now and then aborts with heap corruption or hangs in its own cleanup, with or without
# any plug-in; the same session builds and exports the same samples again, so building is tried
# up to three times and the export up to five, each with a deadline.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
(($# >= 3)) || { echo "usage: $0 <lv2-folder> <input.wav> <output.wav> [position|step]" >&2; exit 2; }
bundles=$(cd "$1" && pwd)
input=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
output=$3
position=${4:-0.5}
for tool in ardour7-lua ardour7-export; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: install the Debian package ardour" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A configuration of its own: nothing read from or written to ~/.config/ardour7.
export XDG_CONFIG_HOME="$work/config" LV2_PATH="$bundles"
unset DISPLAY
log="$work/log"

built=""
for attempt in 1 2 3; do
    rm -rf "$work/bounce"
    if timeout -k 5 60 ardour7-lua "$here/bounce.lua" "$work" "$input" "$position" </dev/null >"$log" 2>&1 \
        && grep -q '^BOUNCE-READY' "$log"; then
        built=1
        break
    fi
    echo "ardour7-lua could not build the session (attempt $attempt): $(grep -aE 'free|corrupt|rror' "$log" | tail -n1)" >&2
done
[[ -n $built ]] || { cat "$log" >&2; exit 1; }

for attempt in 1 2 3 4 5; do
    rm -f "$work/bounce.wav"
    if timeout -k 5 30 ardour7-export -b float -o "$work/bounce.wav" "$work/bounce" bounce </dev/null >>"$log" 2>&1 \
        && [[ -s "$work/bounce.wav" ]]; then
        mv "$work/bounce.wav" "$output"
        grep -E '^(input|param|automation|latency)' "$log" || true
        exit 0
    fi
    echo "ardour7-export failed (attempt $attempt): $(grep -aE 'free|corrupt|rror' "$log" | tail -n1)" >&2
done
cat "$log" >&2
exit 1
