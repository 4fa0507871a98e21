#!/usr/bin/env bash
# Removes the factory VST3 presets that `make install` put into ~/.vst3/presets/Kovrin/Dravik Orrel,
# as its record lists them, each only if unchanged since: the musician's own presets in that
# folder stay. The folders go with the Makefile's other empty ones.
set -euo pipefail
record="$HOME/.local/share/dravik-orrel/make-install-presets"
[[ -f $record ]] || exit 0

while read -r sum path; do
    [[ -f $path && $(sha256sum < "$path" | cut -d' ' -f1) == "$sum" ]] && rm -f -- "$path"
done < "$record"

rm -f -- "$record"
